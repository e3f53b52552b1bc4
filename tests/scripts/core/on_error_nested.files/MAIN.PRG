ON ERROR DO handler
? nosuch
? "end"
