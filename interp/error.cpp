// Error service. Errors are C++ exceptions: ErrorRaised to an armed guard,
// LoopJump to the command loop once the message is out.
#include "interp/error.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/decompile.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/messages.h"
#include "interp/program_store.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/memory.h"
#include "services/output.h"
#include "base/set_words.h"
#include "storage/workarea.h"
#include "interp/set_command.h"
#include "interp/startup.h"
#include "interp/variables.h"
#include "screen/get_editor.h"
#include "screen/status_line.h"
#include "platform/backend.h"
#include "platform/cp866.h"
#include "engine/area_commands.h"
#include "interp/do_control.h"
#include "storage/locking.h"

char on_error_text[256], on_escape_text[256], on_key_text[256];
int on_key_number = 0;
bool on_error_running = false;
int on_command_level = 0;
bool text_block_open = false;
int loop_depth = 0;

namespace {

char failing_line[256];
bool failing_line_set = false;

// An error raised while an error is being reported (the cleanup, the echo
// of a line that does not decode, a failing output channel) must never start
// the report again: inside a report it is thrown as ReportFault, which the
// report drops where it can go on without the part that failed.
struct ReportFault {
  int number;
};
int report_depth = 0;
int reporting_error = 0;  // the number the report is about
struct ReportScope {
  ReportScope() { ++report_depth; }
  ~ReportScope() { --report_depth; }
  ReportScope(const ReportScope&) = delete;
  ReportScope& operator=(const ReportScope&) = delete;
};

// Runs one part of a report; false when an error inside it was dropped.
template <typename Part> bool report_part(Part part) {
  ReportScope scope;
  try {
    part();
    return true;
  } catch (const ReportFault&) {
    return false;
  }
}

constexpr const char* CANCEL_PROMPT = "<C>-снять,<I>-продолжить,<S>-останов     "_cp;
constexpr const char* STEP_PROMPT = "<Blank>-продолжить,<S>-останов,<Esc>-выход            "_cp;

// The prompt goes on the status area's message row when it is shown (the
// row keeps its own message, drawn again by the confirmation), else after
// a line feed.
void show_prompt(const char* text) {
  if (set_status) {
    const char* saved = status_line.message23;
    status_line.message23 = text;
    status_redraw(STATUS_ROW23);
    status_line.message23 = saved;
    return;
  }
  out_line_feed();
  out_text(text);
}

void confirm(const char* text) {
  if (set_status) status_redraw(STATUS_ROW23);
  else out_text(text);
}

// Cleanup of an error that reaches the command level, in the fixed order.
void release_after_error() {
  eval_reset();
  // Temporary blocks of a command that waits on a user-defined function
  // (a nested loop) still belong to it: free them only at the outer level.
  if (loop_depth <= 1) mem_free_temporaries();
  set_console = true;
  lock_release_automatic();
  // An error out of an edit leaves neither a read-only field nor raw keys
  // behind (Ctrl-S pauses output again).
  get_read_only = 0;
  con_raw_keys = 0;
  prog_set_run_mode(run_mode & ~RUN_COMMAND_WAITING);
  status_redraw(0x80);
  area_show_position();
}

// Compiles an ON command's text into the command area and runs it there.
[[noreturn]] void run_on_command(const char* text) {
  int n = compile_line(text, command_area, COMMAND_AREA_SIZE);
  if (n < 0) err_raise(-n);
  code_set_command_area();
  if (run_mode != RUN_PROGRAM) run_mode |= RUN_COMMAND_WAITING;
  err_jump_to_loop();
}

// In a program: the extra text or else the failing line, the call trace
// and the Cancel/Ignore/Suspend prompt. At the prompt: back to the loop.
[[noreturn]] void report_in_program(const char* text, bool text_shown) {
  if (run_mode != RUN_PROGRAM) err_jump_to_loop();
  report_part([&] {
    if (!text) {
      decompile_echo_line(1);
    } else if (!text_shown) {
      out_line_feed();
      out_text(text);
    }
  });
  if (!report_part([] { err_print_call_trace(); })) err_jump_to_loop();
  err_prompt_cancel_ignore_suspend();
  err_jump_to_loop();
}

// ON KEY = n: the key number, 1 to 32767.
int eval_key_number() {
  ValueSlot slot{};
  expr_eval(slot);
  double v = slot.type == VT_INTEGER ? double(slot.integer) : slot.type == VT_NUMBER ? slot.real : 0;
  if (!(v >= 1 && v < 32768)) err_raise(ERR_SYNTAX);
  return int(v);
}

// Every raise starts here, guarded or not.
int prepare_raise(int n) {
  text_block_open = false;
  var_current_table = var_table;  // a store into an element block was cut short
  var_current_block = 0;
  if (n == 101 && file_open_reason != 0) n = file_open_reason;
  return n;
}

// An error that no guard took.
[[noreturn]] void report_error(int n, const char* text) {
  if (loop_depth == 0) throw ErrorRaised{n};
  if (report_depth > 0) {
    current_error = reporting_error;  // ERROR() keeps the error being reported
    throw ReportFault{n};
  }
  reporting_error = n;

  // A command that worked in another area (a relation, COPY's area 0) is cut
  // short: the area chosen with SELECT is current again. Guard owners put
  // their own area back, so this waits until no guard took the error.
  area_current = area_selected;
  area_current_ptr = &work_areas[size_t(area_selected)];

  report_part(release_after_error);
  char message[512];
  int flags = message_text(n, message);
  bool fatal = flags != -1 && (flags & ERROR_FLAG_FATAL);

  if (on_error_running || fatal) {
    bool shown = report_part([&] {
      out_line_feed();
      out_text(message);
    });
    if (fatal) {
      plat_set_exit_message(message);  // still to be read once the screen is gone
      err_fatal_exit();
    }
    if (!shown) err_jump_to_loop();
    report_in_program(text, false);
  }
  if (on_error_text[0]) {
    on_error_running = true;
    char line[512];
    bool decoded = run_mode == RUN_PROGRAM && prog_running_name()[0] &&
                   report_part([&] { decompile_current_line(line); });
    const char* source = decoded ? line : message;
    std::size_t length = strnlen(source, sizeof failing_line - 1);
    std::memcpy(failing_line, source, length);
    failing_line[length] = 0;
    failing_line_set = true;
    run_on_command(on_error_text);
  }
  bool shown = report_part([&] {
    if (message[0]) {
      out_line_feed();
      out_text(message);
    }
    if (text) {
      out_line_feed();
      out_text(text);
    }
  });
  if (!shown) err_jump_to_loop();
  report_in_program(text, true);
}

// ON KEY without a key number reacts to any key typed while no ON command runs.
void key_typed() {
  if (on_key_text[0] == 0 || on_key_text[0] == '\n') return;
  if (on_command_level == 0 && on_key_number == 0) err_on_key();
}

bool on_error_set() { return on_error_text[0] != 0 && on_error_text[0] != '\n'; }

}  // namespace

void err_install_hooks() {
  err_hooks =
      ErrorHooks{prepare_raise, report_error, err_escape, key_typed, err_critical_abort, on_error_set};
}

void err_jump_to_loop() {
  if (loop_depth == 0) throw ErrorRaised{current_error};
  throw LoopJump{code_ptr, code_span_begin, code_span_end};
}

const char* err_failing_line_text() { return failing_line_set ? failing_line : nullptr; }

void err_print_call_trace() {
  static const char* prefix = "Вызвана из -\x10 "_cp;
  const char* name = prog_running_name();
  if (name && name[0]) {
    out_line_feed();
    out_text(prefix);
    out_text(name);
  }
  for (int level = do_level; level >= 0; --level) {
    const char* caller = prog_level_caller(level);
    if (caller && caller[0]) {
      out_line_feed();
      out_text(prefix);
      out_text(caller);
    }
  }
}

void err_prompt_cancel_ignore_suspend() {
  show_prompt(CANCEL_PROMPT);
  for (;;) {
    int key = out_read_key();
    if (key >= 'a' && key <= 'z') key -= 32;
    if (key == 'C' || key == 13) {
      confirm("C     ");
      cmd_cancel();
      err_jump_to_loop();
    }
    if (key == 'I') {
      confirm("I     ");
      if (run_mode == RUN_PROGRAM) prog_next_line();
      err_jump_to_loop();
    }
    if (key == 'S') {
      confirm("S      ");
      cmd_suspend();
      err_jump_to_loop();
    }
    if (key < 0) {  // no more input: cancel, as C would
      cmd_cancel();
      err_jump_to_loop();
    }
    if (set_bell) con_bell();
  }
}

void err_step_prompt() {
  show_prompt(STEP_PROMPT);
  int key = out_read_key();
  if (key == 's' || key == 'S') {
    out_text("S      ");
    prog_suspend_from_step();
    return;
  }
  if (set_status) status_redraw(STATUS_ROW23);
  if (key == 27 || key < 0) {
    cmd_cancel();
    err_jump_to_loop();
  }
}

void err_escape() {
  break_flag = false;
  if (on_command_level != 0) return;
  if (on_escape_text[0]) {
    on_command_level = do_level + 1;
    run_on_command(on_escape_text);
  }
  set_console = true;
  out_interrupted_message();
  if (run_mode == RUN_PROGRAM) {
    err_print_call_trace();
    err_prompt_cancel_ignore_suspend();
  }
}

void err_on_key() {
  break_flag = false;
  if (on_command_level != 0) return;
  if (!on_key_text[0]) return;
  on_command_level = do_level + 1;
  run_on_command(on_key_text);
}

void err_store_on_command(char* buffer) {
  CodeToken token;
  if (*code_ptr == CODE_LINE_END || expr_read_token(token) != TOKEN_TEXT || token.width == 0) {
    buffer[0] = 0;
    return;
  }
  const char* p = token.text;
  while (*p == ' ' || *p == '\t') ++p;
  size_t n = std::strlen(p);
  if (n > 254) n = 254;
  std::memcpy(buffer, p, n);
  buffer[n] = '\n';
  buffer[n + 1] = 0;
  if (n == 0) buffer[0] = 0;
}

void cmd_on() {
  CodeToken token;
  expr_read_token(token);
  switch (token.code) {
    case KW_ESCAPE: err_store_on_command(on_escape_text); break;
    case KW_ERROR: err_store_on_command(on_error_text); break;
    case KW_KEY:
      // ON KEY without "=" reacts to any key again.
      on_key_number = 0;
      if (*code_ptr == KW_EQUAL) {
        ++code_ptr;
        on_key_number = eval_key_number();
      }
      err_store_on_command(on_key_text);
      if (!on_key_text[0]) on_key_number = 0;
      break;
    default: return;
  }
  set_recompute_trace_flags();
}

// Ctrl-C is ignored, as the DOS vector pointed at an empty routine. A
// handler rather than SIG_IGN, so that programs started by RUN get the
// default again.
void err_install_handlers() {
  std::signal(SIGINT, [](int) { err_break_handler(); });
  con_install_int24();
}

void err_break_handler() {}

void err_critical_abort() {
  set_printer = false;
  set_device = SET_DEVICE_SCREEN;
  status_redraw(0x80);
  err_raise(ERR_INTERRUPTED);
}

void err_fatal_exit() {
  out_line_feed();
  startup_shutdown();
  plat_exit(1);
}
