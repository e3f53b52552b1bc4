// The clause codes of the command compiler: one row per clause, giving its
// code (what the command list's clause rows hold), its compiler routine, its
// shape and the keywords that open it (none: it is positional). The enum and
// the clause table are generated from it. Names: CL_<WHAT IT HOLDS>.
// A clause of a plain shape is compiled by clause_shaped from its row; a
// clause of shape SH_WHOLE has a routine of its own.
#pragma once
#include <cstdint>

// Describes the command compiler's clauses as one table, from which a user takes the columns it
// wants by passing a macro to CLAUSE_LIST. Here CLAUSE_ENUM takes the name and code to make the
// CL_ constants. Shape is the column that gives a clause's source layout, so a plain clause needs
// a row with clause_shaped, while an SH_WHOLE row names its own routine. An opening keyword does
// not identify a clause by itself: KW_FROM opens FROM_NAME, UPDATE_FROM and GATHER_FROM.
enum Shape : uint8_t {
  // Such a row can still list opening keywords, as COPY_FORMAT does with KW_SDF and KW_DELIMITED;
  // CREATE lists none and is positional.
  SH_WHOLE,      // a routine of its own compiles it
  // The row decides whether a keyword comes first: EXPRESSION lists none, while WHILE, FOR and
  // INDEX_ON each name one.
  SH_EXPR,       // [keyword] expression
  SH_EXPR_OPT,   // an optional positional expression
  // EXPRESSION_LIST has this shape and no keyword, so its position alone selects it.
  SH_EXPR_LIST,  // expressions /07
  // The keyword comes from the row, such as KW_TO for TO_REFERENCE or KW_FREEZE for BROWSE_FREEZE.
  SH_REF,        // keyword reference
  // The row can leave the keyword out: FIELDS opens with KW_FIELDS, but PUBLIC lists none, so its
  // references come first.
  SH_REF_LIST,   // keyword references /07
  // NAME and USE_NAME share this shape and have no keyword, so only their codes, 0x03 and 0x59,
  // tell them apart.
  SH_NAME,       // [keyword] name text
  // USE_INDEX opens with KW_INDEXES; the optional TO is part of the shape and does not appear
  // among the row's keywords.
  SH_NAME_LIST,  // keyword [TO] names /07
  // No operand follows. One word can serve two rows: KW_SAMPLE opens both SAMPLE, 0x27, and
  // LABEL_SAMPLE, 0x4b.
  SH_KEYWORD,    // the keyword alone
  // Unlike SH_KEYWORD, the rows for CLEAR and CLOSE name no word, because the table does not fix
  // which one is accepted.
  SH_ONE_WORD,   // one keyword of any kind (CLOSE, CLEAR)
  // It takes all that is left of the segment, so a clause placed after it would find no text
  // there.
  SH_REST,       // the rest of the segment as text
  // The NOTHING row still has a code of its own, 0x52, and so differs from CL_NONE, which ends the
  // clause row.
  SH_NOTHING,    // writes nothing
  // NEXT and RECORD are followed by a number, ALL and REST stand alone; the SCOPE row lists all
  // four as openers.
  SH_SCOPE,      // ALL, REST, NEXT n, RECORD n
};

// clang-format off
// X(name, code, routine, shape, opening keywords...)
#define CLAUSE_LIST(X) \
  X(EXPRESSION,      0x01, clause_shaped,      SH_EXPR)                                       \
  X(TO_REFERENCE,    0x02, clause_shaped,      SH_REF, KW_TO)                                 \
  X(NAME,            0x03, clause_shaped,      SH_NAME)                                       \
  X(TO_NAME,         0x04, clause_shaped,      SH_NAME, KW_TO)                                \
  X(EXPRESSION_LIST, 0x05, clause_shaped,      SH_EXPR_LIST)                                  \
  X(DO,              0x06, clause_do,          SH_WHOLE)                                      \
  X(AT,              0x08, clause_at,          SH_WHOLE)                                      \
  X(READ,            0x0d, clause_shaped,      SH_KEYWORD, KW_SAVE)                           \
  X(CLEAR,           0x0e, clause_shaped,      SH_ONE_WORD)                                   \
  X(SCOPE,           0x0f, clause_shaped,      SH_SCOPE, KW_ALL, KW_NEXT, KW_RECORD, KW_REST) \
  X(REPLACE,         0x10, clause_replace,     SH_WHOLE)                                      \
  X(WHILE,           0x11, clause_shaped,      SH_EXPR, KW_WHILE)                             \
  X(USE_ALIAS,       0x12, clause_shaped,      SH_NAME, KW_ALIAS)                             \
  X(USE_INDEX,       0x13, clause_shaped,      SH_NAME_LIST, KW_INDEXES)                      \
  X(SELECT,          0x14, clause_select,      SH_WHOLE)                                      \
  X(RETURN,          0x15, clause_return,      SH_WHOLE)                                      \
  X(GO,              0x16, clause_go,          SH_WHOLE)                                      \
  X(APPEND,          0x17, clause_append,      SH_WHOLE)                                      \
  X(FROM_NAME,       0x18, clause_shaped,      SH_NAME, KW_FROM)                              \
  X(FOR,             0x19, clause_shaped,      SH_EXPR, KW_FOR)                               \
  X(COPY_FORMAT,     0x1a, clause_copy_format, SH_WHOLE, KW_SDF, KW_DELIMITED)                \
  X(INDEX_ON,        0x1b, clause_shaped,      SH_EXPR, KW_ON)                                \
  X(PROMPT_TO,       0x1d, clause_prompt_to,   SH_WHOLE)                                      \
  X(REST_TEXT,       0x1e, clause_shaped,      SH_REST)                                       \
  X(CLOSE,           0x1f, clause_shaped,      SH_ONE_WORD)                                   \
  X(PRIVATE,         0x21, clause_private,     SH_WHOLE)                                      \
  X(FORM_NAME,       0x22, clause_shaped,      SH_NAME, KW_FORMAT)                            \
  X(REPORT_HEADING,  0x23, clause_shaped,      SH_EXPR, KW_HEADINGS)                          \
  X(REPORT_OPTIONS,  0x24, clause_shaped,      SH_KEYWORD, KW_NOEJECT)                        \
  X(REPORT_PLAIN,    0x25, clause_shaped,      SH_KEYWORD, KW_PLAIN)                          \
  X(TO_PRINT,        0x26, clause_to_print,    SH_WHOLE, KW_TO)                               \
  X(SAMPLE,          0x27, clause_shaped,      SH_KEYWORD, KW_SAMPLE)                         \
  X(TO_REFERENCES,   0x28, clause_shaped,      SH_REF_LIST, KW_TO)                            \
  X(DECLARE_LIST,    0x29, clause_declare_list, SH_WHOLE)                                     \
  X(FIELDS,          0x2a, clause_shaped,      SH_REF_LIST, KW_FIELDS)                        \
  X(MODIFY,          0x2b, clause_modify,      SH_WHOLE)                                      \
  X(SET_OPTION,      0x2c, set_compile_option, SH_WHOLE)                                      \
  X(COPY_FILES,      0x2d, clause_shaped,      SH_NAME, KW_FILES)                             \
  X(STRUCTURE,       0x2e, clause_shaped,      SH_KEYWORD, KW_STRUCTURE)                      \
  X(EXTENDED,        0x2f, clause_shaped,      SH_KEYWORD, KW_EXTENDED)                       \
  X(CREATE,          0x30, clause_create,      SH_WHOLE)                                      \
  X(SORT_ON,         0x36, clause_sort_on,     SH_WHOLE, KW_ON)                               \
  X(TYPE,            0x37, clause_shaped,      SH_KEYWORD, KW_TYPEAHEAD)                      \
  X(BROWSE_FREEZE,   0x38, clause_shaped,      SH_REF, KW_FREEZE)                             \
  X(BROWSE_NOFOLLOW, 0x39, clause_shaped,      SH_KEYWORD, KW_NOFOLLOW)                       \
  X(BROWSE_NOMENU,   0x3a, clause_shaped,      SH_KEYWORD, KW_NOMENU)                         \
  X(BROWSE_NOAPPEND, 0x3b, clause_shaped,      SH_KEYWORD, KW_NOAPPEND)                       \
  X(BROWSE_WIDTH,    0x3c, clause_shaped,      SH_EXPR, KW_WIDTH)                             \
  X(BROWSE_LOCK,     0x3d, clause_shaped,      SH_EXPR, KW_LOCK)                              \
  X(CALL_WITH,       0x3e, clause_call_with,   SH_WHOLE, KW_WITH)                             \
  X(DISPLAY,         0x40, clause_display,     SH_WHOLE)                                      \
  X(DELETE,          0x43, clause_delete,      SH_WHOLE)                                      \
  X(IMPORT_TYPE,     0x44, clause_shaped,      SH_KEYWORD, KW_PFS)                            \
  X(UNIQUE,          0x45, clause_shaped,      SH_KEYWORD, KW_UNIQUE)                         \
  X(INPUT,           0x46, clause_input,       SH_WHOLE)                                      \
  X(BLANK,           0x47, clause_shaped,      SH_KEYWORD, KW_BLANK)                          \
  X(BEFORE,          0x48, clause_shaped,      SH_KEYWORD, KW_BEFORE)                         \
  X(JOIN_WITH,       0x49, clause_shaped,      SH_NAME, KW_WITH)                              \
  X(LABEL_FORM,      0x4a, clause_shaped,      SH_NAME, KW_FORMAT)                            \
  X(LABEL_SAMPLE,    0x4b, clause_shaped,      SH_KEYWORD, KW_SAMPLE)                         \
  X(ON,              0x4c, clause_on,          SH_WHOLE)                                      \
  X(RELEASE,         0x4d, clause_release,     SH_WHOLE)                                      \
  X(UPDATE_FROM,     0x4e, clause_shaped,      SH_NAME, KW_FROM)                              \
  X(UPDATE_REPLACE,  0x4f, clause_update_replace, SH_WHOLE, KW_REPLACE)                        \
  X(UPDATE_RANDOM,   0x50, clause_shaped,      SH_KEYWORD, KW_RANDOM)                         \
  X(REST_NAME,       0x51, clause_shaped,      SH_REST)                                       \
  X(NOTHING,         0x52, clause_shaped,      SH_NOTHING)                                    \
  X(REPORT_SUMMARY,  0x54, clause_shaped,      SH_KEYWORD, KW_SUMMARY)                        \
  X(ITEMS,           0x55, clause_items,       SH_WHOLE)                                      \
  X(ON_FIELD,        0x56, clause_shaped,      SH_REF, KW_ON)                                 \
  X(EXCLUSIVE,       0x57, clause_shaped,      SH_KEYWORD, KW_EXCLUSIVE)                      \
  X(UNLOCK,          0x58, clause_shaped,      SH_KEYWORD, KW_ALL)                            \
  X(USE_NAME,        0x59, clause_shaped,      SH_NAME)                                       \
  X(PUBLIC,          0x5b, clause_shaped,      SH_REF_LIST)                                   \
  X(BROWSE_NOMODIFY, 0x5c, clause_shaped,      SH_KEYWORD, KW_NOMODIFY)                       \
  X(SAVE,            0x5e, clause_save,        SH_WHOLE)                                      \
  X(RESTORE,         0x5f, clause_restore,     SH_WHOLE)                                      \
  X(GATHER_FROM,     0x60, clause_shaped,      SH_REF, KW_FROM)

// clang-format on

enum ClauseCode : uint8_t {
  // No table row may use code 0, or a clause row holding it would end at that point; the table
  // starts at 0x01.
  CL_NONE = 0,  // ends a clause row
// Keeps the first two columns and drops the others, so the WHILE row becomes CL_WHILE = 0x11. The
// dots accept any number of keywords, including none. Pasting with ## takes the name as written,
// so a macro that happens to be called DELETE does not change it.
#define CLAUSE_ENUM(name, code, routine, shape, ...) CL_##name = code,
  // Each value is explicit, so moving rows changes no code, and gaps such as 0x07 and 0x1c mean a
  // code is not a row index. Two rows with the same name fail to compile, but two with the same
  // code do not, so check a new code against the table.
  CLAUSE_LIST(CLAUSE_ENUM)
#undef CLAUSE_ENUM
};
