pa = 1
DO b
? "not reached"
RETURN
