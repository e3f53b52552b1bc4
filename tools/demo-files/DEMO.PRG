* Небольшой обзор: таблица, индекс, поиск, цикл и функция пользователя.
SET TALK OFF
USE PEOPLE
? "Записей в PEOPLE:", RECCOUNT()
INDEX ON NAME TO PEOPLE
GO TOP
DO WHILE .NOT. EOF()
   ? NAME, AGE, BORN
   SKIP
ENDDO
SEEK "SMITH"
? "SMITH найден:", FOUND(), "запись", RECNO()
SUM AGE TO total
? "Сумма возрастов:", total
? "5! =", FACT(5)
USE
RETURN
