DO l3
? "never: l2 after l3"
