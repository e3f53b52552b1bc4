a = 1
CLEAR PROGRAM
? "after clear program", a
CLEAR PROGRAM
? "and again"
