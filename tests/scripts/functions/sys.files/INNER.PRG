? "inner:", SYS(16), SYS(16, 1), SYS(16, 2), "[" + SYS(16, 3) + "]"
