// Expression code interpreter: runs the postfix items between 0xFC and 0xFD
// on the value stack: opcodes through the opcode table, operand items
// through the evaluation entry's operand reader, and the forward jumps of
// IIF() and of the short-circuit .AND. and .OR..
#pragma once
#include <cstdint>

#include "interp/code.h"

// Runs items from code_ptr (just behind the 0xFC) up to and including the
// 0xFD that the run reaches; leaves code_ptr behind it.
void expr_run();

// Raises 903 when fewer than n bytes of the current line remain at code_ptr
// (compiled files are outside input). Inline: every item read checks it.
[[noreturn]] void expr_need_fail();
inline void expr_need(int n) {
  if (code_span_end && code_ptr >= code_span_begin && code_ptr <= code_span_end &&
      code_span_end - code_ptr < n) [[unlikely]]
    expr_need_fail();
}
