// Error service: what happens to a raised error that no guard takes (the
// cleanup, the message, ON ERROR, the return to the command loop), ON ESCAPE
// and ON KEY, the break check's reactions, the STEP and Cancel/Ignore/Suspend
// prompts. Raising itself is in base/error_raise.h; this service installs
// its hooks there.
//
// Once the service has the error it cleans up, shows the message and throws
// LoopJump back to the innermost command loop. When no command loop runs
// (unit tests), errors are thrown as ErrorRaised.
#pragma once
#include <cstdint>

#include "base/error_raise.h"

// Back to the innermost command loop (the command-level recovery point).
// It carries the line the loop is to go on with (code_ptr when it was
// thrown), so that state restored while unwinding cannot move it.
struct LoopJump {
  const uint8_t* code;
  const uint8_t* span_begin;
  const uint8_t* span_end;
};

extern char on_error_text[256], on_escape_text[256], on_key_text[256];
extern int on_key_number;
extern bool on_error_running;
extern int on_command_level;
extern bool text_block_open;
extern int loop_depth;  // command loops running: 1 at the prompt, more inside functions

// Installs the service's hooks into the raising interface (err_hooks).
void err_install_hooks();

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
[[noreturn]] void err_fatal_exit();

// The failing line or message saved when ON ERROR fired (MESSAGE(1)), or
// nullptr when none.
const char* err_failing_line_text();
