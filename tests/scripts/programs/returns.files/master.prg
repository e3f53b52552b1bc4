? "master"
DO l1
? "master after l1"
RETURN TO MASTER
? "never after master return"
