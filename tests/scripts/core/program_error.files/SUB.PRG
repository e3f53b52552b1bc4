? "in sub"
? nosuch
? "after"
RETURN
