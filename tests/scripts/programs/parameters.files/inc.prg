PARAMETERS w
w = w + 1
