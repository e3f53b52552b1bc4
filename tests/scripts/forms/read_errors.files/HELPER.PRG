seen = SYS(18)
k = "help"
CLEAR
CLEAR GETS
RETURN
