// The vocabulary tables and their lookups.
#include "interp/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "interp/error.h"
#include "interp/handlers.h"

namespace {

TEST(Tables, NameTablesAreSortedByByteValue) {
  // Strictly ascending, so a command name cannot appear twice; the keyword table below allows
  // equal neighbours.
  for (size_t i = 1; i < command_table.size(); ++i)
    EXPECT_LT(std::strcmp(command_table[i - 1].name, command_table[i].name), 0) << i;
  for (size_t i = 1; i < keyword_table.size(); ++i)
    EXPECT_LE(std::strcmp(keyword_table[i - 1].name, keyword_table[i].name), 0) << i;
  // Codes are counted apart from rows because words may share one, as * and NOTE share 0x30.
  // Adding or dropping a command code means changing the 93.
  std::set<int> codes;
  for (const auto& e : command_table) codes.insert(e.code);
  EXPECT_EQ(codes.size(), 93u);
}

// No four-letter beginning is shared by rows of different codes, so an
// abbreviation always has one meaning.
TEST(Tables, AbbreviationsAreUnambiguous) {
  // A generic lambda, since it needs no more than a name and a code from either row type. Every
  // row also meets itself, which passes trivially.
  auto check = [](const auto& table) {
    for (const auto& a : table)
      for (const auto& b : table)
        if (std::strlen(a.name) >= 4 && std::strlen(b.name) >= 4 && std::strncmp(a.name, b.name, 4) == 0) {
          EXPECT_EQ(a.code, b.code) << a.name << " " << b.name;
        }
  };
  check(command_table);
  check(keyword_table);
}

// A result of 0 means no match. DIS is too short to abbreviate DISPLAY, and DISPLAYX fails because
// letters beyond the full word count too. The empty word is a real entry: its code 0x54 is the one
// dispatched to cmd_assign.
TEST(Tables, FindCommand) {
  struct Case {
    const char* word;
    int code;
  } cases[] = {{"DISP", 0x17}, {"DISPL", 0x17}, {"DISPLAY", 0x17}, {"DIS", 0},
               {"DIR", 0x16},  {"DIRE", 0x16},  {"DISPLAYX", 0},   {"GOTO", 0x23},
               {"", 0x54},     {"QUIT", 0x38},  {"ZAP", 0x53},     {"ZA", 0},
               {"*", 0x30},    {"?", 0x02},     {"??", 0x03},      {"NOTE", 0x30}};
  for (const Case& c : cases)
    EXPECT_EQ(name_find_command(c.word, nullptr, nullptr, nullptr), c.code) << c.word;

  // The 9 is a marker: reserved must come back as 0, which shows that the lookup wrote it.
  uint8_t required = 0, reserved = 9;
  const uint8_t* clauses = nullptr;
  EXPECT_EQ(name_find_command("RENA", &required, &reserved, &clauses), 0x3d);
  EXPECT_EQ(required, 0x03);
  EXPECT_EQ(reserved, 0);
  // A clause list ends with a zero byte, which lets it be read as a C string here.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(clauses)), "\x03\x04");
  EXPECT_EQ(name_find_command("COPY", &required, nullptr, &clauses), 0x11);
  EXPECT_EQ(required, 0x02);
  // The closing 0 is part of the comparison, so a longer list that merely begins with these
  // clauses fails.
  const uint8_t copy[] = {0x2d, 0x04, 0x2e, 0x2f, 0x2a, 0x37, 0x1a, 0x0f, 0x19, 0x11, 0};
  EXPECT_EQ(std::memcmp(clauses, copy, sizeof copy), 0);
  EXPECT_EQ(name_find_command("EXPORT", &required, nullptr, nullptr), 0x56);
  EXPECT_EQ(required, 0x07);
}

TEST(Tables, FindWord) {
  struct Case {
    const char* word;
    int code;
    int argc_kind;
  } cases[] = {
      {"MEMO", 77, 0x0600}, {"REPL", 92, 0x1502}, {"DELI", 47, 0x0600}, {"TYPE", 111, 0x1701},
      {"->", 244, 0x0800},  {".Y.", 199, 0x0800}, {"FILE", 60, 0x1501}, {"SUBSTR", 105, 0x0102},
      {"IIF", 153, 0x1103}, {"BUCKET", 255, 0},   {"NOSUCHWORD", 0, 0}, {"TO", 108, 0x0400},
  };
  for (const Case& c : cases) {
    // Starting from 0xFFFF proves that the lookup stores a value even for an unknown word. A
    // stored 0 does not by itself mean unknown, since BUCKET is found with code 255 and also gives
    // 0.
    uint16_t argc_kind = 0xFFFF;
    EXPECT_EQ(name_find_word(c.word, &argc_kind), c.code & 0xFF) << c.word;
    EXPECT_EQ(argc_kind, c.argc_kind) << c.word;
  }
}

// Where rows share a code, the byte order of the table settles which text comes back: * stands
// before NOTE for 0x30, and GO before GOTO for 0x23. A code without a text gives a placeholder,
// written as two adjacent literals so that no trigraph can form in it.
TEST(Tables, ReverseLookupsTakeTheFirstRow) {
  char buffer[32];
  struct Cmd {
    int code;
    const char* text;
    // clang-format off
  } cmds[] = {{0x30, "*"}, {0x43, "!"}, {0x16, "DIR"}, {0x23, "GO"},
              {0x54, ""},  {0x01, "<?" "?>"}, {0x55, "<?" "?>"}};
  // clang-format on
  for (const Cmd& c : cmds) EXPECT_STREQ(name_command_text(c.code, buffer), c.text) << c.code;
  // The way back covers fewer codes than the way in: 244 and 255 are found from -> and BUCKET, yet
  // both give the placeholder here.
  struct Word {
    int code;
    const char* text;
    // clang-format off
  } words[] = {{10, "!"},         {15, "#"},      {5, "**"},       {199, ".T."},
               {200, ".F."},      {47, "DELIMITED"}, {77, "MEMORY"}, {92, "REPLACE"},
               {208, "$ "},       {209, "$ "},    {118, "<?" "?>"}, {244, "<?" "?>"},
               {255, "<?" "?>"}};
  // clang-format on
  for (const Word& w : words) {
    uint16_t argc_kind = 1;
    EXPECT_STREQ(name_word_text(w.code, buffer, &argc_kind), w.text) << w.code;
  }
}

// Codes 0x01 and 0x55 have handlers although the reverse lookup has no text for them, so a missing
// name does not mean a missing command.
TEST(Tables, DispatchAndOpcodeEntries) {
  EXPECT_EQ(dispatch_table[0x00], exec_bad_opcode);
  EXPECT_EQ(dispatch_table[0x60], exec_bad_opcode);
  EXPECT_EQ(dispatch_table[0x61], exec_bad_opcode);
  EXPECT_EQ(dispatch_table[0x01], cmd_macro_line);
  EXPECT_EQ(dispatch_table[0x54], cmd_assign);
  EXPECT_EQ(dispatch_table[0x55], cmd_end_of_program);
  EXPECT_EQ(dispatch_table[0x38], cmd_quit);
  EXPECT_EQ(dispatch_handler(0xFB), exec_bad_opcode);
  EXPECT_EQ(opcode_table[119], op_negate);
  EXPECT_EQ(opcode_table[120], op_begin_arguments);
  EXPECT_EQ(opcode_table[172], func_trim);
  EXPECT_EQ(opcode_table[202], func_lock);
  EXPECT_EQ(opcode_table[21], op_invalid);
  EXPECT_EQ(opcode_table[238], op_invalid);
  // The total catches an opcode gained or lost anywhere in the table, beyond the few entries named
  // above; a deliberate change must update the 106.
  int valid = 0;
  for (auto h : opcode_table) valid += h != op_invalid;
  EXPECT_EQ(valid, 106);
  EXPECT_EQ(clause_table[0x2c].routine, set_compile_option);
  EXPECT_EQ(clause_table[0x00].routine, nullptr);
  EXPECT_EQ(clause_table[0x61].routine, nullptr);
}

// Each row's code reaches the handler the row names, also where two words
// share a code; a command not built yet answers "not available".
TEST(Tables, EveryCommandRowReachesItsHandler) {
// Expands to one check per row of COMMAND_LIST. The variadic tail swallows the columns that are
// not needed, and the macro supplies its own semicolon because the list is pasted in as
// statements.
#define CHECK_ROW(name, word, code, handler, ...) EXPECT_EQ(dispatch_handler(code), handler) << word;
  COMMAND_LIST(CHECK_ROW)
#undef CHECK_ROW
#define CALL_UNBUILT(name, word, code, handler, ...) \
  if (handler == cmd_unavailable) {                  \
    try {                                            \
      dispatch_handler(code)();                      \
      ADD_FAILURE() << word << " ran";               \
    } catch (const ErrorRaised& e) {                 \
      EXPECT_EQ(e.number, ERR_UNAVAILABLE) << word;  \
    }                                                \
  }
  COMMAND_LIST(CALL_UNBUILT)
#undef CALL_UNBUILT
}

// A clause of a plain shape is compiled from its row; one compiled by a
// routine of its own says so, or the compiler would refuse it.
TEST(Tables, ClauseRowsMatchTheirRoutines) {
// The last check compares two truth values, so it fails in both directions: for a shaped clause
// marked SH_WHOLE, and for a clause with its own routine that lacks that mark.
#define CHECK_CLAUSE(name, code, fn, sh, ...)         \
  EXPECT_EQ(clause_table[code].routine, fn) << #name; \
  EXPECT_EQ(clause_table[code].shape, sh) << #name;   \
  EXPECT_EQ(fn == clause_shaped, sh != SH_WHOLE) << #name;
  CLAUSE_LIST(CHECK_CLAUSE)
#undef CHECK_CLAUSE
}

}  // namespace
