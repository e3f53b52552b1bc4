PARAMETERS n
k = 0
s = 0
DO WHILE k < n
  k = k + 1
  s = s + k
ENDDO
RETURN s
