? "error", ERROR()
RETURN
