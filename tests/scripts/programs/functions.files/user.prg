i = 0
DO WHILE f(i) < 6
  ?? i
  i = i + 1
ENDDO
? "loop done", sumto(4) + f(1)
