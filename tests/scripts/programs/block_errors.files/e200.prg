IF 1
? "in"
ENDIF
