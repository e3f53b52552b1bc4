* Each failing @ adds its error number to the list
SET TALK OFF
seen = ""
flag = .T.
n = 5
ON ERROR DO CAUGHT
@ 10,10 TO 5,20
@ 25,0 SAY "x"
@ 0,80 SAY "x"
@ -1,0 SAY "x"
@ 1,1 SAY 1 PICTURE 5
@ "a",1 SAY 1
@ 1,1 GET nosuch
@ 1,1 GET flag RANGE 1,2
@ 1,1 GET n RANGE 10,1
@ 1,1 GET n RANGE 1,DATE()
@ 1,1 TO 3,3 BOX 5
@ 1,1 PROMPT 5
@ 1,1 PROMPT "p" MESSAGE 5
SET DELIMITERS ON
@ 1,79 GET n
ON ERROR
CLEAR
? seen
