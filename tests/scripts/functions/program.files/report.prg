names = "Robert Rupert Ashcraft Tymczak"
i = 1
DO WHILE i <= LEN(names)
  j = AT(" ", SUBSTR(names, i) + " ")
  ? LEFT(SUBSTR(names, i, j - 1) + SPACE(10), 10) + SOUNDEX(SUBSTR(names, i, j - 1)) + STR(j - 1, 4)
  i = i + j
ENDDO
k = 0
DO WHILE k < 5
  ? DTOC(CTOD("12/30/2026") + k), LEFT(CDOW(CTOD("12/30/2026") + k), 3), IIF(DOW(CTOD("12/30/2026") + k) = 1 .OR. DOW(CTOD("12/30/2026") + k) = 7, "weekend", "workday")
  k = k + 1
ENDDO
? "two-digit year", YEAR(CTOD("12/30/26")), CDOW(CTOD("12/30/26"))
? "days to go", CTOD("01/01/2027") - DATE(), YEAR(DATE() + 11)
? "roots", STR(ROUND(SQRT(2), 2) + ROUND(SQRT(3), 2), 8, 2), MOD(INT(SQRT(50)), 4)
