ON ERROR DO fix
? val1
? "after retry"
ON ERROR
