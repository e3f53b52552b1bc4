* Boxes of every style, SAY with and without pictures, GET placement
SET TALK OFF
SET STATUS OFF
SET SCOREBOARD OFF
CLEAR
@ 0,0 TO 0,10
@ 0,12 TO 4,12
@ 0,14 TO 2,18 DOUBLE
@ 0,20 TO 2,24 BOX "*"
@ 0,26 TO 2,30 BOX "ab"
@ 0,32 TO 3,36 BOX "123456789"
@ 1,39 SAY "inside"
@ 0,38 TO 2,46 BOX ""
@ 5,0 SAY .T.
@ 5,5 SAY 1234.5 PICTURE "9,999.99"
@ 5,20 SAY "abcdef" FUNCTION "S3"
@ 5,30 SAY -12.5 FUNCTION "(" PICTURE "999.99"
@ 5,45 SAY DATE()
@ 6,0 SAY "ˆ¬ï" GET name
@ 7,0 SAY "one" + CHR(7) + "two"
@ 8,0 SAY "erased to the end of the line"
@ 8,6
@ 9,0 SAY REPLICATE("-", 30)
@ 10,0 SAY REPLICATE("-", 30)
@ 9,10 CLEAR TO 10,19
@ 12,60 TO 30,100 DOUBLE
r = ROW()
c = COL()
@ 11,0 SAY "after the clipped box: " + STR(r, 2) + "," + STR(c, 2)
@ 24,70 SAY REPLICATE("x", 20)
r = ROW()
c = COL()
@ 12,0 SAY "after the last cell: " + STR(r, 2) + "," + STR(c, 2)
@ 13,0 SAY "with no clause"
@ 14,0 SAY 7 PICTURE "@Z 999"
@ 14,5 SAY 0 PICTURE "@Z 999"
@ 14,10 SAY "x"
QUIT
