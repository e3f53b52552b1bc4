// The command language vocabulary: the command, keyword, dispatch, clause
// and opcode tables, generated from the lists, and the five lookups over
// them.
// Both name tables are sorted by byte value; lookups are binary searches
// that accept any four-or-more-letter beginning of a name.
#include "interp/tables.h"

#include <cstring>

#include "interp/error.h"
#include "interp/handlers.h"
#include "engine/area_commands.h"

// clang-format off
uint8_t command_clauses[COMMAND_CLAUSES + 1];

// COMMAND_LIST also feeds dispatch_table, where the handler left out of this row is used, so one
// list entry serves both. The list must stay in byte order of the words or binary_search will miss
// names. Clause places not given are zero, which is what ends the clause list.
const std::array<CommandEntry, COMMAND_COUNT> command_table = {{
#define COMMAND_ROW(name, word, code, handler, required, ...) {word, code, {__VA_ARGS__}, required, 0},
    COMMAND_LIST(COMMAND_ROW)
#undef COMMAND_ROW
}};

// KEYWORD_LIST has to be in byte order as well. Where rows share a code, name_word_text returns
// the first of them.
const std::array<KeywordEntry, KEYWORD_COUNT> keyword_table = {{
#define KEYWORD_ROW(name, word, code, argc, kind) {word, code, argc, kind},
    KEYWORD_LIST(KEYWORD_ROW)
#undef KEYWORD_ROW
}};
// clang-format on

void cmd_unavailable() { err_raise(ERR_UNAVAILABLE); }

const std::array<Handler, DISPATCH_COUNT> dispatch_table = [] {
  std::array<Handler, DISPATCH_COUNT> t{};
  // Each slot gets a handler before the lists fill in theirs, so a code without a command reaches
  // exec_bad_opcode and not a null pointer.
  for (auto& h : t) h = exec_bad_opcode;
#define COMMAND_DISPATCH(name, word, code, handler, ...) t[code] = handler;
// COMMAND_CODES adds handlers for codes without a command word. It is expanded second, so its
// entry would win if a code stood in both lists.
#define CODE_DISPATCH(name, code, handler) t[code] = handler;
  COMMAND_LIST(COMMAND_DISPATCH)
  COMMAND_CODES(CODE_DISPATCH)
#undef COMMAND_DISPATCH
#undef CODE_DISPATCH
  return t;
}();

constexpr std::array<ClauseEntry, CLAUSE_TABLE_COUNT> clause_table = [] {
  std::array<ClauseEntry, CLAUSE_TABLE_COUNT> t{};
  // A clause code absent from CLAUSE_LIST keeps a null routine, so test the routine before calling
  // it.
  for (auto& c : t) c = {nullptr, SH_WHOLE, {}};
#define CLAUSE_ROW(name, code, routine, shape, ...) t[code] = {routine, shape, {__VA_ARGS__}};
  CLAUSE_LIST(CLAUSE_ROW)
#undef CLAUSE_ROW
  return t;
}();

const std::array<Handler, OPCODE_COUNT> opcode_table = [] {
  std::array<Handler, OPCODE_COUNT> t{};
  // Opcodes not assigned below run op_invalid; a new function needs its line here besides its
  // keyword row.
  for (auto& h : t) h = op_invalid;
  t[KW_CONTAINS] = op_contains;
  // Parentheses, and the comma below, do nothing when run; without these entries they would end in
  // op_invalid.
  t[KW_OPEN_PAREN] = op_nop;
  t[KW_CLOSE_PAREN] = op_nop;
  t[KW_MULTIPLY] = op_multiply;
  t[KW_POWER] = op_power;
  t[KW_PLUS] = op_add;
  t[KW_COMMA] = op_nop;
  t[KW_MINUS] = op_subtract;
  t[KW_AND] = op_and;
  t[KW_NOT] = op_not;
  t[KW_OR] = op_or;
  t[KW_DIVIDE] = op_divide;
  // Six comparisons share one handler, which therefore has to tell them apart by the opcode
  // itself. KW_EXACT_EQUAL has its own handler.
  t[KW_LESS] = op_compare;
  t[KW_LESS_EQUAL] = op_compare;
  t[KW_NOT_EQUAL] = op_compare;
  t[KW_EQUAL] = op_compare;
  t[KW_GREATER] = op_compare;
  t[KW_GREATER_EQUAL] = op_compare;
  t[KW_ASC] = func_asc;
  t[KW_AT] = func_at;
  t[KW_BOF] = func_bof;
  t[KW_CDOW] = func_cdow;
  t[KW_CHR] = func_chr;
  t[KW_CMONTH] = func_cmonth;
  t[KW_COL] = func_col;
  t[KW_CTOD] = func_ctod;
  t[KW_DATE] = func_date;
  t[KW_DAY] = func_day;
  t[KW_DELETED] = func_deleted;
  t[KW_DOW] = func_dow;
  t[KW_DTOC] = func_dtoc;
  t[KW_EOF] = func_eof;
  t[KW_EXP] = func_exp;
  // FIELD, FILE and TYPE are beginnings of FIELDS, FILES and TYPEAHEAD, which name_compare_abbrev
  // accepts as the same word. That is why these functions sit at the codes of the longer keywords.
  t[KW_FIELDS] = func_field;
  t[KW_FILES] = func_file;
  t[KW_INT] = func_int;
  t[KW_LEN] = func_len;
  t[KW_EXACT_EQUAL] = op_exact_equal;
  t[KW_LOG] = func_log;
  t[KW_LOWER] = func_lower;
  t[KW_MONTH] = func_month;
  t[KW_PCOL] = func_pcol;
  t[KW_PROW] = func_prow;
  t[KW_RECNO] = func_recno;
  t[KW_REPLICATE] = func_replicate;
  t[KW_ROUND] = func_round;
  t[KW_ROW] = func_row;
  t[KW_SPACE] = func_space;
  t[KW_SQRT] = func_sqrt;
  t[KW_STR] = func_str;
  t[KW_SUBSTR] = func_substr;
  t[KW_TIME] = func_time;
  t[KW_TRIM] = func_trim;
  t[KW_TYPEAHEAD] = func_type;
  t[KW_UPPER] = func_upper;
  t[KW_VAL] = func_val;
  t[KW_YEAR] = func_year;
  t[KW_NOP] = op_nop;
  t[KW_NEGATE] = op_negate;
  t[KW_ARGS] = op_begin_arguments;
  t[KW_ALIAS] = func_alias;
  t[KW_ABS] = func_abs;
  t[KW_DBF] = func_dbf;
  t[KW_DISKSPACE] = func_diskspace;
  t[KW_ERROR] = func_error;
  t[KW_FKLABEL] = func_fklabel;
  t[KW_FKMAX] = func_fkmax;
  t[KW_FOUND] = func_found;
  t[KW_GETENV] = func_getenv;
  t[KW_IIF] = func_iif;
  t[KW_INKEY] = func_inkey;
  t[KW_ISALPHA] = func_isalpha;
  t[KW_ISCOLOR] = func_iscolor;
  t[KW_ISLOWER] = func_islower;
  t[KW_ISUPPER] = func_isupper;
  t[KW_LEFT] = func_left;
  t[KW_LTRIM] = func_ltrim;
  t[KW_LUPDATE] = func_lupdate;
  t[KW_MAX] = func_max;
  t[KW_MESSAGE] = func_message;
  t[KW_MIN] = func_min;
  t[KW_MOD] = func_mod;
  t[KW_NDX] = func_ndx;
  t[KW_OS] = func_os;
  t[KW_READKEY] = func_readkey;
  t[KW_RECCOUNT] = func_reccount;
  t[KW_RECSIZE] = func_recsize;
  t[KW_RIGHT] = func_right;
  // RTRIM and TRIM are two codes for one handler, as are LOCK and RLOCK.
  t[KW_RTRIM] = func_trim;
  t[KW_STUFF] = func_stuff;
  t[KW_TRANSFORM] = func_transform;
  t[KW_VERSION] = func_version;
  t[KW_LOCK] = func_lock;
  t[KW_TRUE] = op_true;
  t[KW_FALSE] = op_false;
  t[KW_RLOCK] = func_lock;
  t[KW_ACCESS] = func_access;
  t[KW_FLOCK] = func_flock;
  t[KW_DOLLAR_ROW] = func_dollar_row;
  t[KW_DOLLAR_COL] = func_dollar_col;
  t[KW_SYS] = func_sys;
  t[KW_FCOUNT] = func_fcount;
  t[KW_SELECT] = func_select;
  t[KW_UPDATED] = func_updated;
  t[KW_DIFFERENCE] = func_difference;
  t[KW_SOUNDEX] = func_soundex;
  return t;
}();
// clang-format on

int name_compare_abbrev(const char* word, const char* name) {
  // The arguments are not interchangeable: word may be shortened, name is the full table entry.
  // REPL against REPLACE runs out after 4 equal letters and gives 0; REP runs out after 3 and
  // gives -1. Names shorter than four letters must be given whole.
  int matched = 0;
  for (;; ++matched) {
    // Compared as unsigned, bytes above 127 sort behind the Latin letters, in line with the byte
    // order of the tables.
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

// Returns the row number, or -1 when nothing fits. If a beginning fits several rows, the one the
// halving meets first wins, which need not be the first in the table; adding a row moves the
// probes and can change which it is.
template <typename Table> int binary_search(const Table& table, const char* word) {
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

// The buffer must hold the longest table name and its zero byte, as no size is passed.
const char* copy_out(char* buffer, const char* text) {
  std::strcpy(buffer, text);
  return buffer;
}

}  // namespace

// Returns the command's code, or 0 when the word is unknown; in that case the out parameters and
// command_clauses keep their old contents. The clause list handed out is the shared
// command_clauses, which the next successful lookup overwrites.
int name_find_command(const char* word, uint8_t* required, uint8_t* reserved, const uint8_t** clauses) {
  int row = binary_search(command_table, word);
  if (row < 0) return 0;
  const CommandEntry& e = command_table[row];
  int n = 0;
  while (n < COMMAND_CLAUSES && e.clauses[n] != 0) {
    command_clauses[n] = e.clauses[n];
    ++n;
  }
  // The array has one place more than COMMAND_CLAUSES, so the closing zero fits even when a
  // command uses every clause.
  command_clauses[n] = 0;
  if (required) *required = e.required;
  if (reserved) *reserved = uint8_t(e.reserved);
  if (clauses) *clauses = command_clauses;
  return e.code;
}

// The table is ordered by word and not by code, so this scans it row by row. An unknown code gives
// a placeholder, whose literal is written in two halves because its last three characters would
// otherwise form a trigraph.
const char* name_command_text(int code, char* buffer) {
  for (const CommandEntry& e : command_table)
    if (e.code == code) return copy_out(buffer, e.name);
  // clang-format off
  return copy_out(buffer, "<?" "?>");
  // clang-format on
}

int name_find_word(const char* word, uint16_t* argc_kind) {
  int row = binary_search(keyword_table, word);
  if (row < 0) {
    if (argc_kind) *argc_kind = 0;
    return 0;
  }
  const KeywordEntry& e = keyword_table[row];
  // The argument count goes into the low byte and the kind into the high byte: count 2 with kind 1
  // gives 258. config_set in startup.cpp reads the kind back with a shift by 8.
  if (argc_kind) *argc_kind = uint16_t(e.argc | (e.kind << 8));
  // Only the low byte of the code is returned, while name_word_text compares the whole code.
  return e.code & 0xFF;
}

const char* name_word_text(int code, char* buffer, uint16_t* argc_kind) {
  // Codes from 0xEF up are not looked up and get the placeholder. The configuration words that
  // config_set handles, 245 to 255, lie in this range.
  if (code < 0xEF) {
    for (const KeywordEntry& e : keyword_table) {
      if (e.code == code) {
        if (argc_kind) *argc_kind = uint16_t(e.argc | (e.kind << 8));
        return copy_out(buffer, e.name);
      }
    }
  }
  if (argc_kind) *argc_kind = 0;
  // clang-format off
  return copy_out(buffer, "<?" "?>");
  // clang-format on
}
