inner = 3
? "in r", x, y, inner
RELEASE ALL
? "in r after RELEASE ALL", y
RETURN
