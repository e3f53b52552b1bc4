* READ cases one after the other; the results go to the alternate file
SET TALK OFF
SET ALTERNATE TO LOG.TXT
SET ALTERNATE ON
* Enter, Up and Down between three GETs
a = "aaa"
b = "bbb"
c = "ccc"
CLEAR
@ 1,0 GET a
@ 2,0 GET b
@ 3,0 GET c
READ
? "moves:", a, b, c, READKEY(), UPDATED()
* An empty GET list waits for one key: F1, then Ctrl-W
READ
? "empty F1:", READKEY()
READ
? "empty Ctrl-W:", READKEY()
* RANGE 1,10: 20 is refused until SPACE, Esc gives the old value back
n = 5
@ 4,0 GET n RANGE 1,10
READ
? "range:", n, READKEY()
* A false VALID puts the old value back
x = "abc"
@ 5,0 GET x VALID x <> "bad"
READ
? "valid:", x
* A date that does not exist is refused; a blanked date is accepted
d = CTOD("01/02/89")
@ 6,0 GET d
READ
? "date:", DTOC(d)
@ 6,0 GET d
READ
? "blank date:", DTOC(d), DTOC(d) = "  /  /  "
* Only Enter on a numeric GET: UPDATED() false; Ctrl-W: 270
@ 7,0 GET n
READ
? "enter:", READKEY(), UPDATED()
@ 7,0 GET n
READ
? "ctrl-w:", READKEY(), UPDATED()
* READ SAVE keeps the GETs for a second READ
x = "abc"
@ 8,0 GET x
READ SAVE
READ
? "save:", x
READ
? "after:", READKEY()
* GET then SAY beside it, in either clause order of the picture
p = 12.5
@ 9,0 SAY "p" GET p FUNCTION "Z" PICTURE "999.99"
READ
? "picture:", p
* Up on the first GET ends READ
@ 10,0 GET x
@ 11,0 GET p
READ
? "up on the first:", READKEY()
* With neither the status area nor the scoreboard a refused value only beeps
SET STATUS OFF
SET SCOREBOARD OFF
n = 5
@ 12,0 GET n RANGE 1,10
READ
? "quiet range:", n
SET STATUS ON
SET SCOREBOARD ON
SET ALTERNATE OFF
SET ALTERNATE TO
