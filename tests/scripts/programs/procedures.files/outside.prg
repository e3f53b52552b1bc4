* From here the caller came from the procedure file: closing it is refused
SET PROCEDURE TO
? "outside went on"
