? "before"
ENDTEXT
? "after"
