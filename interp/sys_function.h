// SYS(n [, a [, b]]): the system's answers (machine name, clock, names of
// the current settings, memory statistics, index keys, the running program)
// and the conversions without a function of their own, with the national
// folding of SYS(20). The opcode handler func_sys is declared in
// interp/handlers.h.
#pragma once
#include "interp/value_stack.h"

// The first argument's slot becomes the C result; the further arguments
// are the slots that follow it. Returns the result's length.
int expr_sys_function(ValueSlot& result, int count);

// Folds the first n characters (0..127) of text into out (2n characters and
// a zero byte): the folded text, then one sort key per letter unit.
void expr_sys_fold_national(const char* text, char* out, int n);

// The GET variable's name while an ON KEY procedure runs from READ (READ
// sets it and clears it); nullptr otherwise.
extern const char* read_on_key_variable;
