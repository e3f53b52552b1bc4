// The command loops: the interactive loop at the dot prompt and the program
// loop that runs compiled lines out of the program store, with the run
// modes and the interpreter state they share.
#pragma once
#include <cstdint>

struct LoopJump;

enum : int {
  RUN_PROGRAM = 0,
  RUN_INTERACTIVE = 1,
  RUN_SUSPENDED = 2,
  RUN_COMMAND_WAITING = 4,
  RUN_SUSPENDED_AT_STEP = 10,
};

inline constexpr int SCRATCH_SIZE = 2048;
inline constexpr int WINDOW_SIZE = 2048;

extern int run_mode;
extern bool pending_source_flag;
extern bool trace_flag;
extern bool break_check_flag;
extern uint8_t* scratch_base;
extern uint8_t* scratch_top;
extern uint8_t* scratch_end;
extern uint8_t* store_window;
extern int work_rows;
// The command code of the line being run (for its text after an error).
extern const uint8_t* exec_line_start;

// Runs the start-up and the loops; never returns.
[[noreturn]] void exec_main(int argc, char** argv);
// One pass of the interactive loop: runs one waiting command or one typed line
// (or hands over to the program loop).
void exec_command_step();
// One step of a command loop: raises the error left by the previous step
// (so its report runs outside any catch), runs exec_command_step and lands
// jumps; an error nobody took is left in pending_error for the next step.
void exec_guarded_step(int& pending_error);
// Runs command loops until a LoopJump is not for them; used at the top level.
[[noreturn]] void exec_command_loop();
// Runs program lines; comes back only when loop_leave was set by the line it
// ran (a function's program returned to its caller: see exec_leave).
void exec_program_loop();

// Where a function's program returns to its caller waiting in a nested loop,
// the nested loop ends with the line that returned, as a jump to the loop
// would have ended it, without the jump: exec_leave tells whether that may be
// done here (the line is the program loop's of the innermost loop, `depth`)
// and then sets loop_leave, which that program loop and the command step
// obey at once.
extern bool loop_leave;
bool exec_leave(int depth);

// Held by whoever runs a command loop on behalf of a waiting command (a
// user-defined function, DO from READ): counts the loop (so the error
// recovery leaves the waiting command's temporary blocks alone) and keeps
// the waiting command's error guards out of reach of the nested program's
// errors, restoring both when the nested loop ends by any path.
struct NestedLoopScope {
  NestedLoopScope();
  ~NestedLoopScope();
  NestedLoopScope(const NestedLoopScope&) = delete;
  NestedLoopScope& operator=(const NestedLoopScope&) = delete;
  int saved_guard_depth;
  int saved_dispatch_depth;
};

// A loop that caught a LoopJump goes on with the line it names.
void exec_land(const LoopJump& jump);

// Puts source text into the command area to be compiled and run as the next
// command at the prompt (the first command given on the command line).
void exec_set_pending_source(const char* text);

// Runs the trace hooks (ECHO, STEP, HISTORY) for the line at code_ptr.
void exec_trace_line();
