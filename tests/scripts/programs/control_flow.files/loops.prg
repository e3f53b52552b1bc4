* Loops: EXIT and LOOP from inside IF, nested loops, a loop false at once
i = 0
DO WHILE .T.
  i = i + 1
  IF i = 2
    LOOP
  ENDIF
  IF i > 4
    EXIT
  ENDIF
  ? "pass", i
ENDDO
? "after", i
DO WHILE i > 100
  DO WHILE .T.
    ? "never"
  ENDDO
  DO WHILE &c
    ? "never: a loop written with a macro"
  ENDDO
  ? "never either"
ENDDO
NOTE the outer loop below runs twice, the inner one three times each
j = 0
DO WHILE j < 2
  j = j + 1
  k = 0
  DO WHILE k < 3
    k = k + 1
    ?? k
  ENDDO
ENDDO
? "done"
