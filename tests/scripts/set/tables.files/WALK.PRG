* The visible records of the current area, in the order moves take them.
SET TALK OFF
s = ""
GO TOP
DO WHILE .NOT. EOF()
  s = s + STR(RECNO(), 3)
  SKIP
ENDDO
? s
SET TALK ON
