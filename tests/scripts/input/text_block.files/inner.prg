TEXT
no end here
