* READ's failures and ON KEY; the results go to the alternate file
SET TALK OFF
SET ALTERNATE TO LOG.TXT
SET ALTERNATE ON
ON ERROR DO CAUGHT
USE PEOPLE
* A number too wide for its field is refused; Esc keeps the old one
@ 1,0 GET AGE PICTURE "99999"
READ
? "overflow:", AGE
* A variable released since its GET
v = 1
@ 2,0 GET v
RELEASE v
READ
CLEAR GETS
* A field of a table closed since its GET
@ 3,0 GET NAME
USE
READ
CLEAR GETS
* An error in VALID ends READ, which is not left running
w = 1
@ 4,0 GET w VALID nosuch > 0
READ
CLEAR GETS
@ 5,0 GET w
READ
? "after the VALID error:", w
* ON KEY with a procedure: it sees the GET's name, changes the variable,
* clears the screen; the GET is drawn again and edited on
seen = ""
k = "    "
ON KEY = 28 DO HELPER
@ 6,0 GET k
READ
? "on key:", k, seen
* ON KEY with a command
ON KEY = 28 k = "cmd "
@ 7,0 GET k
READ
? "on key command:", k
ON KEY
SET ALTERNATE OFF
SET ALTERNATE TO
