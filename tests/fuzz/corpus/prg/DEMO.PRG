* Небольшой обзор: таблица, индекс, поиск, сумма и функция пользователя.
* Обзор можно запускать снова и снова: индекс строится заново без вопроса.
SET TALK OFF
SET SAFETY OFF
? "1. USE PEOPLE открывает таблицу PEOPLE.DBF; записей в ней:"
USE PEOPLE
? "   ", LTRIM(STR(RECCOUNT()))
? "2. INDEX ON NAME строит индекс PEOPLE.IDX; SKIP идет по нему в порядке имен:"
INDEX ON NAME TO PEOPLE
GO TOP
DO WHILE .NOT. EOF()
   ? "   ", NAME, AGE, BORN
   SKIP
ENDDO
? "3. SEEK находит первую запись с ключом SMITH:"
SEEK "SMITH"
? "    FOUND() =", FOUND(), " RECNO() =", LTRIM(STR(RECNO()))
? "4. SUM складывает поле AGE всех записей:"
SUM AGE TO total
? "   ", LTRIM(STR(total))
? "5. FACT(5) - функция пользователя из FACT.PRG, вызывающая сама себя:"
? "   ", LTRIM(STR(FACT(5)))
USE
SET SAFETY ON
? "Конец обзора. DO DEMO показывает его снова, QUIT завершает работу."
RETURN
