PUBLIC p(1)
DO fill
? p(1), p(2)
? TYPE("q")
RETURN
