* A procedure file: names longer than nine characters are found by nine
PROCEDURE ABCDEFGHIJKL
PARAMETERS v
v = v * 2
PROCEDURE twice
PARAMETERS n
RETURN n * 2
PROCEDURE inner
DO abcdefghijkl WITH k
DO outside
PROCEDURE closer
SET PROCEDURE TO
? "still open:", twice(5)
