PARAMETERS a, b
? "got", a, b
QUIT
