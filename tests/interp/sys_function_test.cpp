// SYS(): every number it answers under a fixed clock and machine name, its
// argument errors, and the national folding's bytes and sort order.
#include "interp/sys_function.h"

#include <algorithm>
#include <cctype>

#include "interp/set_command.h"
#include "base/set_words.h"
#include "services/memory.h"
#include "tests/engine/engine_fixture.h"
#include "tests/interp/func_eval.h"

namespace {

// SYS() reads the machine name from the environment and the time from the clock, so both are
// pinned here. The name is given in lower case while SYS(0) is expected to answer WS1 in capitals.
class SysTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setenv("VARNO_MACHINE_NAME", "ws1", 1);
    test_set_clock("1989-03-05 10:20:30");
  }
  // The variable belongs to the whole process, so without this it would stay set for tests that
  // run later in the same binary.
  void TearDown() override {
    unsetenv("VARNO_MACHINE_NAME");
    EngineTest::TearDown();
  }
  // The length comes from the info field, not from a terminator, so trailing blanks and control
  // bytes of a result reach the comparison. A wrong type is only recorded as a failure and the
  // caller goes on.
  static std::string text(const std::string& expr) {
    Outcome o = evaluate(expr);
    EXPECT_EQ(o.type, 'C') << expr << " gave " << o.shown;
    return std::string(o.value.text, o.value.info);
  }
};

std::string hex(const std::string& s) {
  std::string out;
  char b[4];
  // The loop variable is unsigned on purpose: a negative char such as 0xE1 would be widened to
  // FFFFFFE1 and no longer fit the two digits, blank and terminator that b holds.
  for (unsigned char c : s) std::snprintf(b, sizeof b, "%02X ", c), out += b;
  return out;
}

}  // namespace

TEST_F(SysTest, EveryNumberAnswers) {
  // SYS(2) counts seconds since midnight: 10 * 3600 + 20 * 60 + 30 = 37230. In SYS(15) each byte
  // of the third argument is a position, counted from 1, in the second: CHR(2) + "q" + CHR(1) over
  // "xyz" gives y, q, x. A byte beyond the length stays as it is, as CHR(3) does over "ab".
  struct Row {
    const char* expr;
    std::string want;
  } rows[] = {
      {"SYS(0)", "WS1            # 257"},
      {"SYS(-5)", "WS1            # 257"},
      {"SYS(1)", "2447591"},
      {"SYS(2)", "37230"},
      {"SYS(4)", ""},
      {"SYS(5)", ""},
      {"SYS(6)", "PRN:"},
      {"SYS(7)", ""},
      {"SYS(7, 3)", ""},
      {"SYS(8)", ""},
      {"SYS(10, 2447591)", "03/05/89"},
      {"SYS(10, 0)", "  /  /  "},
      {"SYS(11, \"03/05/89\")", "2447591"},
      {"SYS(11, CTOD(\"03/05/89\"))", "2447591"},
      {"SYS(11, \"\")", "0"},
      {"SYS(13)", "READY"},
      {"SYS(14, 1)", ""},
      {"SYS(15, \"ab\", CHR(1)+CHR(3))", "a\x03"},
      {"SYS(15, \"xyz\", CHR(2) + \"q\" + CHR(1))", "yqx"},
      {"SYS(16)", ""},
      {"SYS(16, 30)", ""},
      {"SYS(17)", "80386"},
      {"SYS(18)", ""},
      {"SYS(19)", ""},
      {"SYS(20, \"Strasse\", 3)", "str\xB1\xB8\xB0"},
      {"SYS(20, \"AEB\", 3)", "ab \x82\x89 "},
      {"SYS(100)", "ON"},
      {"SYS(101)", "SCREEN"},
      {"SYS(102)", "OFF"},
      {"SYS(103)", "ON"},
      {"SYS(999)", ""},
      {"SYS(1015)", ""},
      {"SYS(20000)", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(hex(text(r.expr)), hex(r.want)) << r.expr;

  EXPECT_EQ(text("SYS(1001)"), std::to_string(mem_stat(MEM_STAT_POOL_BYTES)));
  // These values depend on the state of memory, so only their form is checked. The test for empty
  // text is needed because all_of is true for an empty range.
  for (int n = 1000; n <= 1014; ++n) {
    std::string t = text("SYS(" + std::to_string(n) + ")");
    EXPECT_FALSE(t.empty()) << n;
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), ::isdigit)) << n << ": " << t;
  }
  std::string free_bytes = text("SYS(12)");
  // The difference is taken after the evaluation, so it matches only if SYS(12) saw the same
  // number of bytes in use.
  EXPECT_EQ(free_bytes, std::to_string(mem_stat(MEM_STAT_POOL_BYTES) - mem_stat(MEM_STAT_BYTES_IN_USE)));

  // A unique name in the current directory, whose file is gone again.
  std::string temp = text("SYS(3)");
  EXPECT_EQ(temp.size(), 8u);
  EXPECT_FALSE(host_exists("WORK/" + temp));

  // The settings are plain globals, changed directly and put back below to the values the table
  // above expects: ON, SCREEN and PRN:.
  set_talk = false;
  set_device_saved = SET_DEVICE_PRINTER;
  std::snprintf(set_printer_to, sizeof set_printer_to, "LPT2");
  EXPECT_EQ(text("SYS(103)"), "OFF");
  EXPECT_EQ(text("SYS(101)"), "PRINT");
  EXPECT_EQ(text("SYS(6)"), "LPT2");
  set_talk = true;
  set_device_saved = SET_DEVICE_SCREEN;
  std::snprintf(set_printer_to, sizeof set_printer_to, "PRN:");

  // The last and the first full second of a day: 23 * 3600 + 59 * 60 + 59 = 86399, then 1, written
  // without leading zeros.
  test_set_clock("1989-03-05 23:59:59");
  EXPECT_EQ(text("SYS(2)"), "86399");
  test_set_clock("1989-03-05 00:00:01");
  EXPECT_EQ(text("SYS(2)"), "1");
}

TEST_F(SysTest, BadArgumentsAre901) {
  // The list mixes missing arguments, wrong types and numbers out of range. SYS(11, 5) fails
  // although SYS(11) takes both a text and a date.
  for (const char* expr : {"SYS(\"a\")", "SYS(10)", "SYS(10, \"x\")", "SYS(11)", "SYS(11, 5)", "SYS(14)",
                           "SYS(14, 8)", "SYS(14, 1, 11)", "SYS(15, 1, \"x\")", "SYS(15, \"ab\")",
                           "SYS(20, 5, 3)", "SYS(20, \"ab\", \"c\")", "SYS(7, 0)", "SYS(16, \"x\")"}) {
    Outcome o = evaluate(expr);
    EXPECT_EQ(o.type, 'E') << expr;
    EXPECT_EQ(o.shown, "901") << expr;
  }
}

// The output is n bytes of folded letters followed by n bytes of sort keys, each half padded with
// blanks. A digraph gives a single key: "Strasse" keeps seven letters but has six keys, 0xB4
// standing for the ss, so one blank follows.
TEST(NationalFolding, BytesOfTheFold) {
  struct Row {
    const char* text;
    int n;
    std::string want;
  } rows[] = {
      {"Muenchen", 8, "munchen \x9F\xBD\xA2\x8C\x96\x90\xA2 "},
      {"Strasse", 7, "strasse\xB1\xB8\xB0\x85\xB4\x90 "},
      {"Ab1", 3, "ab1\x81\x8A "},
      {"\xE1\xE1", 3, "sss\xB5\xB5 "},      // the second ss gets one place only
      {"Oe\x99U", 4, "oou \xA4\xA5\xB9 "},  // Oe, Ö, U
      {"Ss", 2, "ss\xB1\xB3"},              // S before s is no digraph
      {"\xA0\xE0", 2, "\xA0\xE0  "},        // Cyrillic letters are copied and sort as blanks
      {"abc", 0, ""},
  };
  for (const Row& r : rows) {
    char out[256];
    expr_sys_fold_national(r.text, out, r.n);
    EXPECT_EQ(hex(std::string(out, 2 * size_t(r.n))), hex(r.want)) << r.text;
    // The terminator sits outside the 2 * n bytes compared above. For n = 0 it is the one byte
    // that shows anything was written.
    EXPECT_EQ(out[2 * r.n], 0) << r.text;
  }
}

TEST(NationalFolding, SortKeysOrderTheLetters) {
  // The order the keys give, each group from its capital to the next letter.
  const std::vector<std::string> order = {
      "A",    "AE",   "\x8E", "\x92", "a",    "ae", "\x84", "\x91", "B", "O",
      "OE",   "\x99", "o",    "oe",   "\x94", "P",  "S",    "SS",   "s", "ss",
      "\xE1", "T",    "U",    "UE",   "\x9A", "u",  "ue",   "\x81", "V",
  };
  auto key = [](const std::string& s) {
    char out[8];
    // With n = 2 the letters fill bytes 0 and 1 and the keys bytes 2 and 3, so the key alone
    // decides the order.
    expr_sys_fold_national(s.c_str(), out, 2);
    return std::string(out + 2, 2);
  };
  // The input starts out reversed, so if two neighbours such as A and AE had equal keys, the
  // stable sort would leave them the wrong way round and the comparison would fail.
  std::vector<std::string> shuffled(order.rbegin(), order.rend());
  std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
  std::stable_sort(shuffled.begin(), shuffled.end(), [&](const std::string& a, const std::string& b) {
    std::string ka = key(a), kb = key(b);
    // Keys are compared as unsigned bytes. With a signed char, a key like 0x81 would fall below
    // the blank that pads short keys.
    return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end(),
                                        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  });
  EXPECT_EQ(shuffled, order);
}
