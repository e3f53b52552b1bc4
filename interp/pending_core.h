// Services of later modules that the interpreter's core calls before they
// exist. All have landed; the declarations stay for the core's callers.
#pragma once
#include <cstdint>

// Tables and locks.
void lock_release_automatic();
void area_show_position();
void area_close_all();
// Status line (screen/status_line.h).
void status_redraw(int mask);
// Programs.
extern int do_level;
extern bool scrambled_loaded;
void prog_set_run_mode(int mode);
void prog_store_init();
void prog_next_line();
void prog_advance_line();
void prog_return_from_prompt();
void prog_suspend_from_step();
const char* prog_running_name();
const char* prog_level_caller(int level);
// Macro substitution.
void exec_expand_macros(int mode);
