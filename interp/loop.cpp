// The command loops. Errors and the jumps of the control commands arrive as
// LoopJump exceptions; the loop catches them and looks at the run mode again.
#include "interp/loop.h"

#include <cstring>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/decompile.h"
#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/handlers.h"
#include "interp/macro.h"
#include "interp/messages.h"
#include "interp/program_files.h"
#include "interp/program_store.h"
#include "interp/tables.h"
#include "services/dictionary.h"
#include "platform/backend.h"
#include "screen/command_line.h"
#include "services/console.h"
#include "services/output.h"
#include "base/set_words.h"
#include "interp/startup.h"

int run_mode = RUN_INTERACTIVE;
bool pending_source_flag = false;
bool trace_flag = false;
bool break_check_flag = false;
uint8_t* scratch_base = nullptr;
uint8_t* scratch_top = nullptr;
uint8_t* scratch_end = nullptr;
uint8_t* store_window = nullptr;
int work_rows = 22;
const uint8_t* exec_line_start = nullptr;
bool loop_leave = false;

namespace {

uint8_t loop_buffers[SCRATCH_SIZE + WINDOW_SIZE];
int error_to_raise = -1;
// The loop depth whose program loop runs the current line, 0 while a line
// of the prompt runs.
int program_dispatch_depth = 0;

bool refused_at_prompt(uint8_t code) {
  switch (code) {
    // clang-format off
    case CMD_ELSE: case CMD_ENDCASE: case CMD_ENDDO: case CMD_ENDIF: case CMD_ENDTEXT:
    case CMD_EXIT: case CMD_IF: case CMD_SUSPEND: case CMD_TEXT: case CMD_RETRY:
      return true;
    default:
      return false;
      // clang-format on
  }
}

// Reads one line at the prompt into source (CMDLINE_SIZE bytes); false at
// the end of input.
bool read_prompt_line(char* source) {
  set_console = true;
  on_error_running = false;
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  con_set_cursor(work_rows - 1, 0);
  if (row >= work_rows - 1) out_text("\n");
  con_clear_to_eol();  // the field leaves the last column as it was
  bool read = cmdline_read(source);
  break_flag = false;
  return read;
}

// Runs the compiled command at code_ptr, refusing what only a program may do.
void run_prompt_command() {
  if (*code_ptr == CMD_MACRO_LINE) {
    ++code_ptr;
    exec_expand_macros(1);
    code_set_command_area();
  }
  exec_line_start = code_ptr;
  uint8_t code = *code_ptr;
  if (refused_at_prompt(code)) err_raise(ERR_NOT_INTERACTIVE);
  if (code == CMD_RETURN) {
    prog_return_from_prompt();
    return;
  }
  ++code_ptr;
  dispatch_handler(code)();
}

void compile_into_command_area(const char* source) {
  int n = compile_line(source, command_area, COMMAND_AREA_SIZE);
  if (n < 0) err_raise(-n);
  code_set_command_area();
}

// Records the program line at code_ptr in the history as source text, cut
// to what the command line can hold.
void exec_history_hook() {
  if (scrambled_loaded) return;
  char text[514];
  decompile_current_line(text);
  text[CMDLINE_LENGTH] = 0;
  std::strcat(text, "\n");
  pool_add(history_pool, text, uint16_t(std::strlen(text)));
}

}  // namespace

NestedLoopScope::NestedLoopScope()
    : saved_guard_depth(guard_depth), saved_dispatch_depth(program_dispatch_depth) {
  ++loop_depth;
  guard_depth = 0;
}

NestedLoopScope::~NestedLoopScope() {
  --loop_depth;
  guard_depth = saved_guard_depth;
  program_dispatch_depth = saved_dispatch_depth;
}

bool exec_leave(int depth) {
  if (depth != loop_depth || program_dispatch_depth != loop_depth) return false;
  loop_leave = true;
  return true;
}

void exec_land(const LoopJump& jump) { code_set(jump.code, jump.span_begin, jump.span_end); }

void exec_set_pending_source(const char* text) {
  std::strncpy(reinterpret_cast<char*>(command_area), text, COMMAND_AREA_SIZE - 1);
  command_area[COMMAND_AREA_SIZE - 1] = 0;
  pending_source_flag = true;
  run_mode |= RUN_COMMAND_WAITING;
}

void exec_command_step() {
  if (run_mode == RUN_PROGRAM) {
    exec_program_loop();
    loop_leave = false;
    return;
  }
  static char source[CMDLINE_SIZE];
  static uint8_t text_line[258];
  if (run_mode & RUN_COMMAND_WAITING) {
    run_mode &= ~RUN_COMMAND_WAITING;
    if (pending_source_flag) {
      pending_source_flag = false;
      con_set_cursor(work_rows - 1, 0);
      std::memcpy(source, command_area, COMMAND_AREA_SIZE);
      source[COMMAND_AREA_SIZE - 1] = 0;
      compile_into_command_area(source);
    } else {
      code_set_command_area();
    }
  } else {
    if (!read_prompt_line(source)) startup_quit();
    if (compile_line_needs_runtime(source)) {
      // A text line: [0x01][source text][0].
      text_line[0] = CMD_MACRO_LINE;
      size_t n = std::strlen(source);
      std::memcpy(text_line + 1, source, n + 1);
      code_set(text_line, text_line, text_line + n + 2);
    } else {
      compile_into_command_area(source);
    }
  }
  program_dispatch_depth = 0;
  run_prompt_command();
  // A dictionary overflow at the prompt may rebuild the store again on the
  // next line.
  name_overflowed = false;
  con_check_break();
}

void exec_guarded_step(int& pending_error) {
  try {
    if (pending_error >= 0) {
      int n = pending_error;
      pending_error = -1;
      err_raise(n);
    }
    exec_command_step();
  } catch (const LoopJump& jump) {
    exec_land(jump);
  } catch (const ErrorRaised& e) {
    // An error that no guard owner took: report it at the command level,
    // outside the handler that caught it.
    guard_depth = 0;
    pending_error = e.number;
  }
}

void exec_command_loop() {
  for (;;) exec_guarded_step(error_to_raise);
}

// The hooks see the line about to run: the one at code_ptr. The line that
// ends every program was never written by anyone: it is not shown.
void exec_trace_line() {
  if (!trace_flag) return;
  exec_line_start = code_ptr;
  bool written = *code_ptr != CMD_END_OF_PROGRAM;
  if (set_echo && written) decompile_echo_line(0);
  if (set_step) err_step_prompt();
  if (set_history && set_dohistory && written) exec_history_hook();
}

void exec_program_loop() {
  exec_trace_line();
  for (;;) {
    exec_line_start = code_ptr;
    uint8_t code = *code_ptr++;
    program_dispatch_depth = loop_depth;
    dispatch_handler(code)();
    if (loop_leave) return;
    name_overflowed = false;
    if (on_command_level != 0 && do_level + 1 <= on_command_level) on_command_level = 0;
    if (break_check_flag) con_check_break();
    prog_advance_line();
    exec_trace_line();
  }
}

void exec_main(int argc, char** argv) {
  scratch_base = scratch_top = loop_buffers;
  scratch_end = loop_buffers + SCRATCH_SIZE;
  store_window = loop_buffers + SCRATCH_SIZE;
  try {
    startup_run(argc, argv);
  } catch (const ErrorRaised& e) {
    // No command level yet: report and end.
    char message[512];
    message_text(e.number, message);
    out_line_feed();
    out_text(message);
    out_line_feed();
    plat_exit(1);
  }
  con_set_cursor(work_rows - 2, 0);
  loop_depth = 1;
  exec_command_loop();
}

void exec_bad_opcode() { err_raise(ERR_INVALID_OPERATION); }

void cmd_note() {}
