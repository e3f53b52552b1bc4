SET CONSOLE OFF
? "hidden"
SET CONSOLE ON
? "shown"
