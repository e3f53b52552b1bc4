? "fixing"
PUBLIC val1
val1 = 7
RETRY
