* The data-entry form: a framed READ of a shared table, then a menu
SET TALK OFF
USE PEOPLE
CLEAR
@ 1,0 TO 6,50 DOUBLE
@ 2,2 SAY "Фамилия" GET NAME PICTURE "@!"
@ 3,2 SAY "Возраст" GET AGE RANGE 1,120
@ 4,2 SAY "Дата" GET BORN
READ
@ 8,2 PROMPT "Сохранить" MESSAGE "Записать запись"
@ 9,2 PROMPT "Отменить"
MENU TO choice
* What the file holds after the table is opened again
USE PEOPLE
@ 11,2 SAY "READKEY() " + STR(READKEY(), 3) + " choice " + STR(choice, 1)
@ 12,2 SAY TRIM(NAME) + STR(AGE, 4) + " " + DTOC(BORN)
QUIT
