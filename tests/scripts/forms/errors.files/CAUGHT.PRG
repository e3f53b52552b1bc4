seen = seen + LTRIM(STR(ERROR())) + " "
RETURN
