// ? and ?? and value output: value texts by type and SET FIXED, memo
// wrapping, memo columns over continuation lines, and ?? with every channel
// off. Output is captured through the alternate file with the console off.
#include "screen/value_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp/code.h"
#include "services/dates.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/handlers.h"
#include "interp/references.h"
#include "base/set_words.h"
#include "interp/variables.h"
#include "platform/test_hooks.h"
#include "services/block_cache.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/memory.h"
#include "services/output.h"

namespace {

// Set by memo(), which has to run before a memo field is printed.
int memo_index = -1;
// Block numbers of fields 0 and 1. Blocks are 512 bytes, so the texts start at offsets 512 and
// 1024 of the file memo() writes.
uint32_t memo_blocks[2] = {1, 2};
uint8_t field_map[MAX_VARIABLE_NAMES];

// Area 1 alone has fields; other areas get a null map of size 0.
const uint8_t* maps(int area, int* size) {
  *size = area == 1 ? MAX_VARIABLE_NAMES : 0;
  return area == 1 ? field_map : nullptr;
}
int current() { return 1; }
// Fields 0 and 1 are memos, field 2 a number.
void load(ValueSlot& v, int area, int field) {
  // Same number and width as the "  42" that field_text gives for this field.
  if (field == 2) {
    val_set_number(v, 42, 4, 0);
    return;
  }
  // A memo slot carries no text, just where to find it: the field number in width and the area in
  // info.
  v.type = VT_MEMO;
  v.width = static_cast<int16_t>(field);
  v.info = static_cast<uint16_t>(area);
}
// Returns the type letter. A number is delivered as text in buffer; a memo leaves buffer alone and
// hands out its block and file instead.
char field_text(int, int field, char* buffer, uint32_t* block, int* file) {
  if (field == 2) {
    std::strcpy(buffer, "  42");
    return 'N';
  }
  *block = memo_blocks[field];
  *file = memo_index;
  return 'M';
}

// Drops carriage returns and end marks, so that expected texts can be written with a bare \n.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  std::string t = s.str();
  std::string out;
  for (char c : t)
    if (c != '\r' && c != '\x1A') out += c;
  return out;
}

class ValueOutputTest : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/varno_print_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    test_platform_reset();
    mem_reset();
    mem_init();
    file_table_reset();
    con_reset();
    out_reset();
    // With console and printer off, the alternate file opened below is the one channel that
    // receives output.
    set_console = false;
    set_printer = false;
    set_fixed = false;
    set_decimals = 2;
    set_memowidth = 10;
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    for (auto& e : name_table) e.first_slot = 0;
    name_reset();
    std::fill(std::begin(field_map), std::end(field_map), 0);
    // The map is indexed by name number and holds the field number plus one, 0 meaning no field:
    // NOTES is field 0, MORE 1 and QTY 2. Names are looked up after name_reset so that their
    // numbers belong to the fresh table.
    field_map[name_lookup("NOTES", 1)] = 1;
    field_map[name_lookup("MORE", 1)] = 2;
    field_map[name_lookup("QTY", 1)] = 3;
    field_hooks = {};
    field_hooks.name_map = maps;
    name_field_map_hook = maps;
    field_hooks.current_area = current;
    field_hooks.load = load;
    field_output_hooks = {field_text, nullptr};
    int alt = file_open(dos("OUT.TXT").c_str(), FILE_CREATE);
    ASSERT_GE(alt, 0);
    out_channels.alt_file = alt;
    out_channels.alt_position = 0;
    set_alternate = true;
  }
  void TearDown() override {
    field_hooks = {};
    name_field_map_hook = nullptr;
    field_output_hooks = {};
    out_reset();
    file_table_reset();
    mem_reset();
    // Step out of the directory before it is removed.
    ASSERT_EQ(chdir("/"), 0);
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  // Turns a host path into a DOS one: with dir "/tmp/d", "OUT.TXT" becomes "C:\tmp\d\OUT.TXT".
  std::string dos(const char* name) {
    std::string d = "C:" + dir + "/" + name;
    for (char& c : d)
      if (c == '/') c = '\\';
    return d;
  }
  // A memo file: block 1 holds first, block 2 second.
  void memo(const std::string& first, const std::string& second = "\x1A") {
    std::string bytes(512, '\0');
    bytes += first;
    bytes.resize(1024, '\0');
    bytes += second;
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before file_open.
    std::ofstream(dir + "/T.DBT", std::ios::binary) << bytes;
    memo_index = file_open(dos("T.DBT").c_str(), 0);
    ASSERT_GE(memo_index, 0);
  }
  std::string printed() {
    // Close first: slurp reads the file through the host and sees only what has been written out.
    out_alt_close();
    return slurp(dir + "/OUT.TXT");
  }
};

// The name's number follows its code with the low byte first: 300 would be 0x2C, 0x01.
std::vector<uint8_t> name_el(const char* name) {
  int n = name_lookup(name, 1);
  return {CODE_NAME, uint8_t(n), uint8_t(n >> 8)};
}
// "abc" becomes the begin code, CODE_TEXT, 3, the three letters and the end code. The length is
// one byte, so t may have at most 255 characters.
std::vector<uint8_t> text_expr(const std::string& t) {
  std::vector<uint8_t> v(t.begin(), t.end());
  v.insert(v.begin(), {CODE_EXPR_BEGIN, CODE_TEXT, uint8_t(t.size())});
  v.push_back(CODE_EXPR_END);
  return v;
}
// Puts a 7 between items, none before the first, and closes with CODE_LINE_END.
std::vector<uint8_t> list(std::initializer_list<std::vector<uint8_t>> items) {
  std::vector<uint8_t> out;
  bool first = true;
  for (auto& i : items) {
    if (!first) out.push_back(7);
    first = false;
    out.insert(out.end(), i.begin(), i.end());
  }
  out.push_back(CODE_LINE_END);
  return out;
}

ValueSlot number(double v, int w, int d) {
  ValueSlot s{};
  val_set_number(s, v, w, d);
  return s;
}

}  // namespace

TEST_F(ValueOutputTest, ValueTextsByTypeAndFixed) {
  // SET FIXED changes the decimals and keeps the room before the point: width 10 without decimals
  // prints 13 wide at 2 decimals, and width 10 with 2 decimals prints 7 wide at 0. A value that
  // rounds to zero loses its minus sign.
  struct Case {
    ValueSlot value;
    bool fixed;
    uint16_t decimals;
    const char* text;
  } cases[] = {
      {number(3.14159, 6, 2), false, 2, "  3.14"},      {number(-0.004, 6, 2), false, 2, "  0.00"},
      {number(123456789, 6, 0), false, 2, "123456789"},  // too wide prints in full
      {number(3, 10, 0), true, 2, "         3.00"},     {number(3.25, 10, 2), true, 0, "      3"},
      {number(2.5, 4, 1), true, 3, " 2.500"},
  };
  char buffer[PRINT_LINE_SIZE];
  for (auto& c : cases) {
    set_fixed = c.fixed;
    set_decimals = c.decimals;
    print_value_text(c.value, buffer);
    EXPECT_STREQ(buffer, c.text) << c.value.real;
  }
  ValueSlot i{};
  val_set_integer(i, -12345, 8);
  set_fixed = false;
  print_value_text(i, buffer);
  EXPECT_STREQ(buffer, "  -12345");
  set_fixed = true;
  set_decimals = 2;
  print_value_text(i, buffer);
  EXPECT_STREQ(buffer, "  -12345.00");
  ValueSlot l{};
  val_set_logical(l, true);
  print_value_text(l, buffer);
  EXPECT_STREQ(buffer, ".T.");
  EXPECT_EQ(print_value_width(l), 3);
  ValueSlot c{};
  // The length given is 3, so the rest of the literal is not part of the value.
  val_set_text(c, "abcdef", 3);
  print_value_text(c, buffer);
  EXPECT_STREQ(buffer, "abc");
  ValueSlot d{};
  d.type = VT_DATE;
  // A date of 0 is the empty date: the separators print and the digits stay blank, 8 wide without
  // the century.
  d.real = 0;
  set_date_format = 0;
  set_century = false;
  print_value_text(d, buffer);
  EXPECT_STREQ(buffer, "  /  /  ");
  EXPECT_EQ(print_value_width(d), 8);
}

TEST_F(ValueOutputTest, MemoLinesWrapAtWordsAndStopAtTheEndMark) {
  struct Case {
    const char* memo;
    int width;
    std::vector<std::string> lines;
  } cases[] = {
      {"aaa bbb cccc ddd\x1A", 10, {"aaa bbb ", "cccc ddd"}},
      {"abcdefgh\x1A", 5, {"abcde", "fgh"}},
      {"one\r\ntwo\r\n\x1A", 10, {"one", "two"}},
      {"aaaaaaaaaa bbb\x1A", 10, {"aaaaaaaaaa", "bbb"}},
      {"x\x1A", 0, {""}},
  };
  for (auto& c : cases) {
    memo(c.memo);
    set_memowidth = c.width;
    uint32_t pos = 512;
    char buffer[PRINT_LINE_SIZE];
    std::vector<std::string> got;
    // A result of 0 marks the last line, which is still collected. "one\r\ntwo\r\n" must therefore
    // report 0 along with "two", or an empty third line would appear. The bound of 10 keeps a
    // wrong result from looping forever.
    for (int k = 0; k < 10; ++k) {
      // Each line is read from the position summed up from the used counts: "aaa bbb " uses 8
      // bytes, so the next call starts at 520.
      file_seek(memo_index, pos);
      int used = print_memo_wrapped(memo_index, buffer);
      got.push_back(buffer);
      if (!used) break;
      pos += static_cast<uint32_t>(used);
    }
    EXPECT_EQ(got, c.lines) << c.memo;
    // The next case writes T.DBT anew and opens it again.
    file_close(memo_index);
  }
}

TEST_F(ValueOutputTest, MemoColumnsContinueUnderTheirColumn) {
  memo("aaa bbb cccc ddd\x1A", "one two three four five six\x1A");
  std::vector<uint8_t> code = list({text_expr("X:"), name_el("NOTES"), name_el("QTY")});
  // The result is the number of continuation lines: the memo needs two lines, so one follows the
  // first.
  EXPECT_EQ(print_expr_list(code.data(), 0, nullptr), 1);
  std::vector<uint8_t> two = list({name_el("NOTES"), name_el("MORE")});
  // The list leaves its last line open, so the next one needs a line feed first.
  out_char(10);
  // The 2 indents the continuation lines, not the first line. They go on until the longest memo
  // ends: MORE has three lines, so two follow.
  EXPECT_EQ(print_expr_list(two.data(), 2, nullptr), 2);
  EXPECT_EQ(printed(),
            "X: aaa bbb      42\n"  // memo padded to MEMOWIDTH, number right-aligned
            "   cccc ddd   \n"      // blanks for the others, nothing for the last
            "aaa bbb    one two \n"
            "  cccc ddd   three four\n"
            "             five six");
}

// The operands of a typed line, as the prompt runs them from the command area.
void run_from_command_area(const std::vector<uint8_t>& code, void (*handler)()) {
  std::memcpy(command_area, code.data(), code.size());
  code_set(command_area, command_area, command_area + code.size());
  handler();
}

TEST_F(ValueOutputTest, MemoFieldWrittenAloneAsAnExpressionIsAMemoColumn) {
  memo("aaa bbb cccc ddd\x1A");
  // The name stands between expression codes here, unlike the bare names above, and must still
  // wrap. As the last item it is not padded: "aaa bbb " stays 8 characters long.
  std::vector<uint8_t> expr{CODE_EXPR_BEGIN};
  for (uint8_t b : name_el("NOTES")) expr.push_back(b);
  expr.push_back(CODE_EXPR_END);
  std::vector<uint8_t> code = list({expr});
  EXPECT_EQ(print_expr_list(code.data(), 0, nullptr), 1);
  EXPECT_EQ(printed(), "aaa bbb \ncccc ddd");
}

TEST_F(ValueOutputTest, QuestionMarksPrintOnlyOnSwitchedOnChannels) {
  // A name without a variable would raise 129 if the list were evaluated.
  set_alternate = false;
  EXPECT_NO_THROW(run_from_command_area(list({name_el("NOBODY")}), cmd_double_question));
  set_alternate = true;
  std::vector<uint8_t> ok = list({text_expr("abc"), text_expr("de")});
  run_from_command_area(ok, cmd_question);
  run_from_command_area(ok, cmd_double_question);
  // cmd_question begins with a line feed and cmd_double_question does not, so the second "abc de"
  // follows directly on the first.
  EXPECT_EQ(printed(), "\nabc deabc de");
}
