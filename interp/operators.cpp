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
#include "base/set_words.h"

namespace {

bool set_exact_on() { return set_exact != 0; }
int set_decimals_value() { return set_decimals; }

constexpr int MAX_NUMBER_WIDTH = 40;
constexpr int MAX_DECIMALS = 16;

// The 11-bit biased exponent field.
int exponent_field(double x) { return static_cast<int>((std::bit_cast<uint64_t>(x) >> 52) & 0x7FF); }

int16_t cap_width(int w) { return static_cast<int16_t>(w >= MAX_NUMBER_WIDTH ? MAX_NUMBER_WIDTH : w); }
int16_t saturate_width(int w) { return static_cast<int16_t>(std::min(w, INT16_MAX)); }

bool is_numeric(uint8_t type) { return type == VT_NUMBER || type == VT_INTEGER; }

// Widens both operands; false when either is no number.
bool widen_pair(ValueSlot& l, ValueSlot& r) {
  val_int_to_num(l);
  val_int_to_num(r);
  return l.type == VT_NUMBER && r.type == VT_NUMBER;
}

// Sum or difference of doubles: a result tiny against the right operand is
// cancellation of nearly equal operands and becomes exactly zero.
void add_reals(ValueSlot& l, const ValueSlot& r, double result) {
  if (exponent_field(result) + 44 < exponent_field(r.real)) result = 0;
  int i = std::max(l.width - l.info, r.width - r.info);
  int d = std::min<int>(std::max(l.info, r.info), MAX_DECIMALS);
  val_set_number(l, result, cap_width(i + d + 1), d);
}

void add_integers_width(ValueSlot& l, const ValueSlot& r) {
  l.width = cap_width(std::max(l.width, r.width) + 1);
  l.info = 0;
}

bool is_blank_date(const ValueSlot& d) { return d.real == 0; }

int compare_reals(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return 1;
  int s = num_signed_exponent(a) - num_signed_exponent(b);
  if (s > 1) return 1;
  if (s < -1) return -1;
  double diff = a - b;
  if (diff == 0) return 0;
  if (std::isnan(diff)) return a == b ? 0 : 1;  // equal infinities
  if (exponent_field(b) > exponent_field(diff) + 44) return 0;
  return diff < 0 ? -1 : 1;
}

// The binary operator's operands: right popped, left stays as the result.
struct Operands {
  ValueSlot& left;
  ValueSlot& right;
};
Operands pop_operands() {
  ValueSlot& right = val_top();
  ValueSlot& left = val_below_top();
  val_pop();
  return {left, right};
}

void append_text(ValueSlot& l, const char* text, int length) {
  int n = std::clamp(length, 0, MAX_TEXT_LENGTH - static_cast<int>(l.info));
  std::memmove(l.text + l.info, text, static_cast<size_t>(n));
  l.info = static_cast<uint16_t>(l.info + n);
  l.text[l.info] = 0;
}

}  // namespace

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

void op_add() {
  auto [l, r] = pop_operands();
  switch (type_pair(l.type, r.type)) {
    case type_pair('C', 'C'): append_text(l, r.text, r.info); return;
    case type_pair('D', 'I'):
    case type_pair('D', 'N'):
      val_int_to_num(r);
      if (!is_blank_date(l)) l.real += r.real;
      return;
    case type_pair('I', 'D'):
    case type_pair('N', 'D'):
      val_int_to_num(l);
      l.real = is_blank_date(r) ? 0 : l.real + r.real;
      l.type = VT_DATE;
      return;
    case type_pair('I', 'I'):
      if (num_add_long(l.integer, r.integer) == 0) {
        add_integers_width(l, r);
        return;
      }
      [[fallthrough]];
    case type_pair('I', 'N'):
    case type_pair('N', 'I'):
    case type_pair('N', 'N'):
      widen_pair(l, r);
      add_reals(l, r, l.real + r.real);
      return;
    default: expr_error(ERR_TYPE_MISMATCH);
  }
}

void op_subtract() {
  auto [l, r] = pop_operands();
  switch (type_pair(l.type, r.type)) {
    case type_pair('C', 'C'): {
      // The left's trailing blanks move behind the right text.
      int blanks = 0;
      while (blanks < l.info && l.text[l.info - 1 - blanks] == ' ') ++blanks;
      l.info = static_cast<uint16_t>(l.info - blanks);
      append_text(l, r.text, r.info);
      while (blanks-- > 0 && l.info < MAX_TEXT_LENGTH) l.text[l.info++] = ' ';
      l.text[l.info] = 0;
      return;
    }
    case type_pair('D', 'D'): {
      double days = (is_blank_date(l) || is_blank_date(r)) ? 0 : std::trunc(l.real - r.real);
      if (std::fabs(days) < 2147483648.0) val_set_integer(l, static_cast<int32_t>(days), 10);
      else val_set_number(l, days, 10, 0);
      return;
    }
    case type_pair('D', 'I'):
    case type_pair('D', 'N'):
      val_int_to_num(r);
      if (!is_blank_date(l)) l.real -= r.real;
      return;
    case type_pair('I', 'I'):
      if (num_sub_long(l.integer, r.integer) == 0) {
        add_integers_width(l, r);
        return;
      }
      [[fallthrough]];
    case type_pair('I', 'N'):
    case type_pair('N', 'I'):
    case type_pair('N', 'N'):
      widen_pair(l, r);
      add_reals(l, r, l.real - r.real);
      return;
    default: expr_error(ERR_TYPE_MISMATCH);
  }
}

void op_multiply() {
  auto [l, r] = pop_operands();
  if (!is_numeric(l.type) || !is_numeric(r.type)) {
    expr_error(ERR_DATA_TYPE);
    val_set_integer(l, 0, 1);
    return;
  }
  if (l.type == VT_INTEGER && r.type == VT_INTEGER) {
    int64_t product = int64_t{l.integer} * r.integer;
    if (product >= INT32_MIN && product <= INT32_MAX) {
      val_set_integer(l, static_cast<int32_t>(product), saturate_width(l.width + r.width + 1));
      return;
    }
  }
  widen_pair(l, r);
  int w = l.width + r.width + ((l.info == 0 || r.info == 0) ? 1 : 0);
  int d = std::min(l.info + r.info, MAX_DECIMALS);
  val_set_number(l, l.real * r.real, cap_width(w), d);
}

void op_divide() {
  auto [l, r] = pop_operands();
  if (!widen_pair(l, r)) {
    expr_error(ERR_DATA_TYPE);
    return;
  }
  // No test for a zero divisor: the quotient is IEEE's infinity or NaN.
  int i = (l.width - l.info) + (r.width - r.info) - 1 - ((l.info > 0 || r.info > 0) ? 1 : 0);
  int d = std::max({static_cast<int>(l.info), static_cast<int>(r.info), set_decimals_value()});
  val_set_number(l, l.real / r.real, cap_width(i + d + (d > 0 ? 1 : 0)), d);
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
    expr_error(ERR_POWER);
    return;
  }
  int d = std::min(std::max<int>(l.info, set_decimals_value()), MAX_DECIMALS);
  val_set_number(l, std::pow(base, power), 10 + d + (d > 0 ? 1 : 0), d);
}

void op_negate() {
  ValueSlot& v = val_top();
  if (v.type == VT_INTEGER) {
    if (v.integer == INT32_MIN) val_set_number(v, 2147483648.0, v.width, 0);
    else v.integer = -v.integer;
  } else if (v.type == VT_NUMBER) {
    if (v.real != 0) v.real = -v.real;
  } else {
    expr_error(ERR_BAD_ARGUMENT);
    val_set_integer(v, 0, 1);
    return;
  }
  v.width = saturate_width(v.width + 1);
}

int op_compare_text(const ValueSlot& left, const ValueSlot& right) {
  const auto* a = reinterpret_cast<const unsigned char*>(left.text);
  const auto* b = reinterpret_cast<const unsigned char*>(right.text);
  int la = left.info, lb = right.info;
  if (set_exact_on()) {
    // The shorter text counts as padded with blanks.
    int n = std::max(la, lb);
    for (int i = 0; i < n; ++i) {
      int ca = i < la ? a[i] : ' ';
      int cb = i < lb ? b[i] : ' ';
      if (ca != cb) return ca - cb;
    }
    return 0;
  }
  // Over the right text's length; past its end the left text reads as 0.
  for (int i = 0; i < lb; ++i) {
    int ca = i < la ? a[i] : 0;
    if (ca != b[i]) return ca - b[i];
  }
  return 0;
}

void op_compare_values(int code, ValueSlot& left, ValueSlot& right, ValueSlot& result) {
  int c = 0;
  switch (type_pair(left.type, right.type)) {
    case type_pair('C', 'C'): c = op_compare_text(left, right); break;
    case type_pair('I', 'I'):
      c = left.integer < right.integer ? -1 : (left.integer > right.integer ? 1 : 0);
      break;
    case type_pair('I', 'N'):
    case type_pair('N', 'I'):
    case type_pair('N', 'N'):
    case type_pair('D', 'D'):
      val_int_to_num(left);
      val_int_to_num(right);
      c = compare_reals(left.real, right.real);
      break;
    default:
      expr_error(ERR_TYPE_MISMATCH);
      val_set_logical(result, false);
      return;
  }
  bool truth;
  switch (code) {
    case KW_LESS: truth = c < 0; break;
    case KW_LESS_EQUAL: truth = c <= 0; break;
    case KW_NOT_EQUAL: truth = c != 0; break;
    case KW_EQUAL: truth = c == 0; break;
    case KW_GREATER: truth = c > 0; break;
    case KW_GREATER_EQUAL: truth = c >= 0; break;
    default: expr_error(ERR_INVALID_OPERATION); return;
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
  val_set_logical(l, l.info == r.info && std::memcmp(l.text, r.text, l.info) == 0);
}

int val_find_substring(const ValueSlot& needle, const ValueSlot& text) {
  int n = needle.info, t = text.info;
  if (n == 0 || n > t) return 0;
  for (int i = 0; i <= t - n; ++i)
    if (std::memcmp(text.text + i, needle.text, static_cast<size_t>(n)) == 0) return i + 1;
  return 0;
}

void op_contains() {
  auto [l, r] = pop_operands();
  if (l.type != VT_CHAR || r.type != VT_CHAR) {
    expr_error(ERR_TYPE_MISMATCH);
    l.type = VT_LOGICAL;
    return;
  }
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
