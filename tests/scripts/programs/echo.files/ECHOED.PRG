? "before"
SET ECHO ON
? "c"
y = 2
SET ECHO OFF
? "e"
