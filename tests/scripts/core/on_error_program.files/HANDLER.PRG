? "handled"
RETURN
