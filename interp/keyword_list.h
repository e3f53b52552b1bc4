// The keyword codes: one row per word of the keyword table, in the table's
// (byte-value) order, from which the code enum and the table are generated.
// A code below CODE_ELEMENT in compiled code is one of these; functions and
// operators are also the opcodes of expression code.
//
// Names: KW_<WORD> for a word (KW_TO, KW_ALL); operators by meaning
// (KW_OPEN_PAREN, KW_LESS_EQUAL, KW_NOT for .NOT. and KW_NOT_SIGN for !).
// Several words may share one code (MEMORY and MEMOWIDTH); each row still
// gets its own name. Codes of expression code that no word has are listed
// by KEYWORD_CODES. The kind bits are KIND_* (interp/tables.h).
#pragma once
#include <cstdint>

// clang-format off
// X(name, word, code, argc, kind)
#define KEYWORD_LIST(X) \
  X(NOT_SIGN,      "!",           10,  0, KIND_OPERATOR)                                                   \
  X(HASH,          "#",           15,  0, KIND_OPERATOR)                                                   \
  X(CONTAINS,      "$",           1,   0, KIND_OPERATOR)                                                   \
  X(DOLLAR_ROW,    "$ ",          208, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(DOLLAR_COL,    "$ ",          209, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(OPEN_PAREN,    "(",           2,   0, KIND_OPERATOR)                                                   \
  X(CLOSE_PAREN,   ")",           3,   0, KIND_OPERATOR)                                                   \
  X(MULTIPLY,      "*",           4,   0, KIND_OPERATOR)                                                   \
  X(POWER,         "**",          5,   0, KIND_OPERATOR)                                                   \
  X(PLUS,          "+",           6,   0, KIND_OPERATOR)                                                   \
  X(COMMA,         ",",           7,   0, 0)                                                               \
  X(MINUS,         "-",           8,   0, KIND_OPERATOR)                                                   \
  X(ARROW,         "->",          244, 0, KIND_OPERATOR)                                                   \
  X(AND,           ".AND.",       9,   0, KIND_OPERATOR)                                                   \
  X(FALSE,         ".F.",         200, 0, KIND_OPERATOR)                                                   \
  X(NO,            ".N.",         200, 0, KIND_OPERATOR)                                                   \
  X(NOT,           ".NOT.",       10,  0, KIND_OPERATOR)                                                   \
  X(OR,            ".OR.",        11,  0, KIND_OPERATOR)                                                   \
  X(TRUE,          ".T.",         199, 0, KIND_OPERATOR)                                                   \
  X(YES,           ".Y.",         199, 0, KIND_OPERATOR)                                                   \
  X(DIVIDE,        "/",           12,  0, KIND_OPERATOR)                                                   \
  X(LESS,          "<",           13,  0, KIND_OPERATOR)                                                   \
  X(LESS_EQUAL,    "<=",          14,  0, KIND_OPERATOR)                                                   \
  X(NOT_EQUAL,     "<>",          15,  0, KIND_OPERATOR)                                                   \
  X(EQUAL,         "=",           16,  0, KIND_OPERATOR)                                                   \
  X(EXACT_EQUAL,   "==",          73,  0, KIND_OPERATOR)                                                   \
  X(GREATER,       ">",           17,  0, KIND_OPERATOR)                                                   \
  X(GREATER_EQUAL, ">=",          18,  0, KIND_OPERATOR)                                                   \
  X(ABS,           "ABS",         145, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(ACCESS,        "ACCESS",      203, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(ADD,           "ADD",         19,  0, KIND_CLAUSE)                                                     \
  X(ADDITIVE,      "ADDITIVE",    20,  0, KIND_CLAUSE)                                                     \
  X(ALIAS,         "ALIAS",       124, 0, KIND_FUNCTION | KIND_CLAUSE)                                     \
  X(ALL,           "ALL",         21,  0, KIND_CLAUSE)                                                     \
  X(ALTERNATE,     "ALTERNATE",   22,  0, KIND_SET_OPTION)                                                 \
  X(ASC,           "ASC",         23,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(ASCENDING,     "ASCENDING",   24,  0, KIND_CLAUSE)                                                     \
  X(AT,            "AT",          26,  2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(BEFORE,        "BEFORE",      25,  0, KIND_CLAUSE)                                                     \
  X(BELL,          "BELL",        27,  0, KIND_SET_OPTION)                                                 \
  X(BLANK,         "BLANK",       28,  0, KIND_CLAUSE)                                                     \
  X(BOF,           "BOF",         29,  0, KIND_FUNCTION)                                                   \
  X(BOTTOM,        "BOTTOM",      30,  0, KIND_CLAUSE)                                                     \
  X(BOX,           "BOX",         218, 0, KIND_CLAUSE)                                                     \
  X(BUCKET,        "BUCKET",      255, 0, 0)                                                               \
  X(BUFFERS,       "BUFFERS",     246, 0, 0)                                                               \
  X(CARRY,         "CARRY",       31,  0, KIND_SET_OPTION)                                                 \
  X(CASE,          "CASE",        32,  0, KIND_CLAUSE)                                                     \
  X(CATALOG,       "CATALOG",     195, 0, KIND_SET_OPTION)                                                 \
  X(CDOW,          "CDOW",        33,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(CENTURY,       "CENTURY",     144, 0, KIND_SET_OPTION)                                                 \
  X(CHR,           "CHR",         34,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(CLEAR,         "CLEAR",       121, 0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(CMONTH,        "CMONTH",      35,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(COL,           "COL",         36,  0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(COLOR,         "COLOR",       37,  0, KIND_SET_OPTION)                                                 \
  X(COMMAND,       "COMMAND",     38,  0, KIND_CLAUSE)                                                     \
  X(CONFIRM,       "CONFIRM",     39,  0, KIND_SET_OPTION)                                                 \
  X(CONSOLE,       "CONSOLE",     40,  0, KIND_SET_OPTION)                                                 \
  X(CTOD,          "CTOD",        41,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(DATABASES,     "DATABASES",   127, 0, KIND_CLAUSE)                                                     \
  X(DATE,          "DATE",        42,  0, KIND_FUNCTION | KIND_SET_OPTION | KIND_EXACT_ARGC)               \
  X(DAY,           "DAY",         43,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(DBF,           "DBF",         146, 0, KIND_FUNCTION)                                                   \
  X(DEBUG,         "DEBUG",       44,  0, KIND_SET_OPTION)                                                 \
  X(DECIMALS,      "DECIMALS",    131, 0, KIND_SET_OPTION)                                                 \
  X(DEFAULT,       "DEFAULT",     45,  0, KIND_SET_OPTION)                                                 \
  X(DELETED,       "DELETED",     46,  0, KIND_FUNCTION | KIND_SET_OPTION)                                 \
  X(DELIMITED,     "DELIMITED",   47,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(DELIMITERS,    "DELIMITERS",  47,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(DESCENDING,    "DESCENDING",  48,  0, KIND_CLAUSE)                                                     \
  X(DEVICE,        "DEVICE",      132, 0, KIND_SET_OPTION)                                                 \
  X(DIFFERENCE,    "DIFFERENCE",  219, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(DISKSPACE,     "DISKSPACE",   147, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(DOHISTORY,     "DOHISTORY",   196, 0, KIND_SET_OPTION)                                                 \
  X(DOUBLE,        "DOUBLE",      143, 0, KIND_CLAUSE)                                                     \
  X(DOW,           "DOW",         49,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(DTOC,          "DTOC",        50,  1, KIND_FUNCTION)                                                   \
  X(ECHO,          "ECHO",        51,  0, KIND_SET_OPTION)                                                 \
  X(EMS,           "EMS",         245, 0, 0)                                                               \
  X(ENCRYPTION,    "ENCRYPTION",  207, 0, KIND_SET_OPTION)                                                 \
  X(ENVIRONMENT,   "ENVIRONMENT", 188, 0, KIND_CLAUSE)                                                     \
  X(EOF,           "EOF",         53,  0, KIND_FUNCTION)                                                   \
  X(ERROR,         "ERROR",       148, 0, KIND_FUNCTION | KIND_CLAUSE | KIND_EXACT_ARGC)                   \
  X(ESCAPE,        "ESCAPE",      54,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(EXACT,         "EXACT",       55,  0, KIND_SET_OPTION)                                                 \
  X(EXCEPT,        "EXCEPT",      56,  0, KIND_CLAUSE)                                                     \
  X(EXCLUSIVE,     "EXCLUSIVE",   206, 0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(EXP,           "EXP",         58,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(EXTENDED,      "EXTENDED",    57,  0, KIND_CLAUSE)                                                     \
  X(FCOUNT,        "FCOUNT",      211, 0, KIND_FUNCTION)                                                   \
  X(FIELDS,        "FIELDS",      59,  0, KIND_FUNCTION | KIND_SET_OPTION | KIND_CLAUSE)                   \
  X(FILES,         "FILES",       60,  1, KIND_FUNCTION | KIND_CLAUSE | KIND_EXACT_ARGC)                   \
  X(FILTER,        "FILTER",      133, 0, KIND_SET_OPTION)                                                 \
  X(FIXED,         "FIXED",       134, 0, KIND_SET_OPTION)                                                 \
  X(FKLABEL,       "FKLABEL",     149, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(FKMAX,         "FKMAX",       150, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(FLOCK,         "FLOCK",       204, 0, KIND_FUNCTION | KIND_CLAUSE | KIND_EXACT_ARGC)                   \
  X(FOR,           "FOR",         61,  0, KIND_CLAUSE)                                                     \
  X(FORMAT,        "FORMAT",      62,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(FOUND,         "FOUND",       151, 0, KIND_FUNCTION)                                                   \
  X(FREEZE,        "FREEZE",      180, 0, KIND_CLAUSE)                                                     \
  X(FROM,          "FROM",        63,  0, KIND_CLAUSE)                                                     \
  X(FUNCTION,      "FUNCTION",    64,  0, KIND_SET_OPTION)                                                 \
  X(GET,           "GET",         65,  0, KIND_CLAUSE)                                                     \
  X(GETENV,        "GETENV",      152, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(GETS,          "GETS",        66,  0, KIND_CLAUSE)                                                     \
  X(HEADINGS,      "HEADINGS",    67,  0, KIND_SET_OPTION)                                                 \
  X(HELP,          "HELP",        135, 0, KIND_SET_OPTION)                                                 \
  X(HISTORY,       "HISTORY",     189, 0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(HMEMORY,       "HMEMORY",     254, 0, 0)                                                               \
  X(IIF,           "IIF",         153, 3, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(INDEXES,       "INDEXES",     68,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(INKEY,         "INKEY",       154, 0, KIND_FUNCTION)                                                   \
  X(INT,           "INT",         69,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(INTENSITY,     "INTENSITY",   70,  0, KIND_SET_OPTION)                                                 \
  X(INTO,          "INTO",        142, 0, KIND_CLAUSE)                                                     \
  X(ISALPHA,       "ISALPHA",     155, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(ISCOLOR,       "ISCOLOR",     156, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(ISLOWER,       "ISLOWER",     157, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(ISUPPER,       "ISUPPER",     158, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(KEY,           "KEY",         193, 0, KIND_CLAUSE)                                                     \
  X(LABEL,         "LABEL",       129, 0, KIND_CLAUSE)                                                     \
  X(LAST,          "LAST",        190, 0, KIND_CLAUSE)                                                     \
  X(LEFT,          "LEFT",        159, 2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(LEN,           "LEN",         71,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(LIKE,          "LIKE",        72,  0, KIND_CLAUSE)                                                     \
  X(LOCK,          "LOCK",        185, 0, KIND_FUNCTION | KIND_CLAUSE | KIND_EXACT_ARGC)                   \
  X(LOG,           "LOG",         74,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(LOWER,         "LOWER",       75,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(LTRIM,         "LTRIM",       160, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(LUPDATE,       "LUPDATE",     161, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(MARGIN,        "MARGIN",      76,  0, KIND_SET_OPTION)                                                 \
  X(MASTER,        "MASTER",      125, 0, KIND_CLAUSE)                                                     \
  X(MAX,           "MAX",         162, 2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(MAXMEM,        "MAXMEM",      253, 0, 0)                                                               \
  X(MEMORY,        "MEMORY",      77,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(MEMOWIDTH,     "MEMOWIDTH",   77,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(MENUS,         "MENUS",       136, 0, KIND_SET_OPTION)                                                 \
  X(MESSAGE,       "MESSAGE",     163, 0, KIND_FUNCTION | KIND_SET_OPTION)                                 \
  X(MIN,           "MIN",         164, 2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(MOD,           "MOD",         165, 2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(MODULE,        "MODULE",      194, 0, KIND_CLAUSE)                                                     \
  X(MONTH,         "MONTH",       78,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(MVARSIZ,       "MVARSIZ",     252, 0, 0)                                                               \
  X(MVCOUNT,       "MVCOUNT",     251, 0, 0)                                                               \
  X(NDX,           "NDX",         166, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(NEXT,          "NEXT",        79,  0, KIND_CLAUSE)                                                     \
  X(NOAPPEND,      "NOAPPEND",    182, 0, KIND_CLAUSE)                                                     \
  X(NOEJECT,       "NOEJECT",     128, 0, KIND_CLAUSE)                                                     \
  X(NOFOLLOW,      "NOFOLLOW",    181, 0, KIND_CLAUSE)                                                     \
  X(NOMENU,        "NOMENU",      183, 0, KIND_CLAUSE)                                                     \
  X(NOMODIFY,      "NOMODIFY",    212, 0, KIND_CLAUSE)                                                     \
  X(NOUPDATE,      "NOUPDATE",    80,  0, KIND_CLAUSE)                                                     \
  X(ODOMETER,      "ODOMETER",    213, 0, KIND_SET_OPTION)                                                 \
  X(OFF,           "OFF",         81,  0, KIND_CLAUSE)                                                     \
  X(ON,            "ON",          82,  0, KIND_CLAUSE)                                                     \
  X(ORDER,         "ORDER",       197, 0, KIND_SET_OPTION)                                                 \
  X(OS,            "OS",          167, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(PATH,          "PATH",        137, 0, KIND_SET_OPTION)                                                 \
  X(PCACHE,        "PCACHE",      250, 0, 0)                                                               \
  X(PCOL,          "PCOL",        83,  0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(PFS,           "PFS",         191, 0, KIND_CLAUSE)                                                     \
  X(PICTURE,       "PICTURE",     84,  0, KIND_CLAUSE)                                                     \
  X(PLAIN,         "PLAIN",       85,  0, KIND_CLAUSE)                                                     \
  X(PRIMARY,       "PRIMARY",     86,  0, KIND_CLAUSE)                                                     \
  X(PRINTER,       "PRINTER",     87,  0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(PROCEDURE,     "PROCEDURE",   126, 0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(PROGRAM,       "PROGRAM",     52,  0, KIND_CLAUSE)                                                     \
  X(PROMPT,        "PROMPT",      217, 0, KIND_CLAUSE)                                                     \
  X(PROW,          "PROW",        88,  0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(QUERY,         "QUERY",       186, 0, KIND_CLAUSE)                                                     \
  X(RANDOM,        "RANDOM",      89,  0, KIND_CLAUSE)                                                     \
  X(RANGE,         "RANGE",       122, 0, KIND_CLAUSE)                                                     \
  X(READKEY,       "READKEY",     168, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(RECCOUNT,      "RECCOUNT",    169, 0, KIND_FUNCTION)                                                   \
  X(RECNO,         "RECNO",       90,  0, KIND_FUNCTION)                                                   \
  X(RECORD,        "RECORD",      91,  0, KIND_CLAUSE)                                                     \
  X(RECSIZE,       "RECSIZE",     170, 0, KIND_FUNCTION)                                                   \
  X(RELATION,      "RELATION",    138, 0, KIND_SET_OPTION)                                                 \
  X(REPLACE,       "REPLACE",     92,  2, KIND_FUNCTION | KIND_CLAUSE | KIND_EXACT_ARGC)                   \
  X(REPLICATE,     "REPLICATE",   92,  2, KIND_FUNCTION | KIND_CLAUSE | KIND_EXACT_ARGC)                   \
  X(REPORT,        "REPORT",      130, 0, KIND_CLAUSE)                                                     \
  X(REST,          "REST",        179, 0, KIND_CLAUSE)                                                     \
  X(RIGHT,         "RIGHT",       171, 2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(RLOCK,         "RLOCK",       202, 0, KIND_FUNCTION | KIND_CLAUSE | KIND_EXACT_ARGC)                   \
  X(ROUND,         "ROUND",       93,  2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(ROW,           "ROW",         94,  0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(RTRIM,         "RTRIM",       172, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(SAFETY,        "SAFETY",      139, 0, KIND_SET_OPTION)                                                 \
  X(SAMPLE,        "SAMPLE",      192, 0, KIND_CLAUSE)                                                     \
  X(SAVE,          "SAVE",        123, 0, KIND_CLAUSE)                                                     \
  X(SAY,           "SAY",         95,  0, KIND_CLAUSE)                                                     \
  X(SCOREBOARD,    "SCOREBOARD",  140, 0, KIND_SET_OPTION)                                                 \
  X(SCREEN,        "SCREEN",      96,  0, KIND_CLAUSE)                                                     \
  X(SDF,           "SDF",         97,  0, KIND_CLAUSE)                                                     \
  X(SECONDARY,     "SECONDARY",   98,  0, KIND_CLAUSE)                                                     \
  X(SELECT,        "SELECT",      214, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(SOUNDEX,       "SOUNDEX",     220, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(SPACE,         "SPACE",       99,  1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(SQRT,          "SQRT",        100, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(STATUS,        "STATUS",      101, 0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(STEP,          "STEP",        102, 0, KIND_SET_OPTION)                                                 \
  X(STR,           "STR",         103, 1, KIND_FUNCTION)                                                   \
  X(STRUCTURE,     "STRUCTURE",   104, 0, KIND_CLAUSE)                                                     \
  X(STUFF,         "STUFF",       173, 4, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(SUBSTR,        "SUBSTR",      105, 2, KIND_FUNCTION)                                                   \
  X(SUMMARY,       "SUMMARY",     201, 0, KIND_CLAUSE)                                                     \
  X(SYS,           "SYS",         210, 1, KIND_FUNCTION)                                                   \
  X(TALK,          "TALK",        106, 0, KIND_SET_OPTION)                                                 \
  X(TEDIT,         "TEDIT",       248, 0, 0)                                                               \
  X(TIME,          "TIME",        107, 0, KIND_FUNCTION)                                                   \
  X(TITLE,         "TITLE",       198, 0, KIND_SET_OPTION)                                                 \
  X(TO,            "TO",          108, 0, KIND_CLAUSE)                                                     \
  X(TOP,           "TOP",         109, 0, KIND_CLAUSE)                                                     \
  X(TRANSFORM,     "TRANSFORM",   174, 2, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(TRIM,          "TRIM",        110, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(TYPEAHEAD,     "TYPEAHEAD",   111, 1, KIND_FUNCTION | KIND_SET_OPTION | KIND_CLAUSE | KIND_EXACT_ARGC) \
  X(UNIQUE,        "UNIQUE",      141, 0, KIND_SET_OPTION)                                                 \
  X(UPDATED,       "UPDATED",     215, 0, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(UPPER,         "UPPER",       112, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(USERS,         "USERS",       205, 0, KIND_CLAUSE)                                                     \
  X(USING,         "USING",       113, 0, KIND_CLAUSE)                                                     \
  X(VAL,           "VAL",         114, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(VALID,         "VALID",       216, 0, KIND_CLAUSE)                                                     \
  X(VERSION,       "VERSION",     175, 0, KIND_FUNCTION)                                                   \
  X(VIEW,          "VIEW",        187, 0, KIND_SET_OPTION | KIND_CLAUSE)                                   \
  X(WHILE,         "WHILE",       115, 0, KIND_CLAUSE)                                                     \
  X(WIDTH,         "WIDTH",       184, 0, KIND_CLAUSE)                                                     \
  X(WITH,          "WITH",        116, 0, KIND_CLAUSE)                                                     \
  X(WP,            "WP",          247, 0, 0)                                                               \
  X(YEAR,          "YEAR",        117, 1, KIND_FUNCTION | KIND_EXACT_ARGC)                                 \
  X(CARET,         "^",           5,   0, KIND_OPERATOR)

// Codes of expression code without a word: X(name, code).
#define KEYWORD_CODES(X) \
  X(NOP,    118) /* no operation */                \
  X(NEGATE, 119) /* unary minus */                 \
  X(ARGS,   120) /* start of a function's arguments */
// clang-format on

enum KeywordCode : uint8_t {
// Turns a row into one enumerator and drops its word, argc and kind, so the KIND_ names need no
// definition here. The row X(LAST, "LAST", 190, 0, KIND_CLAUSE) becomes KW_LAST = 190. The name is
// pasted behind KW_, so it must consist of identifier characters; that is why "$ " has the names
// DOLLAR_ROW and DOLLAR_COL. The enum is unscoped, so a code compares directly with a byte of
// compiled code, as history_count does with KW_LAST.
#define KEYWORD_ENUM(name, word, code, argc, kind) KW_##name = code,
  // The codes are written out in the rows, so inserting or moving a row renumbers nothing. They
  // must fit uint8_t: 255, used by BUCKET, is the highest possible, and 256 would not compile. A
  // repeated name is rejected, but a repeated code is accepted silently: KW_NOT and KW_NOT_SIGN
  // are both 10, so one switch cannot have a case for each. A new word therefore needs a check by
  // hand that its code is free, also against 118 to 120, which the second list adds to this same
  // enum.
  KEYWORD_LIST(KEYWORD_ENUM)
#undef KEYWORD_ENUM
// clang-format off
#define KEYWORD_CODE_ENUM(name, code) KW_##name = code,
  KEYWORD_CODES(KEYWORD_CODE_ENUM)
#undef KEYWORD_CODE_ENUM
  // clang-format on
};
