* Факториал: функция пользователя, вызывающая сама себя.
PARAMETERS n
IF n <= 1
   RETURN 1
ENDIF
RETURN n * FACT(n - 1)
