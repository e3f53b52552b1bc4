PRIVATE ALL LIKE x*
xa = 10
? "in t", xa
RETURN
