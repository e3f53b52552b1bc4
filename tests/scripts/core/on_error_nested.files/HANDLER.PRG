? "in handler"
? alsobad
? "handler end"
RETURN
