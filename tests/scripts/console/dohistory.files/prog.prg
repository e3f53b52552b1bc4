? "first"
? "second"
