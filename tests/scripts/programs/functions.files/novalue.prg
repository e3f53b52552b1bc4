? "no value"
