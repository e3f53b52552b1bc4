// The error numbers: one row per error, with its name, number, flags and
// message text in code page 866. The enum is generated from it here, the
// message table in interp/messages.cpp. Names: ERR_<MEANING>, after what
// the message says (ERR_SYNTAX for 200, ERR_FILE_ALREADY_OPEN for 132).
// The damage errors of the memory manager (3 to 12) are fatal: the system
// cannot go on with broken bookkeeping.
#pragma once

// clang-format off
// X(name, number, flags, text)
#define ERROR_LIST(X) \
  /* Command level; 0 also covers a memo value without a memo file and inconsistent internal state. */ \
  X(INVALID_OPERATION,         0,   0, "Недопустимая операция"_cp) \
  X(UNAVAILABLE,               1,   0, "Команда или объект недоступны"_cp) \
  X(INTERRUPTED,               2,   0, "Операция прервана"_cp) \
  /* Memory manager. */ \
  X(MEM_NO_HANDLES,            3,   FATAL, "Разрушена память: нет свободных описателей блоков"_cp) \
  X(MEM_BAD_HANDLE,            4,   FATAL, "Разрушена память: неверный описатель блока"_cp) \
  X(MEM_ALREADY_FREE,          5,   FATAL, "Разрушена память: блок уже освобожден"_cp) \
  X(MEM_BAD_HEADER,            6,   FATAL, "Разрушена память: поврежден заголовок блока"_cp) \
  X(MEM_BAD_MARK,              7,   FATAL, "Разрушена память: неверная контрольная метка блока"_cp) \
  X(MEM_WRONG_POOL,            8,   FATAL, "Разрушена память: блок чужого пула"_cp) \
  X(MEM_HANDLE_MISMATCH,       9,   FATAL, "Разрушена память: таблица описателей не указывает на блок"_cp) \
  X(MEM_OUTSIDE_POOL,          10,  FATAL, "Разрушена память: блоки выходят за границу пула"_cp) \
  X(MEM_POOL_FULL,             11,  FATAL, "Разрушена память: в пуле нет места для блока"_cp) \
  X(MEM_DOS_REFUSED,           12,  FATAL, "Разрушена память: DOS отказала в выделении памяти"_cp) \
  /* Files, cache, devices. */ \
  X(TOO_MANY_FILES,            100, 0, "Слишком много открытых файлов"_cp) \
  X(FILE_OPEN,                 101, 0, "Файл не удается открыть"_cp) \
  X(FILE_CREATE,               102, 0, "Файл не удается создать"_cp) \
  X(FILE_SEEK,                 103, 0, "Ошибка позиционирования в файле"_cp) \
  X(FILE_READ,                 104, 0, "Ошибка чтения файла"_cp) \
  X(FILE_WRITE,                105, 0, "Ошибка записи в файл"_cp) \
  /* Tables and indexes. */ \
  X(KEY_LENGTH,                107, 0, "Длина ключа индекса вне пределов 1..100"_cp) \
  X(RELATION_TOO_LONG,         108, 0, "Выражение связи слишком длинное"_cp) \
  X(RECORD_RANGE,              109, 0, "Номер записи вне допустимых пределов"_cp) \
  X(RECORD_NOT_IN_INDEX,       110, 0, "Запись не найдена в индексе: индекс не соответствует базе данных"_cp) \
  X(BAD_FILE_NUMBER,           111, 0, "Неверный номер файла"_cp) \
  X(FILE_NOT_OPEN,             113, 0, "Файл не открыт"_cp) \
  X(DISK_FULL,                 114, 0, "Диск переполнен"_cp) \
  X(FIELD_TYPE,                115, 0, "Неверный тип поля"_cp) \
  X(KEY_EXPRESSION,            116, 0, "Неверное выражение ключа индекса"_cp) \
  X(INDEX_NOT_FOUND,           118, 0, "Индекс не найден"_cp) \
  X(NO_DATABASE,               119, 0, "Нет открытой базы данных"_cp) \
  X(FILE_NOT_FOUND,            120, 0, "Файл не найден"_cp) \
  X(FILE_DENIED_OR_EXISTS,     121, 0, "Доступ к файлу запрещен или файл уже существует"_cp) \
  X(NO_MASTER_INDEX,           122, 0, "Нет главного индекса"_cp) \
  X(NOT_DATABASE,              123, 0, "Файл не является базой данных"_cp) \
  X(KEY_TOO_COMPLEX,           124, 0, "Ключ индекса слишком сложен"_cp) \
  X(KEY_TOO_LONG,              125, 0, "Выражение ключа индекса слишком длинное"_cp) \
  X(NOT_LOGICAL,               127, 0, "Условие должно быть логическим"_cp) \
  X(NOT_NUMERIC,               128, 0, "Выражение должно быть числовым"_cp) \
  X(VARIABLE_NOT_FOUND,        129, 0, "Переменная не найдена"_cp) \
  X(FILE_ALREADY_OPEN,         132, 0, "Файл уже открыт"_cp) \
  X(BAD_INDEX_FILE,            133, 0, "Индексный файл поврежден или не подходит"_cp) \
  X(END_OF_FILE,               135, 0, "Конец файла"_cp) \
  X(BEGINNING_OF_FILE,         136, 0, "Начало файла"_cp) \
  X(ALIAS_NOT_FOUND,           137, 0, "Псевдоним или рабочая область не найдены"_cp) \
  X(BAD_AREA,                  139, 0, "Неверный номер рабочей области"_cp) \
  X(CYCLIC_RELATION,           142, 0, "Циклическая связь баз данных"_cp) \
  X(NO_FIELDS,                 143, 0, "Нет полей для новой базы данных"_cp) \
  X(CONTINUE_WITHOUT_LOCATE,   144, 0, "CONTINUE без LOCATE"_cp) \
  X(DATABASE_READ_ONLY,        146, 0, "База данных недоступна для записи"_cp) \
  X(TWO_RELATIONS_INTO_AREA,   147, 0, "Две связи ведут в одну рабочую область"_cp) \
  X(TOO_MANY_RELATIONS,        148, 0, "Слишком много связей"_cp) \
  X(NO_MEMORY_FOR_BUFFER,      149, 0, "Нет памяти для буфера файла"_cp) \
  X(NO_MEMORY_FOR_BUFFER_LIST, 150, 0, "Нет памяти для списка буферов файла"_cp) \
  X(NO_MEMORY_FOR_NAME,        151, 0, "Нет памяти для имени файла"_cp) \
  X(NO_FREE_AREA,              152, 0, "Нет свободной рабочей области или в ней нет базы данных"_cp) \
  X(FILE_RENAME,               153, 0, "Файл не удается переименовать"_cp) \
  X(BUFFER_SPLIT,              154, 0, "Ошибка буфера файла: данные не в одном участке"_cp) \
  X(BUFFER_NO_EXTENT,          155, 0, "Ошибка буфера файла: нет текущего участка"_cp) \
  X(DUPLICATE_FIELD,           156, 0, "Повторяющееся имя поля"_cp) \
  X(FILE_COMMIT,               157, 0, "Ошибка сброса файла на диск"_cp) \
  X(DATABASE_OPERATION,        158, 0, "Ошибка операции с базой данных"_cp) \
  X(NUMBER_DOES_NOT_FIT,       159, 0, "Число не помещается в поле"_cp) \
  /* Label forms and the help file. */ \
  X(BAD_LABEL_FILE,            165, 0, "Файл этикеток поврежден или не подходит"_cp) \
  X(LABEL_TOO_WIDE,            166, 0, "Этикетки не помещаются в ширину страницы"_cp) \
  X(HELP_NOT_FOUND,            167, 0, "Файл справки VARNO_M.HLP не найден"_cp) \
  X(BAD_HELP_FILE,             168, 0, "Файл справки VARNO_M.HLP поврежден"_cp) \
  /* Language. */ \
  X(MODULE_NOT_LOADED,         180, 0, "Модуль не загружен"_cp) \
  X(NO_MEMORY,                 182, 0, "Недостаточно памяти"_cp) \
  /* Loaded modules: LOAD, and the stops of a module that CALL runs. */ \
  X(MODULE_ALREADY_LOADED,     183, 0, "Модуль с таким именем уже загружен"_cp) \
  X(TOO_MANY_MODULES,          184, 0, "Загружено 16 модулей: нет свободного места"_cp) \
  X(MODULE_NO_MEMORY,          185, 0, "Модулю не хватает памяти"_cp) \
  X(MODULE_FILE_SIZE,          186, 0, "Файл модуля пуст или длиннее 64 Кбайт"_cp) \
  X(MODULE_BAD_INSTRUCTION,    187, 0, "Модуль выполнил команду, которой нет у процессора 8086"_cp) \
  X(MODULE_BAD_INTERRUPT,      188, 0, "Модуль вызвал прерывание, которое не обслуживается"_cp) \
  X(MODULE_PORT,               189, 0, "Модуль обратился к порту ввода-вывода"_cp) \
  X(MODULE_BUDGET,             190, 0, "Модуль выполнил больше команд, чем разрешено"_cp) \
  X(MODULE_OUTSIDE_CODE,       191, 0, "Модуль передал управление за пределы своего кода"_cp) \
  X(MODULE_DIVIDE_BY_ZERO,     192, 0, "Модуль выполнил деление на ноль"_cp) \
  X(MODULE_HALTED,             193, 0, "Модуль остановил процессор"_cp) \
  X(ENDTEXT_WITHOUT_TEXT,      199, 0, "ENDTEXT без TEXT"_cp) \
  X(SYNTAX,                    200, 0, "Синтаксическая ошибка"_cp) \
  X(TOO_MANY_NAMES,            201, 0, "Слишком много имен"_cp) \
  X(PROGRAM_TOO_BIG,           202, 0, "Программа не помещается в памяти"_cp) \
  X(TOO_MANY_VARIABLES,        203, 0, "Слишком много переменных или элементов массива"_cp) \
  X(NO_STRING_SPACE,           204, 0, "Нет места для строк переменных"_cp) \
  X(OUTSIDE_DO_WHILE,          205, 0, "ENDDO, LOOP или EXIT вне DO WHILE"_cp) \
  X(TOO_MANY_MACROS,           206, 0, "Слишком много макроподстановок в строке"_cp) \
  X(LINE_TOO_LONG,             209, 0, "Строка слишком длинная"_cp) \
  X(DO_NESTING,                210, 0, "Слишком много вложенных DO"_cp) \
  X(ELSE_WITHOUT_IF,           211, 0, "ELSE или ENDIF без IF"_cp) \
  X(NESTING_TOO_DEEP,          212, 0, "Слишком глубокая вложенность"_cp) \
  X(OUTSIDE_DO_CASE,           213, 0, "CASE, OTHERWISE или ENDCASE вне DO CASE"_cp) \
  X(BAD_PARAMETER,             215, 0, "Неверный параметр"_cp) \
  X(BAD_VALUE,                 216, 0, "Неверное значение"_cp) \
  X(BAD_COMMAND_OPERAND,       219, 0, "Недопустимый операнд команды"_cp) \
  X(PARAMETERS_NOT_FIRST,      222, 0, "PARAMETERS или PROCEDURE вне начала программы"_cp) \
  X(BAD_SUBSCRIPT,             224, 0, "Неверный индекс массива"_cp) \
  X(NEED_VARIABLE,             225, 0, "Здесь нужна переменная, а не поле"_cp) \
  X(NEED_FIELD,                226, 0, "Здесь нужно поле, а не переменная"_cp) \
  X(AREA_RANGE,                228, 0, "Номер рабочей области вне пределов 1..10"_cp) \
  X(TOO_MANY_PARAMETERS,       230, 0, "Слишком много параметров"_cp) \
  X(NOT_ARRAY,                 232, 0, "Переменная не является массивом"_cp) \
  X(NOT_INTERACTIVE,           233, 0, "Команда недопустима в диалоге"_cp) \
  X(SUBSCRIPT_RANGE,           234, 0, "Индекс массива вне границ"_cp) \
  X(NOT_STRUCTURE_FILE,        235, 0, "Файл не является описанием структуры"_cp) \
  X(RESUME_WITHOUT_SUSPEND,    236, 0, "RESUME без SUSPEND"_cp) \
  X(BAD_MEMORY_FILE,           237, 0, "Неверный файл переменных"_cp) \
  X(NO_PARAMETERS,             238, 0, "В вызванной программе нет PARAMETERS"_cp) \
  X(PARAMETER_COUNT,           239, 0, "Число параметров не совпадает"_cp) \
  X(NEED_STRING,               240, 0, "Аргумент должен быть строкой"_cp) \
  X(BAD_REPORT_FORM,           242, 0, "Файл не является формой отчета или поврежден"_cp) \
  X(BAD_OPTION,                247, 0, "Неверная опция"_cp) \
  X(DURING_READ,               249, 0, "Команда недопустима во время READ"_cp) \
  X(TOO_MANY_PROCEDURES,       250, 0, "Слишком много процедур"_cp) \
  X(CODE_TOO_LONG,             252, 0, "Скомпилированная строка длиннее 255 байт"_cp) \
  /* Expressions and screen. */ \
  X(TYPE_MISMATCH,             301, 0, "Несоответствие типов операндов"_cp) \
  X(DATA_TYPE,                 302, 0, "Неверный тип данных"_cp) \
  X(START_POSITION,            303, 0, "Неверная начальная позиция"_cp) \
  X(OUT_OF_RANGE,              305, 0, "Значение вне допустимых пределов"_cp) \
  X(MOD_BY_ZERO,               307, 0, "Деление на ноль в MOD"_cp) \
  X(NOT_COMPILED_PROGRAM,      309, 0, "Файл не является скомпилированной программой"_cp) \
  X(GET_LIST_FULL,             310, 0, "Список GET или меню переполнен"_cp) \
  X(OFF_SCREEN,                312, 0, "Позиция вне экрана"_cp) \
  X(PRINTER_NOT_READY,         406, 0, "Принтер не готов"_cp) \
  X(TEMP_FILE,                 410, 0, "Временный файл не удается создать"_cp) \
  /* Locks and sharing. */ \
  X(LOCK_REQUIRED,             502, 0, "Запись в базу данных без нужной блокировки"_cp) \
  X(STRUCTURE_TOO_BIG,         600, 0, "Структура базы данных не помещается в памяти"_cp) \
  X(BAD_ALIAS,                 601, 0, "Недопустимый псевдоним"_cp) \
  X(MEMO_KEY,                  602, 0, "Поле примечаний не может быть ключом"_cp) \
  X(MEMO_OPEN,                 603, 0, "Файл примечаний не удается открыть"_cp) \
  X(RECORD_IN_USE,             700, 0, "Запись занята другим пользователем"_cp) \
  X(EXCLUSIVE_REQUIRED,        701, 0, "Требуется монопольное использование базы данных"_cp) \
  X(FILE_IN_USE,               702, 0, "Файл занят другим пользователем или недоступен"_cp) \
  X(RECORD_NOT_LOCKED,         703, 0, "Запись не заблокирована"_cp) \
  X(NETWORK,                   704, 0, "Ошибка сетевого устройства"_cp) \
  X(ACCESS_DENIED,             705, 0, "Доступ запрещен или файл только для чтения"_cp) \
  X(BAD_ARGUMENT,              901, 0, "Неверный тип или значение аргумента"_cp) \
  X(BAD_EXPRESSION_CODE,       902, 0, "Неверный код выражения"_cp) \
  X(BAD_EXPRESSION_OPERAND,    903, 0, "Неверный операнд или строка длиннее 254 символов"_cp) \
  X(POWER,                     904, 0, "Ошибка возведения в степень"_cp) \
  X(LOG_ARGUMENT,              905, 0, "Неверный аргумент LOG()"_cp) \
  X(SQRT_ARGUMENT,             906, 0, "Неверный аргумент SQRT()"_cp) \
  X(DISK_SPACE_QUERY,          907, 0, "Ошибка запроса свободного места на диске"_cp) \
  X(LENGTH_OR_DECIMALS,        908, 0, "Неверная длина или число знаков"_cp) \
  X(EXPRESSION_OPERATION,      999, 0, "Недопустимая операция в выражении"_cp)

// clang-format on

enum ErrorNumber : int {
// Turns one row of the list into one enumerator: X(SYNTAX, 200, 0, ...) becomes ERR_SYNTAX = 200
// with its comma. The macro must take all four columns because each row passes four, but it uses
// only the first two. The flags and the text vanish in the expansion, so neither FATAL nor the _cp
// literal has to be declared where only this header is included. The name is pasted with ##, which
// keeps the preprocessor from expanding it first, so a macro that happens to be called NETWORK or
// SYNTAX elsewhere does not change the enumerator.
#define ERROR_ENUM(name, number, flags, text) ERR_##name = number,
  // Each value comes from its row and not from its position, so a row can be put in or moved
  // without renumbering the others, and gaps such as 105 to 107 stay gaps. A repeated name stops
  // the build, but a repeated number compiles silently and makes two errors indistinguishable to
  // whoever catches them. ERR_INVALID_OPERATION is 0, so 0 is a real error and cannot stand for
  // "no error"; FirstError in base/guards.h uses -1 for that. The underlying type is int, so an
  // enumerator passes straight to err_raise. The comma after the last row is allowed in an enum.
  ERROR_LIST(ERROR_ENUM)
#undef ERROR_ENUM
};
