PARAMETERS k
x = 1
y = 2
RETURN k * k
