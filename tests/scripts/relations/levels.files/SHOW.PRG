* Each order with what its relations reach, two levels deep.
GO TOP
DO WHILE .NOT. EOF()
  ? QTY, CUST, CUSTS->NAME, REGIONS->RNAME, ITEMS->INAME, RECNO(1), RECNO(3), RECNO(4)
  SKIP
ENDDO
