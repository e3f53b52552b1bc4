x = 5
DO c2
? "never"
