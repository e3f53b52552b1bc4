? "outer"
DO s
? "outer after s"
