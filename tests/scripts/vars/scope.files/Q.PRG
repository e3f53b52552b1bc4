PRIVATE x
x = 5
? "in q", x
RETURN
