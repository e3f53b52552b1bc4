// Operators. A binary operator pops its right operand and leaves the result
// in the left operand's slot; a unary one works on the top slot in place.
// Integer arithmetic is checked and falls back to doubles on overflow, so no
// operand can trap or wrap.
#include "interp/operators.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "interp/code.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/operator_rules.h"
#include "base/set_words.h"

namespace {

// The binary operator's operands: right popped, left stays as the result.
struct Operands {
  ValueSlot& left;
  ValueSlot& right;
};
// Both references are taken before the pop, which leaves the right slot readable. A push may reuse
// that slot, so an operator must be done with right before it pushes.
Operands pop_operands() {
  ValueSlot& right = val_top();
  ValueSlot& left = val_below_top();
  val_pop();
  return {left, right};
}

}  // namespace

// The sum goes to a local first, so a survives an overflow: 2147483647 + 1 returns 1 and leaves a
// at 2147483647.
int num_add_long(int32_t& a, int32_t b) {
  int32_t sum;
  if (__builtin_add_overflow(a, b, &sum)) return 1;
  a = sum;
  return 0;
}

int num_sub_long(int32_t& a, int32_t b) {
  int32_t difference;
  if (__builtin_sub_overflow(a, b, &difference)) return 1;
  a = difference;
  return 0;
}

// Two texts are joined in the left slot, and the length append_text returns becomes its info.
// Other pairs go to rules::add, which reports a bad one by its return code.
void op_add() {
  auto [l, r] = pop_operands();
  if (l.type == VT_CHAR && r.type == VT_CHAR) {
    l.info = static_cast<uint16_t>(rules::append_text(l.text, l.info, r.text, r.info));
    return;
  }
  if (int e = rules::add(l, r); e != rules::OK) expr_error(e);
}

void op_subtract() {
  auto [l, r] = pop_operands();
  if (l.type == VT_CHAR && r.type == VT_CHAR) {
    l.info = static_cast<uint16_t>(rules::subtract_text(l.text, l.info, r.text, r.info));
    return;
  }
  if (int e = rules::subtract(l, r); e != rules::OK) expr_error(e);
}

void op_multiply() {
  auto [l, r] = pop_operands();
  if (int e = rules::multiply(l, r); e != rules::OK) {
    expr_error(e);
    // expr_error can return, so the slot gets a plain integer 0 for the rest of the expression to
    // work on.
    val_set_integer(l, 0, 1);
  }
}

void op_divide() {
  auto [l, r] = pop_operands();
  if (int e = rules::divide(l, r); e != rules::OK) expr_error(e);
}

void op_power() {
  auto [l, r] = pop_operands();
  val_int_to_num(l);
  val_int_to_num(r);
  bool bad = false;
  if (l.type != VT_NUMBER) bad = true, expr_error(ERR_BAD_ARGUMENT);
  if (r.type != VT_NUMBER) bad = true, expr_error(ERR_BAD_ARGUMENT);
  if (bad) return;
  double base = l.real, power = r.real;
  // Domain and pole errors of the power function, decided before the call.
  if ((base < 0 && std::isfinite(power) && power != std::trunc(power)) || (base == 0 && power < 0)) {
    // -8 to the power 0.5 and 0 to the power -1 end here, while -8 to the power 3 passes. The
    // isfinite test lets a NaN power through, which would differ from its own trunc.
    expr_error(ERR_POWER);
    return;
  }
  // The larger of the left operand's decimals and set_decimals counts, up to MAX_DECIMALS. The
  // width is ten places plus the decimals and one for the point: d = 2 gives 13, d = 0 gives 10.
  int d = std::min(std::max<int>(l.info, set_decimals), rules::MAX_DECIMALS);
  val_set_number(l, std::pow(base, power), 10 + d + (d > 0 ? 1 : 0), d);
}

void op_negate() {
  ValueSlot& v = val_top();
  if (int e = rules::negate(v); e != rules::OK) {
    expr_error(e);
    val_set_integer(v, 0, 1);
  }
}

int op_compare_text(const ValueSlot& left, const ValueSlot& right) {
  return rules::compare_text(left.text, left.info, right.text, right.info);
}

// result may be the same slot as left, as op_compare passes it, so it is written only after
// rules::compare has read both operands.
void op_compare_values(int code, ValueSlot& left, ValueSlot& right, ValueSlot& result) {
  bool truth = false;
  int e = rules::compare(code, left, right, truth);
  if (e == ERR_TYPE_MISMATCH) {
    expr_error(e);
    val_set_logical(result, false);
    return;
  }
  if (e != rules::OK) {
    expr_error(e);
    return;
  }
  val_set_logical(result, truth);
}

void op_compare() {
  int code = *code_ptr;
  auto [l, r] = pop_operands();
  op_compare_values(code, l, r, l);
}

void op_exact_equal() {
  auto [l, r] = pop_operands();
  if (l.type != VT_CHAR || r.type != VT_CHAR) {
    expr_error(ERR_TYPE_MISMATCH);
    val_set_logical(l, false);
    return;
  }
  // Lengths are compared first, so memcmp sees equal lengths only, and "AB" differs from "AB "
  // whatever SET EXACT says.
  val_set_logical(l, l.info == r.info && std::memcmp(l.text, r.text, l.info) == 0);
}

int val_find_substring(const ValueSlot& needle, const ValueSlot& text) {
  return rules::find_substring(needle.text, needle.info, text.text, text.info);
}

void op_contains() {
  auto [l, r] = pop_operands();
  if (l.type != VT_CHAR || r.type != VT_CHAR) {
    expr_error(ERR_TYPE_MISMATCH);
    l.type = VT_LOGICAL;
    return;
  }
  // The left operand is the needle: "B" $ "ABC" finds position 2 and gives true, while an empty
  // left text finds 0 and gives false.
  val_set_logical(l, val_find_substring(l, r) != 0);
}

namespace {
void logical_pair(bool is_and) {
  auto [l, r] = pop_operands();
  if (l.type != VT_LOGICAL || r.type != VT_LOGICAL) {
    expr_error(ERR_BAD_ARGUMENT);
    val_set_logical(l, false);
    return;
  }
  val_set_logical(l, is_and ? (l.info && r.info) : (l.info || r.info));
}
}  // namespace

void op_and() { logical_pair(true); }
void op_or() { logical_pair(false); }

void op_not() {
  ValueSlot& v = val_top();
  if (v.type != VT_LOGICAL) {
    expr_error(ERR_DATA_TYPE);
    v.type = VT_LOGICAL;
  }
  v.info = v.info ? 0 : 1;
}

void op_true() { val_set_logical(val_push(), true); }
void op_false() { val_set_logical(val_push(), false); }
