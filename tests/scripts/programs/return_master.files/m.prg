DO a
? "master sees pa:", TYPE("pa")
RETURN
