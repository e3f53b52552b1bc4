// The interactive loop: where the prompt goes and what scrolls.
#include "interp/loop.h"

#include <gtest/gtest.h>

#include <string>

#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/startup.h"
#include "platform/test_hooks.h"
#include "services/console.h"

namespace {

std::string row(int r) {
  std::string s = test_screen_row(r);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

class Loop : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_reset();
    con_detect_video();
    startup_set_work_rows(22);
    name_reset();
    run_mode = RUN_INTERACTIVE;
    loop_depth = 1;
    con_set_cursor(work_rows - 2, 0);  // where the start-up leaves it
  }
  void TearDown() override { loop_depth = 0; }
  void type(const char* line) {
    test_push_text(line);
    try {
      exec_command_step();
    } catch (const LoopJump&) {
    }
  }
};

TEST_F(Loop, PromptOnTheLastWorkRowScrollsOnlyWhenOutputReachedIt) {
  type("NOTE first\n");
  EXPECT_EQ(row(21), ". NOTE first");  // the first prompt does not scroll
  EXPECT_EQ(row(20), "");
  type("NOTE second\n");
  // The cursor was on the prompt row: the work area scrolled one line.
  EXPECT_EQ(row(20), ". NOTE first");
  EXPECT_EQ(row(21), ". NOTE second");
  // Output ending above the prompt row scrolls nothing.
  con_set_cursor(5, 0);
  type("NOTE third\n");
  EXPECT_EQ(row(20), ". NOTE first");
  EXPECT_EQ(row(21), ". NOTE third");
}

TEST_F(Loop, ProgramOnlyCommandsAreRefusedAfterTheLine) {
  type("ENDIF\n");
  EXPECT_EQ(current_error, ERR_NOT_INTERACTIVE);
  type("RETRY\n");
  EXPECT_EQ(current_error, ERR_NOT_INTERACTIVE);
  current_error = 0;
  type("NOTE fine\n");
  EXPECT_EQ(current_error, 0);
}

}  // namespace
