PARAMETERS n
deepest = n
IF n < 30
  DO r WITH n + 1
ENDIF
