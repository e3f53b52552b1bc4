SET TALK OFF
c = "i < 3"
i = 0
DO WHILE &c
  i = i + 1
  IF &c
    ? "in", i
  ELSE
    ? "last", i
  ENDIF
ENDDO
w = "WHILE"
DO &w .F.
? "never"
ENDDO
? "done"
