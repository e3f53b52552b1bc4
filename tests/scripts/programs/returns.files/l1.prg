DO l2
? "never: l1 after l2"
