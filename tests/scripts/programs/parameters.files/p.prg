PARAMETERS x, y
x = x + 100
y = y + 100
? "in p", x, y
