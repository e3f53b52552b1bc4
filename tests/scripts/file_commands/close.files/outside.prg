* Called from a procedure of the file: closing it is refused here too
CLOSE PROCEDURE
? "outside went on"
