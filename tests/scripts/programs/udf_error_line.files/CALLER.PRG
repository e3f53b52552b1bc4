SET TALK OFF
a = SQ(3) + "x"
? "after the assignment"
? SQ(2), SQ(4), nosuch
? "after the list"
IF SQ(5) > 20 .AND. SQ(1)
  ? "not here"
ENDIF
? "end"
