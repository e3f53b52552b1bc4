SET TALK OFF
? 1, nosuch
? "x"
STORE SQ(2) + "a" TO q
DO WHILE SQ(2) + "a"
ENDDO
