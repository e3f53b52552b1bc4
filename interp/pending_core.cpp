// Placeholders for what the interpreter's core calls in modules not built
// yet. Each is weak: the real definition wins when it lands.
#include "interp/error.h"
#include "interp/loop.h"
#include "interp/pending_core.h"

__attribute__((weak)) void lock_release_automatic() {}
__attribute__((weak)) void area_show_position() {}
__attribute__((weak)) void area_close_all() {}
__attribute__((weak)) int do_level = -1;
__attribute__((weak)) bool scrambled_loaded = false;
__attribute__((weak)) void prog_set_run_mode(int mode) { run_mode = mode; }
__attribute__((weak)) void prog_next_line() {}
__attribute__((weak)) void prog_store_init() {}
// No program store yet: a program loop has nothing to run.
__attribute__((weak)) void prog_advance_line() {
  run_mode = RUN_INTERACTIVE;
  err_jump_to_loop();
}
__attribute__((weak)) void prog_return_from_prompt() { err_raise(233); }
__attribute__((weak)) void prog_suspend_from_step() { run_mode = RUN_SUSPENDED_AT_STEP; }
__attribute__((weak)) const char* prog_running_name() { return ""; }
__attribute__((weak)) const char* prog_level_caller(int) { return ""; }
__attribute__((weak)) void exec_expand_macros(int) { err_raise(1); }
