// Error service: numbered errors raised anywhere in the system, the error
// guards, ON ERROR / ON ESCAPE / ON KEY, the break check's reactions, the
// STEP and Cancel/Ignore/Suspend prompts.
//
// Raising never returns. While a guard is armed (an ErrorGuard in scope) the
// error is thrown as ErrorRaised to the innermost guard's owner, which
// recovers or raises again. Otherwise the service cleans up, shows the
// message and throws LoopJump back to the innermost command loop. When no
// command loop runs (unit tests), errors are thrown as ErrorRaised.
#pragma once
#include <cstdint>

struct ErrorRaised {
  int number;
};

// Back to the innermost command loop (the command-level recovery point).
// It carries the line the loop is to go on with (code_ptr when it was
// thrown), so that state restored while unwinding cannot move it.
struct LoopJump {
  const uint8_t* code;
  const uint8_t* span_begin;
  const uint8_t* span_end;
};

extern int current_error;
extern char on_error_text[256], on_escape_text[256], on_key_text[256];
extern int on_key_number;
extern bool on_error_running;
extern int on_command_level;
extern bool text_block_open;
extern int loop_depth;  // command loops running: 1 at the prompt, more inside functions

// Arms the error guard for its lifetime; guards nest, and leaving the scope
// by any path (return, error, jump) disarms this one and keeps the outer.
struct ErrorGuard {
  ErrorGuard();
  ~ErrorGuard();
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;
  int saved_depth;
};
extern int guard_depth;

[[noreturn]] void err_raise(int number);
[[noreturn]] void err_raise_text(int number, const char* text);
[[noreturn]] void err_raise_core(int number, const char* text);
[[noreturn]] void err_jump_to_loop();

void err_print_call_trace();
void err_prompt_cancel_ignore_suspend();
void err_step_prompt();
void err_escape();
void err_on_key();
void err_store_on_command(char* buffer);
void err_install_handlers();
void err_break_handler();
[[noreturn]] void err_critical_abort();
[[noreturn]] void ovl_fatal_exit();

// The failing line or message saved when ON ERROR fired (MESSAGE(1)), or
// nullptr when none.
const char* err_failing_line_text();

// Writes a line feed to the output channels.
void err_line_feed();
