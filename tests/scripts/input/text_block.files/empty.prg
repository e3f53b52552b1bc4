? "start"
TEXT
ENDTEXT
? "empty block done"
