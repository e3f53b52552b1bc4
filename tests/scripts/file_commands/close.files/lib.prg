PROCEDURE closer
CLOSE PROCEDURE
? "still open:", twice(5)
PROCEDURE twice
PARAMETERS n
RETURN n * 2
PROCEDURE viaout
DO outside
