SET TALK OFF
cmds = "? 1"
i = 1
DO WHILE i <= 2
  &cmds
  cmds = "? 2 + 20"
  i = i + 1
ENDDO
f = "i"
? &f. * 10
