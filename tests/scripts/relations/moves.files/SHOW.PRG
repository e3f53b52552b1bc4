* Each order with the name its relation reaches.
GO TOP
DO WHILE .NOT. EOF()
  ? QTY, CUST, CNAME, CUSTS->NAME, RECNO(1)
  SKIP
ENDDO
