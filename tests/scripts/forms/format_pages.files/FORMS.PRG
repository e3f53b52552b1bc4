SET TALK OFF
SET ALTERNATE TO LOG.TXT
USE PEOPLE
SET FORMAT TO PEOPLE
* Page 1, PgDn to page 2, PgUp back, Enter on to page 2, fill it
READ
SET ALTERNATE ON
? "first:", NAME, AGE, DTOC(BORN), READKEY()
SET ALTERNATE OFF
* PgUp on the first page ends the form
SKIP
READ
SET ALTERNATE ON
? "back from the first:", NAME, READKEY()
SET ALTERNATE OFF
* A format of 300 pages: from page 257 PgUp goes to page 256, where Esc
* ends the form; its text stays on row 0 to the end
SET FORMAT TO LONG
READ
CLOSE FORMAT
* Without a format READ takes the pending GETs (none: one key)
READ
SET ALTERNATE ON
? "closed:", READKEY()
SET ALTERNATE OFF
SET ALTERNATE TO
SET CLEAR OFF
SET FORMAT TO PEOPLE
@ 20,0 SAY "kept without SET CLEAR"
READ
QUIT
