STORE 1 TO aa, ab, ba
RELEASE ALL LIKE a*
? "in s", ba
RETURN
