// Macro substitution on both line forms (a typed line ended by a zero byte,
// a store line with its compiled-file trailer), its limits, and LIST
// HISTORY's selection, errors and printer switch.
#include "interp/macro.h"

#include "interp/compiler.h"
#include "interp/handlers.h"
#include "interp/history_list.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "interp/startup.h"
#include "platform/test_hooks.h"
#include "services/console.h"
#include "services/storage_pools.h"
#include "tests/interp/program_session.h"

namespace {

// The error a direct call raises, 0 for none: with no command loop counted
// errors come back as ErrorRaised.
template <typename F> int raised(F f) {
  int saved = loop_depth;
  loop_depth = 0;
  int n = 0;
  try {
    f();
  } catch (const ErrorRaised& e) {
    n = e.number;
  }
  loop_depth = saved;
  return n;
}

class MacroTest : public ProgramSession {
 protected:
  uint8_t line[300] = {};

  void SetUp() override {
    ProgramSession::SetUp();
    set_talk = false;
    set_console = true;
  }

  // Expands a typed line ([0x01][text][0]); the error raised, 0 for none.
  int expand_typed(const std::string& text, int flag = 1) {
    line[0] = 0x01;
    std::memcpy(line + 1, text.c_str(), text.size() + 1);
    code_set(line, line, line + text.size() + 2);
    ++code_ptr;
    return expand(flag);
  }
  // Expands a store line ([0x01][bytes], the span ending with them).
  int expand_stored(const std::string& bytes) {
    line[0] = 0x01;
    std::memcpy(line + 1, bytes.data(), bytes.size());
    code_set(line, line, line + bytes.size() + 1);
    ++code_ptr;
    return expand(1);
  }
  int expand(int flag) {
    return raised([flag] { exec_expand_macros(flag); });
  }
  // The expanded line compiled again from source, for comparison.
  static std::string compiled(const char* source) {
    uint8_t out[256];
    int n = compile_line(source, out, 255);
    return n < 0 ? "error" : std::string(reinterpret_cast<char*>(out), size_t(n));
  }
  std::string area(size_t n) const { return std::string(reinterpret_cast<const char*>(command_area), n); }
};

TEST_F(MacroTest, SubstitutesCharacterVariablesOnly) {
  run("x = \"X\"");
  run("n = 5");
  run("b = \"7\"");
  run("a = CHR(38) + \"b\"");
  run("abcdefghij = \"long\"");
  struct Case {
    const char* typed;
    const char* expanded;  // what the line must compile to
  } cases[] = {
      {"? \"&x.DBF\"", "? \"XDBF\""},  // the point belongs to the reference
      {"? \"&x DBF\"", "? \"X DBF\""},
      {"? \"&x..\"", "? \"X.\""},  // only one point
      {"? \"&n\"", "? \"&n\""},    // numeric: left as written
      {"? \"&1x\"", "? \"&1x\""},  // a digit cannot start a name
      {"? \"& x\"", "? \"& x\""},
      {"? \"&nosuch\"", "? \"&nosuch\""},
      {"? &a", "? 7"},                         // the value is scanned again
      {"? \"&abcdefghijkl\"", "? \"longl\""},  // 11 characters taken, 10 significant
      {"? \"&x&x&x\"", "? \"XXX\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(expand_typed(c.typed), 0);
    std::string want = compiled(c.expanded);
    EXPECT_EQ(area(want.size()), want);
  }
}

// "&&" starts a comment only outside string literals, and never on a RUN
// or ! line, whose rest goes to the host as typed: a "&&" in a string
// neither hides the macros behind it nor ends the line.
TEST_F(MacroTest, CommentsBeginOnlyOutsideStrings) {
  run("x = \"X\"");
  run("c = \"zz\"");
  struct Case {
    const char* typed;
    int runtime;           // whether the line is kept for substitution
    const char* expanded;  // what it must compile to then
  } cases[] = {
      {"? \"R&&D\", \"&x\"", 1, "? \"R&&D\", \"X\""},
      {"? \"&&c\"", 1, "? \"&zz\""},
      {"? '&&' + [&x&&]", 1, "? '&&' + [X&&]"},
      {"? \"&x\" && &x stays", 1, "? \"X\""},
      {"? 1 && &x in a comment", 0, nullptr},
      {"RUN a && b 2>&1 &x", 1, "RUN a && b 2>&1 X"},
      {"! cmd && x", 1, "! cmd && x"},
      {"run = 1 && &x", 0, nullptr},  // an assignment to a variable RUN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(compile_line_needs_runtime(c.typed), c.runtime);
    if (!c.expanded) continue;
    ASSERT_EQ(expand_typed(c.typed), 0);
    std::string want = compiled(c.expanded);
    ASSERT_NE(want, "error");
    EXPECT_EQ(area(want.size()), want);
  }
  // The rest of a RUN line reaches the host as typed.
  const std::string host = "echo a && echo b 2>&1";
  ASSERT_EQ(expand_typed("RUN " + host), 0);
  EXPECT_EQ(area(4 + host.size()), "\x43\xFB" + std::string(1, char(host.size())) + host + "\xFE");
}

TEST_F(MacroTest, FlagZeroCompilesTheTextAsItStands) {
  run("x = \"X\"");
  ASSERT_EQ(expand_typed("? \"&x\"", 0), 0);
  std::string want = compiled("? \"&x\"");
  EXPECT_EQ(area(want.size()), want);
}

TEST_F(MacroTest, Limits) {
  run("a = CHR(38) + \"a\"");
  EXPECT_EQ(expand_typed("? &a"), 206);  // names itself
  run("s = REPLICATE(\"A\", 250)");
  EXPECT_EQ(expand_typed("? \"&s\"\n"), 252);    // 254 characters pass; the compiled line is too long
  EXPECT_EQ(expand_typed("?  \"&s\"\n"), 252);   // 255 pass
  EXPECT_EQ(expand_typed("?   \"&s\"\n"), 209);  // 256 do not
  // Only substitutions count: the hundred "&1" found again on every scan
  // after the first do not reach the limit.
  run("s = REPLICATE(CHR(38) + \"1\", 100)");
  run("x = \"\"");
  EXPECT_EQ(expand_typed("? \"&s&x&x&x\""), 0);
  EXPECT_EQ(expand_typed("?? &undefined"), 200);
}

// A store line of a compiled program keeps its line-offset element behind
// the expanded command, with the end byte; a typed line ending in the byte
// 0xFE is text, not a trailer.
TEST_F(MacroTest, TrailerOnlyOnStoreLines) {
  run("c = \"i < 3\"");
  std::string trailer = "\xF9\x05\x34\x12\xFE";
  ASSERT_EQ(expand_stored("DO WHILE &c\n" + trailer), 0);
  std::string body = compiled("DO WHILE i < 3");
  ASSERT_NE(body, "error");
  EXPECT_EQ(area(body.size() + 4), body.substr(0, body.size() - 1) + trailer);

  run("x = \"X\"");
  ASSERT_EQ(expand_typed("? \"&x\xFE\""), 0);
  std::string want = compiled("? \"X\xFE\"");
  EXPECT_EQ(area(want.size()), want);
  // A store line without a trailer ends with its line feed.
  ASSERT_EQ(expand_stored("? \"&x\"\n"), 0);
  want = compiled("? \"X\"");
  EXPECT_EQ(area(want.size()), want);
}

TEST_F(MacroTest, MacroLineInAProgramRunsTheCurrentText) {
  run("t = 0");
  program("M.PRG", {"c = \"t = t + 1\"", "i = 1", "DO WHILE i <= 2", "&c", "c = \"t = t * 10\"", "i = i + 1",
                    "ENDDO"});
  run("DO m");
  EXPECT_EQ(current_error, 0) << output;
  EXPECT_EQ(number("T"), 10);  // (0 + 1) * 10
}

class HistoryTest : public MacroTest {
 protected:
  uint8_t code[256] = {};
  void SetUp() override {
    MacroTest::SetUp();
    pool_create(history_pool, 4096, 256, 1, "history");
    history_lines = 20;
  }
  void TearDown() override {
    pool_destroy(history_pool);
    set_printer = false;
    MacroTest::TearDown();
  }
  void add(const std::string& entry) {
    std::string e = entry + "\n";
    pool_add(history_pool, e.data(), uint16_t(e.size()));
  }
  // Rows from the top of the screen, trailing blanks cut, each ended by "\n".
  static std::string rows(int n) {
    std::string s;
    for (int r = 0; r < n; ++r) {
      std::string row = test_screen_row(r);
      row.erase(row.find_last_not_of(' ') + 1);
      s += row + "\n";
    }
    return s;
  }
  // Runs the compiled LIST or DISPLAY line; the error raised, 0 for none.
  int list(const char* source, int pause = 0) {
    int n = compile_line(source, code, 255);
    if (n < 0) return -n;
    code_set(code, code, code + n);
    code_ptr += 2;  // command and HISTORY
    con_clear_screen();
    con_set_cursor(0, 0);
    return raised([pause] { cmd_list_history(pause); });
  }
};

TEST_F(HistoryTest, ListsTheNewestEntriesOldestFirst) {
  for (const char* e : {"? 1", "? 2", "? 3"}) add(e);
  ASSERT_EQ(list("LIST HISTORY LAST 2"), 0);
  EXPECT_EQ(rows(5), "\n? 2\n? 3\n\n\n");
  ASSERT_EQ(list("LIST HISTORY LAST 10"), 0);
  EXPECT_EQ(rows(5), "\n? 1\n? 2\n? 3\n\n");
  ASSERT_EQ(list("LIST HISTORY LAST 0"), 0);
  EXPECT_EQ(rows(2), "\n\n");
  history_lines = 1;
  ASSERT_EQ(list("DISPLAY HISTORY"), 0);
  EXPECT_EQ(rows(3), "\n? 3\n\n");
}

// A break reported by the page pause ends the listing behind the entry.
TEST_F(HistoryTest, BreakStopsTheListing) {
  for (const char* e : {"? 1", "? 2"}) add(e);
  break_flag = true;
  int n = list("DISPLAY HISTORY", 1);
  break_flag = false;
  ASSERT_EQ(n, 0);
  EXPECT_EQ(rows(3), "\n? 1\n\n");
}

TEST_F(HistoryTest, Errors) {
  add("? 1");
  EXPECT_EQ(list("LIST HISTORY LAST -1"), 305);
  EXPECT_EQ(list("LIST HISTORY LAST \"a\""), 128);
  EXPECT_EQ(list("LIST HISTORY TO FILE x"), 200);
}

TEST_F(HistoryTest, ToPrinterRestoresSetPrinter) {
  add("? 1");
  set_printer = false;
  ASSERT_EQ(list("LIST HISTORY TO PRINTER"), 0);
  EXPECT_FALSE(set_printer);
}

TEST_F(HistoryTest, UnavailableCommandsRaiseOne) {
  for (void (*handler)() : {cmd_assist, cmd_export, cmd_import}) EXPECT_EQ(raised(handler), 1);
}

}  // namespace
