PRIVATE name
name = "hidden outer name"
count = RECCOUNT() * 2.5
LIST MEMORY
RETURN
