// The command-line editor through the headless key queue: the prompt row and
// field, the line it returns, history recall with its bells, the line's end,
// and the settings it switches off coming back on every way out.
#include "screen/command_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp/loop.h"
#include "interp/startup.h"
#include "platform/bios.h"
#include "services/output.h"
#include "services/storage_pools.h"
#include "tests/screen/editor_fixture.h"

namespace {

#define UP "\x1b[A"
#define DOWN "\x1b[B"
#define ESC "\x1b"
#define ENTER "\r"

class CommandLine : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    out_reset();
    startup_set_work_rows(22);
    if (history_pool.block) pool_destroy(history_pool);
    pool_create(history_pool, 4096, 256, 1, "history");
    set_history = set_bell = true;
    set_printer = set_alternate = false;
    set_console = true;
  }
  void TearDown() override {
    EditorTest::TearDown();
    set_printer = false;
    out_reset();
    test_fail_nth(FAULT_WRITE, 0, 0);
  }

  struct Read {
    std::string line;
    int bells;
  };
  Read read(const std::string& keys) {
    test_push_text(keys);
    int bells = test_bell_count();
    char dest[CMDLINE_SIZE + 8];
    std::memset(dest, '#', sizeof dest);
    EXPECT_TRUE(cmdline_read(dest));
    EXPECT_EQ(dest[std::strlen(dest) + 1], '#');  // nothing written behind the line
    return {dest, test_bell_count() - bells};
  }
  void keep(const char* line) { pool_add(history_pool, line, uint16_t(std::strlen(line))); }
};

TEST_F(CommandLine, PromptFieldAndTheLineReturned) {
  bios_video[(21 * 80 + 79) * 2] = 'Z';
  set_intensity = true;
  set_delimiters = 1;
  set_confirm = true;
  EXPECT_EQ(read("  USE A   " ENTER).line, "  USE A\n");  // leading blanks stay
  std::string row = test_screen_row(21);
  EXPECT_EQ(row.substr(0, 9), ".   USE A");
  EXPECT_EQ(row[79], 'Z');  // column 79 is never written
  for (int c = 2; c < 79; ++c) EXPECT_EQ(bios_video[(21 * 80 + c) * 2 + 1], 0x07) << c;
  int r = 0, c = 0;
  con_get_cursor(&r, &c);
  EXPECT_EQ(r, 21);
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(set_intensity);
  EXPECT_EQ(set_delimiters, 1);
  EXPECT_TRUE(set_confirm);
  EXPECT_EQ(con_cmdline_active, 0);
  EXPECT_EQ(read_last_key, 15 + 256);  // Enter, and the text was changed

  // Without the status area the prompt is on the last screen row.
  startup_set_work_rows(25);
  read("? 1" ENTER);
  EXPECT_EQ(test_screen_row(24).substr(0, 5), ". ? 1");
}

TEST_F(CommandLine, BlankLinesAreEmptyAndNotKept) {
  EXPECT_EQ(read("     " ENTER).line, "\n");
  EXPECT_EQ(read(UP ENTER).bells, 1);  // still nothing to recall
}

TEST_F(CommandLine, HistoryRecall) {
  struct Case {
    const char* keys;
    const char* line;
    int bells;
  };
  const Case cases[] = {
      {UP ENTER, "B\n", 0},
      {UP UP ENTER, "A\n", 0},
      {UP UP UP ENTER, "A\n", 1},  // past the oldest: the oldest again
      {UP UP DOWN ENTER, "B\n", 0},
      {UP DOWN ENTER, "\n", 0},  // back at the rest position: blank
      {DOWN ENTER, "\n", 1},
      {UP "X" ESC ENTER, "B\n", 0},  // Esc puts the recalled line back
                                     // clang-format off
      {"\x1b[5~" "\x0f" "\x15" "1" ENTER, "1\n", 2},  // PgUp and Ctrl-O beep, Ctrl-U nothing
                                     // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    pool_clear(history_pool);
    keep("A\n");
    keep("B\n");
    Read r = read(c.keys);
    EXPECT_EQ(r.line, c.line);
    EXPECT_EQ(r.bells, c.bells);
  }
  // Each finished line is kept, the newest recalled first.
  pool_clear(history_pool);
  read("? 1" ENTER);
  read("? 2" ENTER);
  EXPECT_EQ(read(UP UP ENTER).line, "? 1\n");
  EXPECT_EQ(read(UP ENTER).line, "? 1\n");

  // Without SET HISTORY, Up and Down do nothing and nothing is kept.
  set_history = false;
  EXPECT_EQ(read(UP DOWN "x" ENTER).bells, 0);
  set_history = true;
  EXPECT_EQ(read(UP ENTER).line, "? 1\n");

  // Up with an empty history only beeps.
  pool_clear(history_pool);
  EXPECT_EQ(read(UP ENTER).bells, 1);
}

TEST_F(CommandLine, LongRecalledLinesAreCut) {
  pool_destroy(history_pool);
  pool_create(history_pool, 4096, 400, 1, "history");
  keep((std::string(300, 'b') + "\n").c_str());
  EXPECT_EQ(read(UP ENTER).line, std::string(255, 'b') + "\n");
}

TEST_F(CommandLine, TypingPastTheEndResumesAtTheEnd) {
  // Filling position 255 beeps twice (the field, the editor) and the edit
  // goes on at the last position, where the next key overwrites.
  Read r = read(std::string(255, 'a') + "b" ENTER);
  EXPECT_EQ(r.line, std::string(254, 'a') + "b\n");
  EXPECT_EQ(r.bells, 4);
  std::string row = test_screen_row(21);
  EXPECT_EQ(row.substr(0, 2), ". ");
  EXPECT_EQ(row.substr(2, 77), std::string(76, 'a') + "b");
}

TEST_F(CommandLine, FunctionKeysPlayTheirTexts) { EXPECT_EQ(read("\x1bOP").line, "help\n"); }

TEST_F(CommandLine, AnErrorOutOfTheEditorRestoresItsSettings) {
  char dir[] = "/tmp/varno_cmdline_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string path = std::string(dir) + "/printed.txt";
  std::strcpy(set_printer_to, path.c_str());
  out_printer_classify(set_printer_to);
  set_printer = true;
  set_intensity = true;
  set_delimiters = 1;
  set_confirm = true;
  test_fail_nth(FAULT_WRITE, 1, 29);  // the prompt's flush to the printer
  test_push_text("x" ENTER);
  char dest[CMDLINE_SIZE];
  try {
    cmdline_read(dest);
    ADD_FAILURE() << "no error";
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_PRINTER_NOT_READY);
  }
  EXPECT_TRUE(set_intensity);
  EXPECT_EQ(set_delimiters, 1);
  EXPECT_TRUE(set_confirm);
  EXPECT_EQ(con_cmdline_active, 0);
  EXPECT_EQ(con_raw_keys, 0);
  out_reset();
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
