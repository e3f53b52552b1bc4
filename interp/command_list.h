// The command codes: one row per command word, in the command table's
// (byte-value) order, giving the word, its code, its handler, the clauses
// it is compiled from (in the order the handler reads them) and the bits of
// those that must be present (bit i: clause i). The code enum, the command
// table and the dispatch table are generated from it. Names: CMD_<WORD>;
// the signs by meaning (CMD_QUESTION for ?, CMD_RUN_SIGN for !).
//
// A command not built yet has cmd_unavailable as its handler; building it
// means writing its handler in its own file and naming it in its row.
#pragma once
#include <cstdint>

#include "interp/clause_list.h"

// clang-format off
// X(name, word, code, handler, required, clauses...)
#define COMMAND_LIST(X) \
  X(ASSIGN,          "",          0x54, cmd_assign,          0x00) \
  X(RUN_SIGN,        "!",         0x43, cmd_run,             0x01, CL_REST_TEXT) \
  X(NOTE_SIGN,       "*",         0x30, cmd_note,            0x00) \
  X(QUESTION,        "?",         0x02, cmd_question,        0x00, CL_ITEMS, CL_NOTHING) \
  X(DOUBLE_QUESTION, "??",        0x03, cmd_double_question, 0x00, CL_ITEMS, CL_NOTHING) \
  X(AT,              "@",         0x04, cmd_at,              0x01, CL_AT) \
  X(ACCEPT,          "ACCEPT",    0x05, cmd_accept,          0x01, CL_PROMPT_TO) \
  X(APPEND,          "APPEND",    0x06, cmd_append,          0x00, CL_APPEND) \
  X(ASSIST,          "ASSIST",    0x07, cmd_assist,          0x00) \
  X(AVERAGE,         "AVERAGE",   0x08, cmd_average,         0x00, CL_SCOPE, CL_FOR, CL_WHILE, CL_TO_REFERENCES, CL_EXPRESSION_LIST, CL_NOTHING) \
  X(BROWSE,          "BROWSE",    0x09, cmd_browse,          0x00, CL_FIELDS, CL_BROWSE_NOFOLLOW, CL_BROWSE_FREEZE, CL_BROWSE_NOMENU, CL_BROWSE_NOAPPEND, CL_BROWSE_LOCK, CL_BROWSE_WIDTH, CL_BROWSE_NOMODIFY) \
  X(CALL,            "CALL",      0x0a, cmd_call,            0x01, CL_NAME, CL_CALL_WITH) \
  X(CANCEL,          "CANCEL",    0x0b, cmd_cancel,          0x00) \
  X(CASE,            "CASE",      0x0c, cmd_case,            0x01, CL_EXPRESSION, CL_NOTHING) \
  X(CHANGE,          "CHANGE",    0x0d, cmd_change,          0x00, CL_SCOPE, CL_FOR, CL_WHILE, CL_FIELDS, CL_EXPRESSION) \
  X(CLEAR,           "CLEAR",     0x0e, cmd_clear,           0x00, CL_CLEAR) \
  X(CLOSE,           "CLOSE",     0x0f, cmd_close,           0x01, CL_CLOSE) \
  X(CONTINUE,        "CONTINUE",  0x10, cmd_continue,        0x00) \
  X(COPY,            "COPY",      0x11, cmd_copy,            0x02, CL_COPY_FILES, CL_TO_NAME, CL_STRUCTURE, CL_EXTENDED, CL_FIELDS, CL_TYPE, CL_COPY_FORMAT, CL_SCOPE, CL_FOR, CL_WHILE) \
  X(COUNT,           "COUNT",     0x12, cmd_count,           0x00, CL_SCOPE, CL_FOR, CL_WHILE, CL_TO_REFERENCE) \
  X(CREATE,          "CREATE",    0x13, cmd_create,          0x00, CL_CREATE) \
  X(DELETE,          "DELETE",    0x14, cmd_delete,          0x00, CL_DELETE) \
  X(DIMENSION,       "DIMENSION", 0x15, cmd_dimension,       0x00, CL_DECLARE_LIST) \
  X(DIR,             "DIR",       0x16, cmd_dir,             0x00, CL_REST_NAME) \
  X(DIRECTORY,       "DIRECTORY", 0x16, cmd_dir,             0x00, CL_REST_NAME) \
  X(DISPLAY,         "DISPLAY",   0x17, cmd_display,         0x00, CL_DISPLAY) \
  X(DO,              "DO",        0x18, cmd_do,              0x01, CL_DO) \
  X(EDIT,            "EDIT",      0x19, cmd_edit,            0x00, CL_SCOPE, CL_FOR, CL_WHILE, CL_FIELDS, CL_EXPRESSION) \
  X(EJECT,           "EJECT",     0x1a, cmd_eject,           0x00) \
  X(ELSE,            "ELSE",      0x1b, cmd_else,            0x00) \
  X(ENDCASE,         "ENDCASE",   0x1c, cmd_endcase,         0x00) \
  X(ENDDO,           "ENDDO",     0x1d, cmd_enddo,           0x00) \
  X(ENDIF,           "ENDIF",     0x1e, cmd_endif,           0x00) \
  X(ENDTEXT,         "ENDTEXT",   0x1f, cmd_endtext,         0x00) \
  X(ERASE,           "ERASE",     0x20, cmd_erase,           0x01, CL_NAME) \
  X(EXIT,            "EXIT",      0x21, cmd_exit,            0x00) \
  X(EXPORT,          "EXPORT",    0x56, cmd_export,          0x07, CL_TO_NAME, CL_TYPE, CL_IMPORT_TYPE) \
  X(FIND,            "FIND",      0x22, cmd_find,            0x00, CL_REST_TEXT) \
  X(FLUSH,           "FLUSH",     0x5b, cmd_flush,           0x00) \
  X(GATHER,          "GATHER",    0x5f, cmd_gather,          0x01, CL_GATHER_FROM, CL_FIELDS) \
  X(GO,              "GO",        0x23, cmd_go,              0x01, CL_GO) \
  X(GOTO,            "GOTO",      0x23, cmd_go,              0x01, CL_GO) \
  X(HELP,            "HELP",      0x24, cmd_help,            0x00, CL_REST_NAME) \
  X(IF,              "IF",        0x25, cmd_if,              0x01, CL_EXPRESSION) \
  X(IMPORT,          "IMPORT",    0x57, cmd_import,          0x07, CL_FROM_NAME, CL_TYPE, CL_IMPORT_TYPE) \
  X(INDEX,           "INDEX",     0x26, cmd_index,           0x03, CL_INDEX_ON, CL_TO_NAME, CL_UNIQUE) \
  X(INPUT,           "INPUT",     0x27, cmd_input,           0x01, CL_INPUT) \
  X(INSERT,          "INSERT",    0x28, cmd_insert,          0x00, CL_BLANK, CL_BEFORE) \
  X(JOIN,            "JOIN",      0x29, cmd_join,            0x07, CL_JOIN_WITH, CL_TO_NAME, CL_FOR, CL_FIELDS) \
  X(KEYBOARD,        "KEYBOARD",  0x5c, cmd_keyboard,        0x01, CL_EXPRESSION) \
  X(LABEL,           "LABEL",     0x2a, cmd_label,           0x00, CL_LABEL_FORM, CL_LABEL_SAMPLE, CL_SCOPE, CL_FOR, CL_WHILE, CL_SAMPLE, CL_TO_PRINT) \
  X(LIST,            "LIST",      0x2b, cmd_list,            0x00, CL_DISPLAY) \
  X(LOAD,            "LOAD",      0x2c, cmd_load,            0x01, CL_NAME) \
  X(LOCATE,          "LOCATE",    0x2d, cmd_locate,          0x00, CL_SCOPE, CL_FOR, CL_WHILE) \
  X(LOGOUT,          "LOGOUT",    0x59, cmd_logout,          0x00) \
  X(LOOP,            "LOOP",      0x2e, cmd_loop,            0x00) \
  X(MENU,            "MENU",      0x5d, cmd_menu,            0x01, CL_TO_REFERENCE) \
  X(MODIFY,          "MODIFY",    0x2f, cmd_modify,          0x01, CL_MODIFY) \
  X(NOTE,            "NOTE",      0x30, cmd_note,            0x00) \
  X(ON,              "ON",        0x31, cmd_on,              0x01, CL_ON) \
  X(OTHERWISE,       "OTHERWISE", 0x32, cmd_otherwise,       0x00) \
  X(PACK,            "PACK",      0x33, cmd_pack,            0x00) \
  X(PARAMETERS,      "PARAMETERS", 0x34, cmd_parameters,      0x01, CL_DECLARE_LIST) \
  X(PRIVATE,         "PRIVATE",   0x35, cmd_private,         0x01, CL_PRIVATE) \
  X(PROCEDURE,       "PROCEDURE", 0x36, cmd_procedure,       0x01, CL_NAME) \
  X(PUBLIC,          "PUBLIC",    0x37, cmd_public,          0x01, CL_PUBLIC) \
  X(QUIT,            "QUIT",      0x38, cmd_quit,            0x00) \
  X(READ,            "READ",      0x39, cmd_read,            0x00, CL_READ) \
  X(RECALL,          "RECALL",    0x3a, cmd_recall,          0x00, CL_SCOPE, CL_FOR, CL_WHILE) \
  X(REINDEX,         "REINDEX",   0x3b, cmd_reindex,         0x00) \
  X(RELEASE,         "RELEASE",   0x3c, cmd_release,         0x01, CL_RELEASE) \
  X(RENAME,          "RENAME",    0x3d, cmd_rename,          0x03, CL_NAME, CL_TO_NAME) \
  X(REPLACE,         "REPLACE",   0x3e, cmd_replace,         0x08, CL_SCOPE, CL_FOR, CL_WHILE, CL_REPLACE) \
  X(REPORT,          "REPORT",    0x3f, cmd_report,          0x00, CL_FORM_NAME, CL_SCOPE, CL_FOR, CL_WHILE, CL_REPORT_HEADING, CL_REPORT_OPTIONS, CL_REPORT_PLAIN, CL_REPORT_SUMMARY, CL_TO_PRINT, CL_SAMPLE) \
  X(RESTORE,         "RESTORE",   0x40, cmd_restore,         0x00, CL_RESTORE) \
  X(RESUME,          "RESUME",    0x41, cmd_resume,          0x00) \
  X(RETRY,           "RETRY",     0x58, cmd_retry,           0x00) \
  X(RETURN,          "RETURN",    0x42, cmd_return,          0x00, CL_RETURN) \
  X(RUN,             "RUN",       0x43, cmd_run,             0x01, CL_REST_TEXT) \
  X(SAVE,            "SAVE",      0x44, cmd_save,            0x01, CL_SAVE) \
  X(SCATTER,         "SCATTER",   0x5e, cmd_scatter,         0x01, CL_TO_REFERENCE, CL_FIELDS) \
  X(SEEK,            "SEEK",      0x45, cmd_seek,            0x01, CL_EXPRESSION, CL_NOTHING) \
  X(SELECT,          "SELECT",    0x46, cmd_select,          0x01, CL_SELECT) \
  X(SET,             "SET",       0x47, cmd_set,             0x00, CL_SET_OPTION) \
  X(SKIP,            "SKIP",      0x48, cmd_skip,            0x00, CL_EXPRESSION, CL_NOTHING) \
  X(SORT,            "SORT",      0x49, cmd_sort,            0x06, CL_FIELDS, CL_SORT_ON, CL_TO_NAME, CL_SCOPE, CL_FOR, CL_WHILE) \
  X(STORE,           "STORE",     0x4a, cmd_store,           0x03, CL_EXPRESSION, CL_TO_REFERENCES, CL_NOTHING) \
  X(SUM,             "SUM",       0x4b, cmd_sum,             0x00, CL_SCOPE, CL_FOR, CL_WHILE, CL_TO_REFERENCES, CL_EXPRESSION_LIST, CL_NOTHING) \
  X(SUSPEND,         "SUSPEND",   0x4c, cmd_suspend,         0x00) \
  X(TEXT,            "TEXT",      0x4d, cmd_text,            0x00, CL_TO_PRINT) \
  X(TOTAL,           "TOTAL",     0x4e, cmd_total,           0x03, CL_ON_FIELD, CL_TO_NAME, CL_SCOPE, CL_FOR, CL_WHILE, CL_FIELDS, CL_NOTHING) \
  X(TYPE,            "TYPE",      0x4f, cmd_type,            0x00, CL_REST_NAME) \
  X(UNLOCK,          "UNLOCK",    0x5a, cmd_unlock,          0x00, CL_UNLOCK) \
  X(UPDATE,          "UPDATE",    0x50, cmd_update,          0x07, CL_ON_FIELD, CL_UPDATE_FROM, CL_UPDATE_REPLACE, CL_UPDATE_RANDOM, CL_NOTHING) \
  X(USE,             "USE",       0x51, cmd_use,             0x00, CL_USE_NAME, CL_USE_ALIAS, CL_USE_INDEX, CL_EXCLUSIVE) \
  X(WAIT,            "WAIT",      0x52, cmd_wait,            0x00, CL_PROMPT_TO) \
  X(ZAP,             "ZAP",       0x53, cmd_zap,             0x00)

// Codes that no word compiles to: X(name, code, handler).
#define COMMAND_CODES(X) \
  X(MACRO_LINE,     0x01, cmd_macro_line)     /* a line to compile at run time */ \
  X(END_OF_PROGRAM, 0x55, cmd_end_of_program)
// clang-format on

enum CommandCode : uint8_t {
// Keeps only the name and the code of a row; the word, handler, required bits and clauses fall
// away, the last three through the "...", so rows with any number of clauses fit one macro. The
// row for DIR becomes CMD_DIR = 0x16, and its trailing comma lets the next row follow directly.
// The name is pasted behind CMD_, so it must be made of identifier characters, which is why the
// signs need spelled-out names. A code must fit in one byte: the enum's type is uint8_t, and the
// compiler writes the code as the first byte of a command's compiled line.
#define COMMAND_ENUM(name, word, code, ...) CMD_##name = code,
  // Values come from the rows, not from their position, so a row can be inserted without
  // renumbering the others: FLUSH is 0x5b although it stands between FIND (0x22) and GATHER
  // (0x5f). Rows may share a code, which makes their enumerators equal: DIR and DIRECTORY are both
  // 0x16, GO and GOTO 0x23, RUN_SIGN and RUN 0x43. That is how the compiler's single test against
  // CMD_NOTE also matches NOTE_SIGN (0x30). Two such names cannot both be case labels in one
  // switch, and a code reused by mistake raises no error in this enum.
  COMMAND_LIST(COMMAND_ENUM)
#undef COMMAND_ENUM
// clang-format off
#define COMMAND_CODE_ENUM(name, code, handler) CMD_##name = code,
  COMMAND_CODES(COMMAND_CODE_ENUM)
#undef COMMAND_CODE_ENUM
  // clang-format on
};
