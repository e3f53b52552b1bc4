// The command language vocabulary: the command, keyword, dispatch,
// clause and opcode tables (generated from the lists of command_list.h,
// keyword_list.h and clause_list.h), and the lookups that find words by
// name (with four-letter abbreviations) and turn codes back into words.
#pragma once
#include <array>
#include <cstdint>

#include "interp/clause_list.h"
#include "interp/command_list.h"
#include "interp/keyword_list.h"

struct LexState;

using Handler = void (*)();
using ClauseRoutine = int (*)(LexState& lex, uint8_t* out, int room);

inline constexpr int DISPATCH_COUNT = 98;       // command codes 0x00..0x61
inline constexpr int CLAUSE_TABLE_COUNT = 100;  // clause codes 0x01..0x60 used
inline constexpr int OPCODE_COUNT = 239;        // keyword codes 0..238
inline constexpr int COMMAND_CLAUSES = 10;

#define TABLES_COUNT_ROW(...) +1
inline constexpr int COMMAND_COUNT = 0 COMMAND_LIST(TABLES_COUNT_ROW);
inline constexpr int KEYWORD_COUNT = 0 KEYWORD_LIST(TABLES_COUNT_ROW);
#undef TABLES_COUNT_ROW

// Keyword kinds (bits of KeywordEntry::kind).
enum : uint8_t {
  KIND_FUNCTION = 0x01,
  KIND_SET_OPTION = 0x02,
  KIND_CLAUSE = 0x04,
  KIND_OPERATOR = 0x08,
  KIND_EXACT_ARGC = 0x10,
};

struct CommandEntry {
  const char* name;
  uint8_t code;
  uint8_t clauses[COMMAND_CLAUSES];
  uint8_t required;  // bit i: the clause in position i + 1 must be present
  uint16_t reserved;
};

struct KeywordEntry {
  const char* name;
  uint16_t code;
  uint8_t argc;
  uint8_t kind;
};

// A clause: the routine that compiles it, its shape, and the keywords that
// open it (none: it is positional). Codes without a clause have no routine.
struct ClauseEntry {
  ClauseRoutine routine;
  Shape shape;
  uint8_t introducers[4];
};

extern const std::array<CommandEntry, COMMAND_COUNT> command_table;
extern const std::array<KeywordEntry, KEYWORD_COUNT> keyword_table;
extern const std::array<Handler, DISPATCH_COUNT> dispatch_table;
extern const std::array<ClauseEntry, CLAUSE_TABLE_COUNT> clause_table;
extern const std::array<Handler, OPCODE_COUNT> opcode_table;

// The clause codes of the last command found, ended by 0.
extern uint8_t command_clauses[COMMAND_CLAUSES + 1];

// 0 equal (also when word is a 4+ letter beginning of name), -1 word sorts
// before name, 1 after.
int name_compare_abbrev(const char* word, const char* name);
// Command code, or 0 when the word is no command. The empty word finds the
// assignment row (0x54).
int name_find_command(const char* word, uint8_t* required, uint8_t* reserved, const uint8_t** clauses);
// Command word of the first row with that code, or "<??>".
const char* name_command_text(int code, char* buffer);
// Keyword code (low byte), 0 when not found; argc_kind gets argc | kind << 8.
int name_find_word(const char* word, uint16_t* argc_kind);
// Word of the first row with that code, or "<??>" (argc_kind 0) for codes of
// 0xEF and above or codes no row has.
const char* name_word_text(int code, char* buffer, uint16_t* argc_kind);

// The dispatch of a command code, bound-checked: codes past the table act as
// "no command" (error 0).
void exec_bad_opcode();
inline Handler dispatch_handler(unsigned code) {
  return code < dispatch_table.size() ? dispatch_table[code] : exec_bad_opcode;
}
