? "no parameters here"
