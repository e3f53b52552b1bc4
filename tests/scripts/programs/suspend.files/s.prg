? "before"
SUSPEND
? "after suspend"
