? "outer:", SYS(16), SYS(16, 1)
DO inner
