PARAMETERS n
IF n > 0
  IF n > 5
    ? "big"
  ELSE
    ? "small"
  ENDIF
ELSE
  IF n < 0
    ? "negative"
  ENDIF
  ? "not positive"
ENDIF
DO CASE
CASE n = 1
  ? "case one"
  DO CASE
  CASE .T.
    ? "inner"
  ENDCASE
CASE n >= 1
  ? "at least one"
CASE n = 1
  ? "never: a branch was taken"
OTHERWISE
  ? "otherwise"
ENDCASE
? "end", n
