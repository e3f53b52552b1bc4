ON ERROR e = 1
? bad1
? "mid"
? bad2
? "end"
