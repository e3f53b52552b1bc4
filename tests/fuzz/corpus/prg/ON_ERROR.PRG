ON ERROR DO handler
? "start"
? nosuch
? "next"
? nosuch2
? "end"
