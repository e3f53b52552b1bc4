// Evaluation entry: runs the expression at code_ptr into a caller's slot in
// the caller's mode (errors raised or collected, integers kept or widened,
// user-defined functions allowed or not); reads the operand items of
// expression code (names, fields, literals, array elements) and carries out
// user-defined function calls.
#pragma once
#include <cstdint>

#include "interp/value_stack.h"

// Evaluation mode flags.
enum : int {
  EVAL_COLLECT_ERRORS = 1,
  EVAL_KEEP_INTEGERS = 4,
  EVAL_FUNCTIONS = 8,
};

extern int eval_flags;  // mode of the evaluation in progress
extern int eval_error;  // first error recorded in collect-errors mode

// Evaluates the expression at code_ptr (on its 0xFC byte) into slot and
// leaves code_ptr behind its 0xFD. Returns the collected error (always 0
// unless EVAL_COLLECT_ERRORS is given).
int expr_eval_flags(ValueSlot& slot, int flags);
// The same through the value stack alone, without the quick evaluator
// (expr_quick.h) that expr_eval_flags tries first.
int expr_eval_full(ValueSlot& slot, int flags);
void expr_eval(ValueSlot& slot);

// The evaluator's error report: recorded in collect-errors mode (except
// error 0), raised otherwise.
void expr_error(int code);

// Reads the operand item at code_ptr into the slot just pushed.
void expr_push_operand_guarded(ValueSlot& slot);
void expr_push_operand(ValueSlot& slot);

// Back to idle after an error unwound an evaluation: no evaluation in
// progress, mode and error word cleared. The error recovery calls it.
void eval_reset();

// Runs a program or procedure as a user-defined function. The evaluator has
// parked its own state and cleared the mode (eval_flags 0, no evaluation in
// progress, no guard armed), so the runner starts the program as DO would:
// the arguments (count of them, first to last) become its parameters by
// value, the program runs in a nested command loop, and its RETURN value is
// copied into result, which stays type 0 when the program returned none (the
// evaluator then raises 200). Errors simply propagate. The DO machinery
// installs the runner; until then every call reports the program as not
// found (error 120 with its name).
using UdfCallHook = void (*)(const char* name, ValueSlot* const* args, int count, ValueSlot& result);
extern UdfCallHook udf_call_hook;
