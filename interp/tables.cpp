// The command language vocabulary: the command, keyword, dispatch,
// clause-compiler and opcode tables, and the five lookups over them.
// Both name tables are sorted by byte value; lookups are binary searches
// that accept any four-or-more-letter beginning of a name.
#include "interp/tables.h"

#include <cstring>

#include "interp/handlers.h"

// clang-format off
uint8_t command_clauses[COMMAND_CLAUSES + 1];

const std::array<CommandEntry, COMMAND_COUNT> command_table = {{
    {"", 0x54, {}, 0x00, 0},
    {"!", 0x43, {0x1e}, 0x01, 0},
    {"*", 0x30, {}, 0x00, 0},
    {"?", 0x02, {0x55, 0x52}, 0x00, 0},
    {"??", 0x03, {0x55, 0x52}, 0x00, 0},
    {"@", 0x04, {0x08}, 0x01, 0},
    {"ACCEPT", 0x05, {0x1d}, 0x01, 0},
    {"APPEND", 0x06, {0x17}, 0x00, 0},
    {"ASSIST", 0x07, {}, 0x00, 0},
    {"AVERAGE", 0x08, {0x0f, 0x19, 0x11, 0x28, 0x05, 0x52}, 0x00, 0},
    {"BROWSE", 0x09, {0x2a, 0x39, 0x38, 0x3a, 0x3b, 0x3d, 0x3c, 0x5c}, 0x00, 0},
    {"CALL", 0x0a, {0x03, 0x3e}, 0x01, 0},
    {"CANCEL", 0x0b, {}, 0x00, 0},
    {"CASE", 0x0c, {0x01, 0x52}, 0x01, 0},
    {"CHANGE", 0x0d, {0x0f, 0x19, 0x11, 0x2a, 0x01}, 0x00, 0},
    {"CLEAR", 0x0e, {0x0e}, 0x00, 0},
    {"CLOSE", 0x0f, {0x1f}, 0x01, 0},
    {"CONTINUE", 0x10, {}, 0x00, 0},
    {"COPY", 0x11, {0x2d, 0x04, 0x2e, 0x2f, 0x2a, 0x37, 0x1a, 0x0f, 0x19, 0x11}, 0x02, 0},
    {"COUNT", 0x12, {0x0f, 0x19, 0x11, 0x02}, 0x00, 0},
    {"CREATE", 0x13, {0x30}, 0x00, 0},
    {"DELETE", 0x14, {0x43}, 0x00, 0},
    {"DIMENSION", 0x15, {0x29}, 0x00, 0},
    {"DIR", 0x16, {0x51}, 0x00, 0},
    {"DIRECTORY", 0x16, {0x51}, 0x00, 0},
    {"DISPLAY", 0x17, {0x40}, 0x00, 0},
    {"DO", 0x18, {0x06}, 0x01, 0},
    {"EDIT", 0x19, {0x0f, 0x19, 0x11, 0x2a, 0x01}, 0x00, 0},
    {"EJECT", 0x1a, {}, 0x00, 0},
    {"ELSE", 0x1b, {}, 0x00, 0},
    {"ENDCASE", 0x1c, {}, 0x00, 0},
    {"ENDDO", 0x1d, {}, 0x00, 0},
    {"ENDIF", 0x1e, {}, 0x00, 0},
    {"ENDTEXT", 0x1f, {}, 0x00, 0},
    {"ERASE", 0x20, {0x03}, 0x01, 0},
    {"EXIT", 0x21, {}, 0x00, 0},
    {"EXPORT", 0x56, {0x04, 0x37, 0x44}, 0x07, 0},
    {"FIND", 0x22, {0x1e}, 0x00, 0},
    {"FLUSH", 0x5b, {}, 0x00, 0},
    {"GATHER", 0x5f, {0x60, 0x2a}, 0x01, 0},
    {"GO", 0x23, {0x16}, 0x01, 0},
    {"GOTO", 0x23, {0x16}, 0x01, 0},
    {"HELP", 0x24, {0x03}, 0x00, 0},
    {"IF", 0x25, {0x01}, 0x01, 0},
    {"IMPORT", 0x57, {0x18, 0x37, 0x44}, 0x07, 0},
    {"INDEX", 0x26, {0x1b, 0x04, 0x45}, 0x03, 0},
    {"INPUT", 0x27, {0x46}, 0x01, 0},
    {"INSERT", 0x28, {0x47, 0x48}, 0x00, 0},
    {"JOIN", 0x29, {0x49, 0x04, 0x19, 0x2a}, 0x07, 0},
    {"KEYBOARD", 0x5c, {0x01}, 0x01, 0},
    {"LABEL", 0x2a, {0x4a, 0x4b, 0x0f, 0x19, 0x11, 0x27, 0x26}, 0x00, 0},
    {"LIST", 0x2b, {0x40}, 0x00, 0},
    {"LOAD", 0x2c, {0x03}, 0x01, 0},
    {"LOCATE", 0x2d, {0x0f, 0x19, 0x11}, 0x00, 0},
    {"LOGOUT", 0x59, {}, 0x00, 0},
    {"LOOP", 0x2e, {}, 0x00, 0},
    {"MENU", 0x5d, {0x02}, 0x01, 0},
    {"MODIFY", 0x2f, {0x2b}, 0x01, 0},
    {"NOTE", 0x30, {}, 0x00, 0},
    {"ON", 0x31, {0x4c}, 0x01, 0},
    {"OTHERWISE", 0x32, {}, 0x00, 0},
    {"PACK", 0x33, {}, 0x00, 0},
    {"PARAMETERS", 0x34, {0x29}, 0x01, 0},
    {"PRIVATE", 0x35, {0x21}, 0x01, 0},
    {"PROCEDURE", 0x36, {0x03}, 0x01, 0},
    {"PUBLIC", 0x37, {0x5b}, 0x01, 0},
    {"QUIT", 0x38, {}, 0x00, 0},
    {"READ", 0x39, {0x0d}, 0x00, 0},
    {"RECALL", 0x3a, {0x0f, 0x19, 0x11}, 0x00, 0},
    {"REINDEX", 0x3b, {}, 0x00, 0},
    {"RELEASE", 0x3c, {0x4d}, 0x01, 0},
    {"RENAME", 0x3d, {0x03, 0x04}, 0x03, 0},
    {"REPLACE", 0x3e, {0x0f, 0x19, 0x11, 0x10}, 0x08, 0},
    {"REPORT", 0x3f, {0x22, 0x0f, 0x19, 0x11, 0x23, 0x24, 0x25, 0x54, 0x26, 0x27}, 0x00, 0},
    {"RESTORE", 0x40, {0x5f}, 0x00, 0},
    {"RESUME", 0x41, {}, 0x00, 0},
    {"RETRY", 0x58, {}, 0x00, 0},
    {"RETURN", 0x42, {0x15}, 0x00, 0},
    {"RUN", 0x43, {0x1e}, 0x01, 0},
    {"SAVE", 0x44, {0x5e}, 0x01, 0},
    {"SCATTER", 0x5e, {0x02, 0x2a}, 0x01, 0},
    {"SEEK", 0x45, {0x01, 0x52}, 0x01, 0},
    {"SELECT", 0x46, {0x14}, 0x01, 0},
    {"SET", 0x47, {0x2c}, 0x00, 0},
    {"SKIP", 0x48, {0x01, 0x52}, 0x00, 0},
    {"SORT", 0x49, {0x2a, 0x36, 0x04, 0x0f, 0x19, 0x11}, 0x06, 0},
    {"STORE", 0x4a, {0x01, 0x28, 0x52}, 0x03, 0},
    {"SUM", 0x4b, {0x0f, 0x19, 0x11, 0x28, 0x05, 0x52}, 0x00, 0},
    {"SUSPEND", 0x4c, {}, 0x00, 0},
    {"TEXT", 0x4d, {0x26}, 0x00, 0},
    {"TOTAL", 0x4e, {0x56, 0x04, 0x0f, 0x19, 0x11, 0x2a, 0x52}, 0x03, 0},
    {"TYPE", 0x4f, {0x51}, 0x00, 0},
    {"UNLOCK", 0x5a, {0x58}, 0x00, 0},
    {"UPDATE", 0x50, {0x56, 0x4e, 0x4f, 0x50, 0x52}, 0x07, 0},
    {"USE", 0x51, {0x59, 0x12, 0x13, 0x57}, 0x00, 0},
    {"WAIT", 0x52, {0x1d}, 0x00, 0},
    {"ZAP", 0x53, {}, 0x00, 0},
}};

const std::array<KeywordEntry, KEYWORD_COUNT> keyword_table = {{
    {"!", 10, 0, 0x08}, {"#", 15, 0, 0x08}, {"$", 1, 0, 0x08}, {"$ ", 208, 0, 0x11}, {"$ ", 209, 0, 0x11},
    {"(", 2, 0, 0x08}, {")", 3, 0, 0x08}, {"*", 4, 0, 0x08}, {"**", 5, 0, 0x08}, {"+", 6, 0, 0x08},
    {",", 7, 0, 0x00}, {"-", 8, 0, 0x08}, {"->", 244, 0, 0x08}, {".AND.", 9, 0, 0x08}, {".F.", 200, 0, 0x08},
    {".N.", 200, 0, 0x08}, {".NOT.", 10, 0, 0x08}, {".OR.", 11, 0, 0x08}, {".T.", 199, 0, 0x08},
    {".Y.", 199, 0, 0x08}, {"/", 12, 0, 0x08}, {"<", 13, 0, 0x08}, {"<=", 14, 0, 0x08}, {"<>", 15, 0, 0x08},
    {"=", 16, 0, 0x08}, {"==", 73, 0, 0x08}, {">", 17, 0, 0x08}, {">=", 18, 0, 0x08}, {"ABS", 145, 1, 0x11},
    {"ACCESS", 203, 0, 0x11}, {"ADD", 19, 0, 0x04}, {"ADDITIVE", 20, 0, 0x04}, {"ALIAS", 124, 0, 0x05},
    {"ALL", 21, 0, 0x04}, {"ALTERNATE", 22, 0, 0x02}, {"ASC", 23, 1, 0x11}, {"ASCENDING", 24, 0, 0x04},
    {"AT", 26, 2, 0x11}, {"BEFORE", 25, 0, 0x04}, {"BELL", 27, 0, 0x02}, {"BLANK", 28, 0, 0x04},
    {"BOF", 29, 0, 0x01}, {"BOTTOM", 30, 0, 0x04}, {"BOX", 218, 0, 0x04}, {"BUCKET", 255, 0, 0x00},
    {"BUFFERS", 246, 0, 0x00}, {"CARRY", 31, 0, 0x02}, {"CASE", 32, 0, 0x04}, {"CATALOG", 195, 0, 0x02},
    {"CDOW", 33, 1, 0x11}, {"CENTURY", 144, 0, 0x02}, {"CHR", 34, 1, 0x11}, {"CLEAR", 121, 0, 0x06},
    {"CMONTH", 35, 1, 0x11}, {"COL", 36, 0, 0x11}, {"COLOR", 37, 0, 0x02}, {"COMMAND", 38, 0, 0x04},
    {"CONFIRM", 39, 0, 0x02}, {"CONSOLE", 40, 0, 0x02}, {"CTOD", 41, 1, 0x11}, {"DATABASES", 127, 0, 0x04},
    {"DATE", 42, 0, 0x13}, {"DAY", 43, 1, 0x11}, {"DBF", 146, 0, 0x01}, {"DEBUG", 44, 0, 0x02},
    {"DECIMALS", 131, 0, 0x02}, {"DEFAULT", 45, 0, 0x02}, {"DELETED", 46, 0, 0x03},
    {"DELIMITED", 47, 0, 0x06}, {"DELIMITERS", 47, 0, 0x06}, {"DESCENDING", 48, 0, 0x04},
    {"DEVICE", 132, 0, 0x02}, {"DIFFERENCE", 219, 1, 0x11}, {"DISKSPACE", 147, 0, 0x11},
    {"DOHISTORY", 196, 0, 0x02}, {"DOUBLE", 143, 0, 0x04}, {"DOW", 49, 1, 0x11}, {"DTOC", 50, 1, 0x01},
    {"ECHO", 51, 0, 0x02}, {"EMS", 245, 0, 0x00}, {"ENCRYPTION", 207, 0, 0x02}, {"ENVIRONMENT", 188, 0, 0x04},
    {"EOF", 53, 0, 0x01}, {"ERROR", 148, 0, 0x15}, {"ESCAPE", 54, 0, 0x06}, {"EXACT", 55, 0, 0x02},
    {"EXCEPT", 56, 0, 0x04}, {"EXCLUSIVE", 206, 0, 0x06}, {"EXP", 58, 1, 0x11}, {"EXTENDED", 57, 0, 0x04},
    {"FCOUNT", 211, 0, 0x01}, {"FIELDS", 59, 0, 0x07}, {"FILES", 60, 1, 0x15}, {"FILTER", 133, 0, 0x02},
    {"FIXED", 134, 0, 0x02}, {"FKLABEL", 149, 1, 0x11}, {"FKMAX", 150, 0, 0x11}, {"FLOCK", 204, 0, 0x15},
    {"FOR", 61, 0, 0x04}, {"FORMAT", 62, 0, 0x06}, {"FOUND", 151, 0, 0x01}, {"FREEZE", 180, 0, 0x04},
    {"FROM", 63, 0, 0x04}, {"FUNCTION", 64, 0, 0x02}, {"GET", 65, 0, 0x04}, {"GETENV", 152, 1, 0x11},
    {"GETS", 66, 0, 0x04}, {"HEADINGS", 67, 0, 0x02}, {"HELP", 135, 0, 0x02}, {"HISTORY", 189, 0, 0x06},
    {"HMEMORY", 254, 0, 0x00}, {"IIF", 153, 3, 0x11}, {"INDEXES", 68, 0, 0x06}, {"INKEY", 154, 0, 0x01},
    {"INT", 69, 1, 0x11}, {"INTENSITY", 70, 0, 0x02}, {"INTO", 142, 0, 0x04}, {"ISALPHA", 155, 1, 0x11},
    {"ISCOLOR", 156, 0, 0x11}, {"ISLOWER", 157, 1, 0x11}, {"ISUPPER", 158, 1, 0x11}, {"KEY", 193, 0, 0x04},
    {"LABEL", 129, 0, 0x04}, {"LAST", 190, 0, 0x04}, {"LEFT", 159, 2, 0x11}, {"LEN", 71, 1, 0x11},
    {"LIKE", 72, 0, 0x04}, {"LOCK", 185, 0, 0x15}, {"LOG", 74, 1, 0x11}, {"LOWER", 75, 1, 0x11},
    {"LTRIM", 160, 1, 0x11}, {"LUPDATE", 161, 0, 0x11}, {"MARGIN", 76, 0, 0x02}, {"MASTER", 125, 0, 0x04},
    {"MAX", 162, 2, 0x11}, {"MAXMEM", 253, 0, 0x00}, {"MEMORY", 77, 0, 0x06}, {"MEMOWIDTH", 77, 0, 0x06},
    {"MENUS", 136, 0, 0x02}, {"MESSAGE", 163, 0, 0x03}, {"MIN", 164, 2, 0x11}, {"MOD", 165, 2, 0x11},
    {"MODULE", 194, 0, 0x04}, {"MONTH", 78, 1, 0x11}, {"MVARSIZ", 252, 0, 0x00}, {"MVCOUNT", 251, 0, 0x00},
    {"NDX", 166, 1, 0x11}, {"NEXT", 79, 0, 0x04}, {"NOAPPEND", 182, 0, 0x04}, {"NOEJECT", 128, 0, 0x04},
    {"NOFOLLOW", 181, 0, 0x04}, {"NOMENU", 183, 0, 0x04}, {"NOMODIFY", 212, 0, 0x04},
    {"NOUPDATE", 80, 0, 0x04}, {"ODOMETER", 213, 0, 0x02}, {"OFF", 81, 0, 0x04}, {"ON", 82, 0, 0x04},
    {"ORDER", 197, 0, 0x02}, {"OS", 167, 0, 0x11}, {"PATH", 137, 0, 0x02}, {"PCACHE", 250, 0, 0x00},
    {"PCOL", 83, 0, 0x11}, {"PFS", 191, 0, 0x04}, {"PICTURE", 84, 0, 0x04}, {"PLAIN", 85, 0, 0x04},
    {"PRIMARY", 86, 0, 0x04}, {"PRINTER", 87, 0, 0x06}, {"PROCEDURE", 126, 0, 0x06}, {"PROGRAM", 52, 0, 0x04},
    {"PROMPT", 217, 0, 0x04}, {"PROW", 88, 0, 0x11}, {"QUERY", 186, 0, 0x04}, {"RANDOM", 89, 0, 0x04},
    {"RANGE", 122, 0, 0x04}, {"READKEY", 168, 0, 0x11}, {"RECCOUNT", 169, 0, 0x01}, {"RECNO", 90, 0, 0x01},
    {"RECORD", 91, 0, 0x04}, {"RECSIZE", 170, 0, 0x01}, {"RELATION", 138, 0, 0x02}, {"REPLACE", 92, 2, 0x15},
    {"REPLICATE", 92, 2, 0x15}, {"REPORT", 130, 0, 0x04}, {"REST", 179, 0, 0x04}, {"RIGHT", 171, 2, 0x11},
    {"RLOCK", 202, 0, 0x15}, {"ROUND", 93, 2, 0x11}, {"ROW", 94, 0, 0x11}, {"RTRIM", 172, 1, 0x11},
    {"SAFETY", 139, 0, 0x02}, {"SAMPLE", 192, 0, 0x04}, {"SAVE", 123, 0, 0x04}, {"SAY", 95, 0, 0x04},
    {"SCOREBOARD", 140, 0, 0x02}, {"SCREEN", 96, 0, 0x04}, {"SDF", 97, 0, 0x04}, {"SECONDARY", 98, 0, 0x04},
    {"SELECT", 214, 0, 0x11}, {"SOUNDEX", 220, 1, 0x11}, {"SPACE", 99, 1, 0x11}, {"SQRT", 100, 1, 0x11},
    {"STATUS", 101, 0, 0x06}, {"STEP", 102, 0, 0x02}, {"STR", 103, 1, 0x01}, {"STRUCTURE", 104, 0, 0x04},
    {"STUFF", 173, 4, 0x11}, {"SUBSTR", 105, 2, 0x01}, {"SUMMARY", 201, 0, 0x04}, {"SYS", 210, 1, 0x01},
    {"TALK", 106, 0, 0x02}, {"TEDIT", 248, 0, 0x00}, {"TIME", 107, 0, 0x01}, {"TITLE", 198, 0, 0x02},
    {"TO", 108, 0, 0x04}, {"TOP", 109, 0, 0x04}, {"TRANSFORM", 174, 2, 0x11}, {"TRIM", 110, 1, 0x11},
    {"TYPEAHEAD", 111, 1, 0x17}, {"UNIQUE", 141, 0, 0x02}, {"UPDATED", 215, 0, 0x11}, {"UPPER", 112, 1, 0x11},
    {"USERS", 205, 0, 0x04}, {"USING", 113, 0, 0x04}, {"VAL", 114, 1, 0x11}, {"VALID", 216, 0, 0x04},
    {"VERSION", 175, 0, 0x01}, {"VIEW", 187, 0, 0x06}, {"WHILE", 115, 0, 0x04}, {"WIDTH", 184, 0, 0x04},
    {"WITH", 116, 0, 0x04}, {"WP", 247, 0, 0x00}, {"YEAR", 117, 1, 0x11}, {"^", 5, 0, 0x08},
}};

const std::array<Handler, DISPATCH_COUNT> dispatch_table = {
    exec_bad_opcode,  // 0x00
    cmd_macro_line,  // 0x01
    cmd_question,  // 0x02
    cmd_double_question,  // 0x03
    cmd_at,  // 0x04
    cmd_accept,  // 0x05
    cmd_append,  // 0x06
    cmd_assist,  // 0x07
    cmd_average,  // 0x08
    cmd_browse,  // 0x09
    cmd_call,  // 0x0a
    cmd_cancel,  // 0x0b
    cmd_case,  // 0x0c
    ovl_cmd_change,  // 0x0d
    cmd_clear,  // 0x0e
    cmd_close,  // 0x0f
    cmd_continue,  // 0x10
    cmd_copy,  // 0x11
    cmd_count,  // 0x12
    cmd_create,  // 0x13
    cmd_delete,  // 0x14
    cmd_dimension,  // 0x15
    ovl_cmd_dir,  // 0x16
    cmd_display,  // 0x17
    cmd_do,  // 0x18
    ovl_cmd_edit,  // 0x19
    cmd_eject,  // 0x1a
    cmd_else,  // 0x1b
    cmd_endcase,  // 0x1c
    cmd_enddo,  // 0x1d
    cmd_endif,  // 0x1e
    cmd_endtext,  // 0x1f
    cmd_erase,  // 0x20
    cmd_exit,  // 0x21
    cmd_find,  // 0x22
    cmd_go,  // 0x23
    ovl_cmd_help,  // 0x24
    cmd_if,  // 0x25
    cmd_index,  // 0x26
    cmd_input,  // 0x27
    cmd_insert,  // 0x28
    ovl_cmd_join,  // 0x29
    ovl_cmd_label,  // 0x2a
    cmd_list,  // 0x2b
    ovl_cmd_load,  // 0x2c
    cmd_locate,  // 0x2d
    cmd_loop,  // 0x2e
    cmd_modify,  // 0x2f
    cmd_note,  // 0x30
    cmd_on,  // 0x31
    cmd_otherwise,  // 0x32
    cmd_pack,  // 0x33
    cmd_parameters,  // 0x34
    cmd_private,  // 0x35
    cmd_procedure,  // 0x36
    cmd_public,  // 0x37
    ovl_cmd_quit,  // 0x38
    cmd_read,  // 0x39
    cmd_recall,  // 0x3a
    cmd_reindex,  // 0x3b
    cmd_release,  // 0x3c
    cmd_rename,  // 0x3d
    cmd_replace,  // 0x3e
    ovl_cmd_report,  // 0x3f
    cmd_restore,  // 0x40
    cmd_resume,  // 0x41
    cmd_return,  // 0x42
    ovl_cmd_run,  // 0x43
    cmd_save,  // 0x44
    cmd_seek,  // 0x45
    cmd_select,  // 0x46
    cmd_set,  // 0x47
    cmd_skip,  // 0x48
    ovl_cmd_sort,  // 0x49
    cmd_store,  // 0x4a
    cmd_sum,  // 0x4b
    cmd_suspend,  // 0x4c
    cmd_text,  // 0x4d
    cmd_total,  // 0x4e
    ovl_cmd_type,  // 0x4f
    ovl_cmd_update,  // 0x50
    cmd_use,  // 0x51
    cmd_wait,  // 0x52
    cmd_zap,  // 0x53
    cmd_assign,  // 0x54
    cmd_end_of_program,  // 0x55
    cmd_export,  // 0x56
    cmd_import,  // 0x57
    cmd_retry,  // 0x58
    cmd_logout,  // 0x59
    cmd_unlock,  // 0x5a
    cmd_flush,  // 0x5b
    cmd_keyboard,  // 0x5c
    cmd_menu,  // 0x5d
    cmd_scatter,  // 0x5e
    cmd_gather,  // 0x5f
    exec_bad_opcode,  // 0x60
    exec_bad_opcode,  // 0x61
};

const std::array<ClauseRoutine, CLAUSE_TABLE_COUNT> clause_table = [] {
  std::array<ClauseRoutine, CLAUSE_TABLE_COUNT> t{};
  t[0x01] = clause_expression;
  t[0x02] = clause_to_reference;
  t[0x03] = clause_name;
  t[0x04] = clause_to_name;
  t[0x05] = clause_expression_list;
  t[0x06] = clause_do;
  t[0x08] = clause_at;
  t[0x0d] = clause_read;
  t[0x0e] = clause_clear;
  t[0x0f] = clause_scope;
  t[0x10] = clause_replace;
  t[0x11] = clause_while;
  t[0x12] = clause_use_alias;
  t[0x13] = clause_use_index;
  t[0x14] = clause_select;
  t[0x15] = clause_return;
  t[0x16] = clause_go;
  t[0x17] = clause_append;
  t[0x18] = clause_from_name;
  t[0x19] = clause_for;
  t[0x1a] = clause_copy_format;
  t[0x1b] = clause_index_on;
  t[0x1d] = clause_prompt_to;
  t[0x1e] = clause_rest_text;
  t[0x1f] = clause_close;
  t[0x21] = clause_private;
  t[0x22] = clause_form_name;
  t[0x23] = clause_report_heading;
  t[0x24] = clause_report_options;
  t[0x25] = clause_report_plain;
  t[0x26] = clause_to_print;
  t[0x27] = clause_sample;
  t[0x28] = clause_to_references;
  t[0x29] = clause_declare_list;
  t[0x2a] = clause_fields;
  t[0x2b] = clause_modify;
  t[0x2c] = set_compile_option;
  t[0x2d] = clause_copy_files;
  t[0x2e] = clause_structure;
  t[0x2f] = clause_extended;
  t[0x30] = clause_create;
  t[0x36] = clause_sort_on;
  t[0x37] = clause_type;
  t[0x38] = clause_browse_freeze;
  t[0x39] = clause_browse_nofollow;
  t[0x3a] = clause_browse_nomenu;
  t[0x3b] = clause_browse_noappend;
  t[0x3c] = clause_browse_width;
  t[0x3d] = clause_browse_lock;
  t[0x3e] = clause_call_with;
  t[0x40] = clause_display;
  t[0x43] = clause_delete;
  t[0x44] = clause_import_type;
  t[0x45] = clause_unique;
  t[0x46] = clause_input;
  t[0x47] = clause_blank;
  t[0x48] = clause_before;
  t[0x49] = clause_join_with;
  t[0x4a] = clause_label_form;
  t[0x4b] = clause_label_sample;
  t[0x4c] = clause_on;
  t[0x4d] = clause_release;
  t[0x4e] = clause_update_from;
  t[0x4f] = clause_update_replace;
  t[0x50] = clause_update_random;
  t[0x51] = clause_rest_name;
  t[0x52] = clause_nothing;
  t[0x54] = clause_report_summary;
  t[0x55] = clause_items;
  t[0x56] = clause_on_field;
  t[0x57] = clause_exclusive;
  t[0x58] = clause_unlock;
  t[0x59] = clause_use_name;
  t[0x5b] = clause_public;
  t[0x5c] = clause_browse_fields;
  t[0x5e] = clause_save;
  t[0x5f] = clause_restore;
  t[0x60] = clause_gather_from;
  return t;
}();

const std::array<Handler, OPCODE_COUNT> opcode_table = [] {
  std::array<Handler, OPCODE_COUNT> t{};
  for (auto& h : t) h = op_invalid;
  t[1] = op_contains;
  t[2] = op_nop;
  t[3] = op_nop;
  t[4] = op_multiply;
  t[5] = op_power;
  t[6] = op_add;
  t[7] = op_nop;
  t[8] = op_subtract;
  t[9] = op_and;
  t[10] = op_not;
  t[11] = op_or;
  t[12] = op_divide;
  t[13] = op_compare;
  t[14] = op_compare;
  t[15] = op_compare;
  t[16] = op_compare;
  t[17] = op_compare;
  t[18] = op_compare;
  t[23] = func_asc;
  t[26] = func_at;
  t[29] = func_bof;
  t[33] = func_cdow;
  t[34] = func_chr;
  t[35] = func_cmonth;
  t[36] = func_col;
  t[41] = func_ctod;
  t[42] = func_date;
  t[43] = func_day;
  t[46] = func_deleted;
  t[49] = func_dow;
  t[50] = func_dtoc;
  t[53] = func_eof;
  t[58] = func_exp;
  t[59] = func_field;
  t[60] = func_file;
  t[69] = func_int;
  t[71] = func_len;
  t[73] = op_exact_equal;
  t[74] = func_log;
  t[75] = func_lower;
  t[78] = func_month;
  t[83] = func_pcol;
  t[88] = func_prow;
  t[90] = func_recno;
  t[92] = func_replicate;
  t[93] = func_round;
  t[94] = func_row;
  t[99] = func_space;
  t[100] = func_sqrt;
  t[103] = func_str;
  t[105] = func_substr;
  t[107] = func_time;
  t[110] = func_trim;
  t[111] = func_type;
  t[112] = func_upper;
  t[114] = func_val;
  t[117] = func_year;
  t[118] = op_nop;
  t[119] = op_negate;
  t[120] = op_begin_arguments;
  t[124] = func_alias;
  t[145] = func_abs;
  t[146] = func_dbf;
  t[147] = func_diskspace;
  t[148] = func_error;
  t[149] = func_fklabel;
  t[150] = func_fkmax;
  t[151] = func_found;
  t[152] = func_getenv;
  t[153] = func_iif;
  t[154] = func_inkey;
  t[155] = func_isalpha;
  t[156] = func_iscolor;
  t[157] = func_islower;
  t[158] = func_isupper;
  t[159] = func_left;
  t[160] = func_ltrim;
  t[161] = func_lupdate;
  t[162] = func_max;
  t[163] = func_message;
  t[164] = func_min;
  t[165] = func_mod;
  t[166] = func_ndx;
  t[167] = func_os;
  t[168] = func_readkey;
  t[169] = func_reccount;
  t[170] = func_recsize;
  t[171] = func_right;
  t[172] = func_trim;
  t[173] = func_stuff;
  t[174] = func_transform;
  t[175] = func_version;
  t[185] = func_lock;
  t[199] = op_true;
  t[200] = op_false;
  t[202] = func_lock;
  t[203] = func_access;
  t[204] = func_flock;
  t[208] = func_dollar_row;
  t[209] = func_dollar_col;
  t[210] = func_sys;
  t[211] = func_fcount;
  t[214] = func_select;
  t[215] = func_updated;
  t[219] = func_difference;
  t[220] = func_soundex;
  return t;
}();
// clang-format on

int name_compare_abbrev(const char* word, const char* name) {
  int matched = 0;
  for (;; ++matched) {
    auto w = static_cast<unsigned char>(word[matched]);
    auto n = static_cast<unsigned char>(name[matched]);
    if (w != n) {
      if (w == 0 && matched >= 4) return 0;
      return w < n ? -1 : 1;
    }
    if (w == 0) return 0;
  }
}

namespace {

template <typename Table>
int binary_search(const Table& table, const char* word) {
  int lo = 0, hi = int(table.size()) - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = name_compare_abbrev(word, table[mid].name);
    if (c == 0) return mid;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return -1;
}

const char* copy_out(char* buffer, const char* text) {
  std::strcpy(buffer, text);
  return buffer;
}

}  // namespace

int name_find_command(const char* word, uint8_t* required, uint8_t* reserved,
                      const uint8_t** clauses) {
  int row = binary_search(command_table, word);
  if (row < 0) return 0;
  const CommandEntry& e = command_table[row];
  int n = 0;
  while (n < COMMAND_CLAUSES && e.clauses[n] != 0) {
    command_clauses[n] = e.clauses[n];
    ++n;
  }
  command_clauses[n] = 0;
  if (required) *required = e.required;
  if (reserved) *reserved = uint8_t(e.reserved);
  if (clauses) *clauses = command_clauses;
  return e.code;
}

const char* name_command_text(int code, char* buffer) {
  for (const CommandEntry& e : command_table)
    if (e.code == code) return copy_out(buffer, e.name);
  return copy_out(buffer, "<?" "?>");
}

int name_find_word(const char* word, uint16_t* argc_kind) {
  int row = binary_search(keyword_table, word);
  if (row < 0) {
    if (argc_kind) *argc_kind = 0;
    return 0;
  }
  const KeywordEntry& e = keyword_table[row];
  if (argc_kind) *argc_kind = uint16_t(e.argc | (e.kind << 8));
  return e.code & 0xFF;
}

const char* name_word_text(int code, char* buffer, uint16_t* argc_kind) {
  if (code < 0xEF) {
    for (const KeywordEntry& e : keyword_table) {
      if (e.code == code) {
        if (argc_kind) *argc_kind = uint16_t(e.argc | (e.kind << 8));
        return copy_out(buffer, e.name);
      }
    }
  }
  if (argc_kind) *argc_kind = 0;
  return copy_out(buffer, "<?" "?>");
}

Handler dispatch_handler(unsigned code) {
  return code < dispatch_table.size() ? dispatch_table[code] : exec_bad_opcode;
}
