// Expression code interpreter. Compiled code may come from files, so every
// item is checked against the line's end and a jump may not leave the line.
#include "interp/expr_run.h"

#include "interp/code.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/tables.h"
#include "interp/value_stack.h"

namespace {

// Inside the current line, its end included: a read at the end is a read
// past it.
bool in_span(const uint8_t* p) { return code_span_end && p >= code_span_begin && p <= code_span_end; }

// Forward jump over d bytes behind the offset byte.
void jump() {
  expr_need(2);
  bool checked = in_span(code_ptr);
  const uint8_t* target = code_ptr + 2 + code_ptr[1];
  if (checked && target >= code_span_end) err_raise(ERR_BAD_EXPRESSION_OPERAND);
  code_ptr = target;
}

void step_over_jump() {
  expr_need(2);
  code_ptr += 2;
}

// Truth of the top value for a jump item; reports 901 when it is not logical.
bool top_truth() {
  const ValueSlot& v = val_top();
  if (v.type != VT_LOGICAL) expr_error(ERR_BAD_ARGUMENT);
  return v.info != 0;
}

}  // namespace

void expr_need_fail() { err_raise(ERR_BAD_EXPRESSION_OPERAND); }

void op_nop() {}
void op_invalid() { expr_error(ERR_EXPRESSION_OPERATION); }

void expr_run() {
  for (;;) {
    expr_need(1);
    uint8_t b = *code_ptr;
    if (b < CODE_ELEMENT) {
      opcode_table[b]();
      ++code_ptr;
      continue;
    }
    switch (b) {
      case CODE_EXPR_END: ++code_ptr; return;
      case CODE_JUMP_IF_FALSE:
        if (!top_truth()) jump();
        else step_over_jump();
        break;
      case CODE_JUMP_IF_TRUE:
        if (top_truth()) jump();
        else step_over_jump();
        break;
      case CODE_POP_JUMP_FALSE: {
        bool truth = top_truth();
        val_pop();
        if (!truth) jump();
        else step_over_jump();
        break;
      }
      case CODE_JUMP: jump(); break;
      case CODE_ELEMENT:
        // Never written by the compiler; refusing it keeps the loop from
        // standing on it for ever.
        err_raise(ERR_BAD_EXPRESSION_OPERAND);
      default: expr_push_operand_guarded(val_push()); break;
    }
  }
}
