? "in c2"
CANCEL
? "never"
