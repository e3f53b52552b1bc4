DIMENSION arr(3)
STORE "e" TO arr(2)
? "in d", arr(2), arr(3)
RETURN
