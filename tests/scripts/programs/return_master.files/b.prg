? "b sees pa:", TYPE("pa")
RETURN TO MASTER
