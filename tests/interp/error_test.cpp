// The error service: guards, the command-level recovery, ON commands.
#include "interp/error.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/messages.h"
#include "base/set_words.h"
#include "interp/program_store.h"
#include "interp/tables.h"
#include "interp/startup.h"
#include "platform/test_hooks.h"
#include "screen/get_editor.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/memory.h"
#include "interp/do_control.h"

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
    int n = compile_line(source, command_area, COMMAND_AREA_SIZE);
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
      err_raise(ERR_FILE_NOT_FOUND);
    } catch (const ErrorRaised& e) {
      EXPECT_EQ(e.number, ERR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(guard_depth, 1);  // the outer guard is still armed
    err_raise(ERR_VARIABLE_NOT_FOUND);
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_VARIABLE_NOT_FOUND);
  }
  EXPECT_EQ(guard_depth, 0);
  // Without a guard the error reaches the command level.
  EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), LoopJump);
  EXPECT_EQ(current_error, ERR_VARIABLE_NOT_FOUND);
  // Error 0 never goes to a guard.
  ErrorGuard guard;
  EXPECT_THROW(err_raise(ERR_INVALID_OPERATION), LoopJump);
}

TEST_F(ErrorService, NestedLoopShieldsTheWaitingCommandsGuard) {
  ErrorGuard listing;
  {
    NestedLoopScope nested;
    EXPECT_EQ(loop_depth, 2);
    EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), LoopJump);  // the function's own error
  }
  EXPECT_EQ(loop_depth, 1);
  EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), ErrorRaised);  // the listing's guard again
}

TEST_F(ErrorService, NoCommandLoopMeansAPlainException) {
  loop_depth = 0;
  EXPECT_THROW(err_raise(ERR_SYNTAX), ErrorRaised);
}

TEST_F(ErrorService, OpenFailureShowsTheRecordedReason) {
  file_open_reason = 120;
  EXPECT_THROW(err_raise(ERR_FILE_OPEN), LoopJump);
  EXPECT_EQ(current_error, ERR_FILE_NOT_FOUND);
  file_open_reason = 0;
  EXPECT_THROW(err_raise(ERR_FILE_OPEN), LoopJump);
  EXPECT_EQ(current_error, ERR_FILE_OPEN);
}

TEST_F(ErrorService, RecoveryResetsTheEvaluatorModeAndTheEditorsKeys) {
  eval_flags = EVAL_COLLECT_ERRORS;
  eval_error = 129;
  con_raw_keys = 1;  // an error out of an edit
  get_read_only = 1;
  EXPECT_THROW(err_raise(ERR_DATA_TYPE), LoopJump);
  EXPECT_EQ(eval_flags, 0);
  EXPECT_EQ(eval_error, 0);
  EXPECT_EQ(con_raw_keys, 0);  // Ctrl-S pauses output again
  EXPECT_EQ(get_read_only, 0);
}

TEST_F(ErrorService, TemporariesOfAWaitingCommandSurviveANestedError) {
  mem_init();
  MemHandle h = mem_alloc(64, MEM_TEMPORARY);
  ASSERT_NE(h, 0);
  loop_depth = 2;  // a user-defined function's program runs
  EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), LoopJump);
  EXPECT_NE(mem_header_of(mem_deref(h))->flags & MEM_LIVE, 0);
  loop_depth = 1;
  EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), LoopJump);
  mem_reset();
}

TEST_F(ErrorService, OnErrorRunsOnceInPlaceOfTheMessage) {
  std::strcpy(on_error_text, "QUIT\n");
  EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), LoopJump);
  EXPECT_TRUE(on_error_running);
  EXPECT_EQ(run_mode, RUN_INTERACTIVE | RUN_COMMAND_WAITING);
  EXPECT_EQ(command_area[0], 0x38);  // QUIT waits in the command area
  EXPECT_STREQ(err_failing_line_text(),
               "\x8f\xa5\xe0\xa5\xac\xa5\xad\xad\xa0\xef \xad\xa5 "
               "\xad\xa0\xa9\xa4\xa5\xad\xa0");  // the message
  // A second error while the ON ERROR command runs only reports.
  command_area[0] = 0;
  run_mode = RUN_INTERACTIVE;
  EXPECT_THROW(err_raise(ERR_SYNTAX), LoopJump);
  EXPECT_EQ(command_area[0], 0);
  EXPECT_EQ(run_mode, RUN_INTERACTIVE);
}

TEST_F(ErrorService, BrokenOnErrorCommandIsReportedNotRepeated) {
  std::strcpy(on_error_text, "DIS\n");
  EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), LoopJump);
  EXPECT_EQ(current_error, ERR_SYNTAX);  // the ON ERROR text does not compile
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
    EXPECT_EQ(current_error, ERR_SYNTAX) << bad;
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
  EXPECT_THROW(err_raise_text(ERR_VARIABLE_NOT_FOUND, "NOSUCH.PRG"), LoopJump);
  auto row = [](int r) {
    std::string s = test_screen_row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(4), "\x8f\xa5\xe0\xa5\xac\xa5\xad\xad\xa0\xef \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad\xa0");
  EXPECT_EQ(row(5), "NOSUCH.PRG");
  // A number without a message prints nothing and is not fatal.
  test_platform_reset();
  con_set_cursor(3, 0);
  EXPECT_THROW(err_raise(9999), LoopJump);
  EXPECT_EQ(row(4), "");
  EXPECT_EQ(row(5), "");
}

TEST_F(ErrorService, ProgramPromptWithoutStatusAreaIsPrinted) {
  test_platform_reset();
  con_detect_video();
  startup_set_work_rows(24);
  set_status = false;
  run("NOTE the failing line");  // leaves its code in the command area
  run_mode = RUN_PROGRAM;
  con_set_cursor(3, 0);
  test_push_text("xc");  // an unknown key rings and waits again; c cancels
  EXPECT_THROW(err_raise(ERR_VARIABLE_NOT_FOUND), LoopJump);
  set_status = true;
  auto row = [](int r) {
    std::string s = test_screen_row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(row(5), "*");  // the failing line as source text
  EXPECT_EQ(row(6).substr(0, 9), "<C>-\xe1\xad\xef\xe2\xec");
  EXPECT_EQ(row(6).substr(row(6).size() - 1), "C");
  EXPECT_NE(run_mode, RUN_PROGRAM);  // cancelled
}

// A failing line that does not turn back into text (damaged code): the
// report leaves the echo out and goes on, and the line's position is kept.
// The report never starts itself again, nor does ON ERROR.
TEST_F(ErrorService, LineThatDoesNotDecodeIsLeftOutOfTheReport) {
  test_platform_reset();
  con_detect_video();
  startup_set_work_rows(24);
  set_status = false;
  const uint8_t damaged[] = {0x4A, 0xFC, 0xFC, 0x01, 0x05, 0xFD, 0x6C, 0xF7, 0x00, 0x00, 0xFE};
  auto row = [](int r) {
    std::string s = test_screen_row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  for (bool on_error : {false, true}) {
    SCOPED_TRACE(on_error ? "ON ERROR" : "report");
    std::memcpy(command_area, damaged, sizeof damaged);
    code_set_command_area();
    exec_line_start = command_area;
    code_ptr = command_area + 3;
    std::strcpy(on_error_text, on_error ? "x = 1\n" : "");
    run_mode = RUN_PROGRAM;
    con_set_cursor(3, 0);
    test_push_text("c");
    try {
      err_raise(129);
    } catch (const LoopJump& jump) {
      if (!on_error) {
        EXPECT_EQ(jump.code, command_area + 3);
      }
    }
    if (on_error) {
      EXPECT_TRUE(on_error_running);
      EXPECT_STREQ(err_failing_line_text(),
                   "\x8f\xa5\xe0\xa5\xac\xa5\xad\xad\xa0\xef \xad\xa5 \xad\xa0\xa9\xa4\xa5\xad\xa0");
      on_error_running = false;
    } else {
      EXPECT_EQ(row(5).substr(0, 9), "<C>-\xe1\xad\xef\xe2\xec");  // the prompt right below the message
    }
  }
  set_status = true;
  on_error_text[0] = 0;
}

TEST_F(ErrorService, CriticalErrorAbortReturnsToTheScreen) {
  set_printer = true;
  set_device = SET_DEVICE_PRINTER;
  EXPECT_THROW(err_critical_abort(), LoopJump);
  EXPECT_EQ(current_error, ERR_INTERRUPTED);
  EXPECT_FALSE(set_printer);
  EXPECT_EQ(set_device, SET_DEVICE_SCREEN);
}

TEST_F(ErrorService, DamagedMemoryEndsTheProgram) {
  EXPECT_EXIT(err_raise(ERR_MEM_ALREADY_FREE), ::testing::ExitedWithCode(1), "");
}

// Every number the system raises has a text; the memory manager's damage
// errors end the program.
TEST(Messages, EveryRaisedNumberHasAText) {
  const int raised[] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  100, 101, 102, 103,
                        104, 105, 107, 108, 109, 110, 111, 113, 114, 115, 116, 118, 119, 120, 121, 122, 123,
                        124, 125, 127, 128, 129, 132, 133, 135, 136, 137, 139, 142, 143, 144, 146, 147, 148,
                        149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 180, 182, 199, 200, 201, 202,
                        203, 204, 205, 206, 209, 210, 211, 212, 213, 215, 216, 219, 222, 224, 225, 226, 228,
                        230, 232, 233, 234, 235, 236, 237, 238, 239, 240, 247, 249, 250, 252, 301, 302, 303,
                        305, 307, 309, 310, 312, 406, 410, 502, 600, 601, 602, 603, 700, 701, 702, 703, 704,
                        705, 901, 902, 903, 904, 905, 906, 907, 908, 999};
  char text[512];
  for (int n : raised) {
    int flags = message_text(n, text);
    EXPECT_NE(flags, -1) << n;
    EXPECT_GT(std::strlen(text), 0u) << n;
    EXPECT_LE(std::strlen(text), 255u) << n;
    EXPECT_EQ(flags & ERROR_FLAG_FATAL, n >= 3 && n <= 12 ? 1 : 0) << n;
  }
  std::strcpy(text, "stale");
  EXPECT_EQ(message_text(9999, text), -1);
  EXPECT_STREQ(text, "");
}

}  // namespace
