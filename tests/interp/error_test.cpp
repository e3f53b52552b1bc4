// The error service: guards, the command-level recovery, ON commands.
#include "interp/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/dictionary.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/pending_core.h"
#include "interp/tables.h"
#include "interp/startup.h"
#include "platform/test_hooks.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace {

class ErrorService : public ::testing::Test {
 protected:
  void SetUp() override {
    name_reset();
    loop_depth = 1;
    guard_depth = 0;
    run_mode = RUN_INTERACTIVE;
    on_error_text[0] = on_escape_text[0] = on_key_text[0] = 0;
    on_error_running = false;
    on_command_level = 0;
    on_key_number = 0;
    file_open_reason = 0;
  }
  void TearDown() override { loop_depth = 0; }

  // Compiles a line into the command area and runs its handler.
  void run(const char* source) {
    int n = ovl_compile_line(source, command_area, COMMAND_AREA_SIZE);
    ASSERT_GT(n, 0) << source;
    code_set_command_area();
    uint8_t code = *code_ptr++;
    dispatch_table[code]();
  }
};

TEST_F(ErrorService, GuardsNestAndDisarmOnEveryExit) {
  try {
    ErrorGuard outer;
    EXPECT_EQ(guard_depth, 1);
    try {
      ErrorGuard inner;
      EXPECT_EQ(guard_depth, 2);
      err_raise(120);
    } catch (const ErrorRaised& e) {
      EXPECT_EQ(e.number, 120);
    }
    EXPECT_EQ(guard_depth, 1);  // the outer guard is still armed
    err_raise(129);
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, 129);
  }
  EXPECT_EQ(guard_depth, 0);
  // Without a guard the error reaches the command level.
  EXPECT_THROW(err_raise(129), LoopJump);
  EXPECT_EQ(current_error, 129);
  // Error 0 never goes to a guard.
  ErrorGuard guard;
  EXPECT_THROW(err_raise(0), LoopJump);
}

TEST_F(ErrorService, NestedLoopShieldsTheWaitingCommandsGuard) {
  ErrorGuard listing;
  {
    NestedLoopScope nested;
    EXPECT_EQ(loop_depth, 2);
    EXPECT_THROW(err_raise(129), LoopJump);  // the function's own error
  }
  EXPECT_EQ(loop_depth, 1);
  EXPECT_THROW(err_raise(129), ErrorRaised);  // the listing's guard again
}

TEST_F(ErrorService, NoCommandLoopMeansAPlainException) {
  loop_depth = 0;
  EXPECT_THROW(err_raise(200), ErrorRaised);
}

TEST_F(ErrorService, OpenFailureShowsTheRecordedReason) {
  file_open_reason = 120;
  EXPECT_THROW(err_raise(101), LoopJump);
  EXPECT_EQ(current_error, 120);
  file_open_reason = 0;
  EXPECT_THROW(err_raise(101), LoopJump);
  EXPECT_EQ(current_error, 101);
}

TEST_F(ErrorService, RecoveryResetsTheEvaluatorMode) {
  eval_flags = EVAL_COLLECT_ERRORS;
  eval_error = 129;
  EXPECT_THROW(err_raise(302), LoopJump);
  EXPECT_EQ(eval_flags, 0);
  EXPECT_EQ(eval_error, 0);
}

TEST_F(ErrorService, TemporariesOfAWaitingCommandSurviveANestedError) {
  mem_init();
  MemHandle h = mem_alloc(64, MEM_TEMPORARY);
  ASSERT_NE(h, 0);
  loop_depth = 2;  // a user-defined function's program runs
  EXPECT_THROW(err_raise(129), LoopJump);
  EXPECT_NE(mem_header_of(mem_deref(h))->flags & MEM_LIVE, 0);
  loop_depth = 1;
  EXPECT_THROW(err_raise(129), LoopJump);
  mem_reset();
}

TEST_F(ErrorService, OnErrorRunsOnceInPlaceOfTheMessage) {
  std::strcpy(on_error_text, "QUIT\n");
  EXPECT_THROW(err_raise(129), LoopJump);
  EXPECT_TRUE(on_error_running);
  EXPECT_EQ(run_mode, RUN_INTERACTIVE | RUN_COMMAND_WAITING);
  EXPECT_EQ(command_area[0], 0x38);  // QUIT waits in the command area
  EXPECT_STREQ(err_failing_line_text(), "\x8f\xa5\xe0\xa5\xac\xa5\xad\xad\xa0\xef \xad\xa5 "
                                        "\xad\xa0\xa9\xa4\xa5\xad\xa0");  // the message
  // A second error while the ON ERROR command runs only reports.
  command_area[0] = 0;
  run_mode = RUN_INTERACTIVE;
  EXPECT_THROW(err_raise(200), LoopJump);
  EXPECT_EQ(command_area[0], 0);
  EXPECT_EQ(run_mode, RUN_INTERACTIVE);
}

TEST_F(ErrorService, BrokenOnErrorCommandIsReportedNotRepeated) {
  std::strcpy(on_error_text, "DIS\n");
  EXPECT_THROW(err_raise(129), LoopJump);
  EXPECT_EQ(current_error, 200);  // the ON ERROR text does not compile
  EXPECT_TRUE(on_error_running);
}

TEST_F(ErrorService, OnCommandsStoreAndClearTheirText) {
  run("ON ERROR   DO handler");
  EXPECT_STREQ(on_error_text, "DO handler\n");
  run("ON ERROR");
  EXPECT_STREQ(on_error_text, "");
  run("ON ESCAPE ? 1");
  EXPECT_STREQ(on_escape_text, "? 1\n");
  run("ON ESCAPE");
  EXPECT_STREQ(on_escape_text, "");

  run("ON KEY = 32767 DO k");
  EXPECT_EQ(on_key_number, 32767);
  EXPECT_STREQ(on_key_text, "DO k\n");
  // ON KEY without "=" reacts to any key again.
  run("ON KEY DO other");
  EXPECT_EQ(on_key_number, 0);
  run("ON KEY = 5 DO k");
  run("ON KEY");
  EXPECT_EQ(on_key_number, 0);
  EXPECT_STREQ(on_key_text, "");
  for (const char* bad : {"ON KEY = 0 DO x", "ON KEY = 32768 DO x"}) {
    EXPECT_THROW(run(bad), LoopJump) << bad;
    EXPECT_EQ(current_error, 200) << bad;
  }
}

TEST_F(ErrorService, EscapeDuringAnOnCommandIsDropped) {
  std::strcpy(on_escape_text, "QUIT\n");
  on_command_level = 1;
  err_escape();  // returns: the Esc is dropped
  on_command_level = 0;
  EXPECT_THROW(err_escape(), LoopJump);
  EXPECT_EQ(on_command_level, do_level + 1);
  EXPECT_EQ(command_area[0], 0x38);
}

TEST_F(ErrorService, MessageAndExtraTextAtThePrompt) {
  test_platform_reset();
  con_detect_video();
  startup_set_work_rows(22);
  con_set_cursor(3, 0);
  EXPECT_THROW(err_raise_text(129, "NOSUCH.PRG"), LoopJump);
  EXPECT_EQ(test_screen_dump(), "Переменная не найдена\nNOSUCH.PRG\n");
  // A number without a message prints nothing and is not fatal.
  test_platform_reset();
  EXPECT_THROW(err_raise(9999), LoopJump);
  EXPECT_EQ(test_screen_dump(), "");
}

}  // namespace
