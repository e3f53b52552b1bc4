PARAMETERS a, b
? "started with", a, b
? f(3)
