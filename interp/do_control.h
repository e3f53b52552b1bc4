// DO and the control flow of programs: DO levels and their records, the
// control stack of open DO WHILE, IF and DO CASE blocks, the DO WHILE
// scratch area, parameters by reference and by value, RETURN, CANCEL,
// SUSPEND and RESUME, the run-mode texts, and user-defined function calls
// (a program run in a nested command loop while its caller's evaluation
// waits).
#pragma once
#include <cstdint>
#include <vector>

#include "interp/program_store.h"
#include "interp/references.h"
#include "interp/value_stack.h"

inline constexpr int MAX_DO_LEVEL = 23;
inline constexpr int DO_LEVELS = 24;
inline constexpr int CONTROL_STACK_SIZE = 64;
inline constexpr int PARAM_AREA_SIZE = 8192;

enum : uint8_t {
  CONTROL_WHILE = 's',
  CONTROL_CASE = ' ',
  CONTROL_IF = '%',
};

// Offsets are from the program's start; held in 32 bits so that programs
// of more than 64 KB of code loop and return at the right place.
struct ControlEntry {
  uint8_t kind;
  uint8_t taken;         // IF and DO CASE: a branch has been decided
  uint16_t cond_length;  // DO WHILE: bytes of the saved condition
  uint32_t start;        // DO WHILE line
  uint32_t end;          // its ENDDO once known, 0 until then
  uint8_t* condition;    // DO WHILE: the saved condition in the scratch area
};

// What a nested run of a program (a user-defined function, DO from READ)
// leaves in the record of the level it entered, until that level returns.
struct PendingCall {
  int level;
  bool returned;
  bool abandoned;  // CANCEL or RETURN TO MASTER dropped the waiting caller
  int depth;       // loop depth of the nested loop that runs the call
  int line_length;
  uint8_t line[256];  // the waiting line, for the names a store reset keeps
  PendingCall* outer;
};

struct DoLevel {
  char caller_file[PROGRAM_NAME_SIZE];  // empty when the caller was the prompt
  uint32_t caller_offset;               // the DO line, from the caller's start
  int control_top;
  uint8_t* scratch_top;
  PendingCall* saved;  // 0 = none
  uint8_t caller_run_mode;
  bool caller_privates;
  bool caller_from_procedure;  // the caller came from the procedure file
};

struct ParameterEntry {
  uint8_t kind;     // 'E' value, 'L' variable by reference
  uint16_t name;    // 'L': the caller's variable name
  int target_slot;  // 'L': the caller's variable slot
  ValueSlot value;  // 'E'
};

struct ParameterBlock {
  int count = 0;
  int used = 0;  // bytes of the 8 KB parameter area taken: 275 a value, 13 a reference
  std::vector<ParameterEntry> entries;
};

extern int do_level;
extern DoLevel do_levels[DO_LEVELS];
extern ControlEntry control_stack[CONTROL_STACK_SIZE];
extern int control_top;
extern ValueSlot return_value_slot;
extern PendingCall* pending_calls;  // innermost first

void prog_do(PendingCall* saved);
void prog_do_guarded();
void prog_push_level(const char* name, ParameterBlock* block, PendingCall* saved);
void prog_return(int kind, bool from_prompt);
void prog_return_from_prompt();
void prog_exit_loop();
void prog_loop_test(bool from_enddo);
void prog_set_run_mode(int mode);
void prog_suspend_from_step();
void prog_build_with_list(ParameterBlock& block);
void prog_add_value_parameter(ParameterBlock& block, const ValueSlot& value);
void prog_bind_parameters(ParameterBlock& block);
void prog_restore_recovery_point();

// The user-defined function runner the evaluator calls.
void prog_call_function(const char* name, ValueSlot* const* args, int count, ValueSlot& result);
// Marks the names of every waiting line (store reset).
void prog_mark_pending_calls();
// The running program's file name ("" when none) and the caller of a level.
const char* prog_running_name();
const char* prog_level_caller(int level);
// Start of the current program in the store (0 when none).
uint32_t prog_current_start();
// Whether the program of an active DO level came from the procedure file.
bool prog_procedure_in_use();
// Back to the state of a fresh start (tests).
void prog_control_reset();
