// Shared fixture of the program tests: a fresh drive C: (current directory
// C:\WORK), the interpreter's state reset, and `run` that types one command
// at the prompt and lets the programs it starts run until the prompt would
// read again. Output is captured; results are read from variables.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/code.h"
#include "services/dictionary.h"
#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/loop.h"
#include "interp/program_files.h"
#include "interp/program_store.h"
#include "interp/variables.h"
#include "services/file_fixture.h"
#include "services/file_table.h"

class ProgramSession : public FileTest {
 protected:
  std::string output;

  void SetUp() override {
    FileTest::SetUp();
    name_reset();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    procedure_file = -1;
    procedure_count = 0;
    loading_file = -1;
    scrambled_loaded = false;
    prog_store_init();
    prog_control_reset();
    test_end_input();
    test_capture_output(&output);
    loop_depth = 1;
    guard_depth = 0;
    run_mode = RUN_INTERACTIVE;
    on_error_text[0] = 0;
    on_error_running = false;
    on_command_level = 0;
    file_open_reason = 0;
    current_error = 0;
  }

  void TearDown() override {
    test_capture_output(nullptr);
    loop_depth = 0;
    FileTest::TearDown();
  }

  // Types one command line; returns once nothing runs or waits any more.
  void run(const std::string& line) {
    current_error = 0;
    exec_set_pending_source(line.c_str());
    for (int step = 0; step < 100000; ++step) {
      try {
        exec_command_step();
      } catch (const LoopJump& jump) {
        exec_land(jump);
      } catch (const ErrorRaised& e) {
        ADD_FAILURE() << "error " << e.number << " reached no command loop";
        return;
      }
      if (!(run_mode & RUN_COMMAND_WAITING) && run_mode != RUN_PROGRAM) return;
    }
    ADD_FAILURE() << "still running: " << line;
  }

  void program(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    put("WORK/" + name, text);
  }

  // A memory variable's value (type 0 when there is none).
  ValueSlot value(const char* name) {
    ValueSlot v{};
    int id = name_lookup(name, 0);
    int slot = id < 0 ? -1 : var_newest_slot(id);
    if (slot >= 0) var_load_slot(slot + 1, v, 0);
    return v;
  }
  double number(const char* name) { return value(name).real; }
  std::string text(const char* name) {
    ValueSlot v = value(name);
    return v.type == VT_CHAR ? std::string(v.text, v.info) : std::string();
  }
};
