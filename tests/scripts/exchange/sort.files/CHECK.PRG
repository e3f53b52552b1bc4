* Whether a table sorted on AGE/D has the records of one AGE in the order
* they had in BIG (the number in their NAME)
PARAMETERS TABLE
SET TALK OFF
USE &TABLE
PREV = ""
BAD = 0
DO WHILE .NOT. EOF()
  KEY = STR(9 - AGE, 1) + SUBSTR(NAME, 2, 4)
  IF KEY < PREV
    BAD = BAD + 1
  ENDIF
  PREV = KEY
  SKIP
ENDDO
? TABLE, RECCOUNT(), "записей,", BAD, "не на месте"
SET TALK ON
