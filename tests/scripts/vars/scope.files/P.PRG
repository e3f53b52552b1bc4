x = 2
y = 5
PUBLIC pub
pub = 7
DO r
? "in p", y
RETURN
