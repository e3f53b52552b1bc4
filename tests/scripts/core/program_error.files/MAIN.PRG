x = 1
? "in main"
DO sub
? "back"
