// Numeric and date built-in functions: ABS, INT, ROUND, MOD, MAX, MIN, EXP,
// LOG, SQRT, STR, VAL, DATE, TIME, DAY, MONTH, YEAR, DOW, CDOW, CMONTH, CTOD,
// DTOC and IIF.
//
// Each handler closes its argument frame and builds the result in the first
// argument's slot; the width and decimals it gives the result decide how the
// value is later shown and stored. Domain errors of the math library are
// decided by tests before the call; an overflow keeps IEEE's infinity, which
// is shown as stars.
#include "interp/func_numeric.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/dates.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "services/number_format.h"
#include "base/set_words.h"
#include "interp/value_stack.h"

namespace {

constexpr int MAX_DECIMALS = 16;
constexpr int DATE_WIDTH = 8;

ValueSlot& open_args(int needed) {
  ValueSlot& first = val_pop_frame();
  if (arg_count < needed) err_raise(ERR_BAD_EXPRESSION_OPERAND);
  return first;
}

bool is_number(uint8_t type) { return type == VT_INTEGER || type == VT_NUMBER; }

// Widens an I to N; false (with 901 reported) when the slot is no number.
bool widen(ValueSlot& slot) {
  val_int_to_num(slot);
  if (slot.type == VT_NUMBER) return true;
  expr_error(ERR_BAD_ARGUMENT);
  return false;
}

// ROUND and MOD widen the result by one, up to 40.
int16_t widen_once(int16_t w) { return w < 40 ? static_cast<int16_t>(w + 1) : w; }

void set_date(ValueSlot& slot, double day_number) {
  slot.type = VT_DATE;
  slot.real = day_number;
  slot.width = DATE_WIDTH;
  slot.info = 0;
}

void set_text(ValueSlot& slot, const char* text) {
  val_set_text(slot, text, static_cast<int>(std::strlen(text)));
  slot.width = 0;
}

// Shared by MAX and MIN: keeps in a the larger (or, with want_max false,
// the smaller) of a and b; the first wins a tie.
void choose(bool want_max) {
  ValueSlot& a = open_args(2);
  ValueSlot& b = val_argument(2);
  auto b_wins = [&](double x, double y) { return want_max ? y > x : y < x; };
  if (a.type == VT_DATE && b.type == VT_DATE) {
    if (b_wins(a.real, b.real)) a.real = b.real;
    return;
  }
  if (!is_number(a.type) || !is_number(b.type)) {
    expr_error(ERR_BAD_ARGUMENT);
    return;
  }
  if (a.type == VT_INTEGER && b.type == VT_INTEGER) {
    if (b_wins(a.integer, b.integer)) val_set_integer(a, b.integer, b.width);
    return;
  }
  val_int_to_num(a);
  val_int_to_num(b);
  int m = std::max(a.info, b.info);
  if (b_wins(a.real, b.real)) val_set_number(a, b.real, b.width, b.info);
  val_set_number(a, a.real, a.width + m - a.info, m);
}

// Shared by LOG and SQRT: d' = min(max(d, SET DECIMALS), 16); the width
// grows by the added decimals, and by the point when there was none.
void set_math_result(ValueSlot& slot, double value) {
  int d = slot.info;
  int nd = std::min(std::max<int>(d, set_decimals), MAX_DECIMALS);
  val_set_number(slot, value, slot.width - d + nd + (d == 0 ? 1 : 0), nd);
}

// Shared by DAY, MONTH, YEAR and DOW: the date part as N of width w.
void date_part(void (*part)(double&, double), int width) {
  ValueSlot& a = open_args(1);
  if (a.type != VT_DATE) {
    expr_error(ERR_BAD_ARGUMENT);
    val_set_number(a, 0, width, 0);
    return;
  }
  double value;
  part(value, a.real);
  val_set_number(a, value, width, 0);
}

// Shared by CDOW and CMONTH.
void date_name(void (*name)(char*, double)) {
  ValueSlot& a = open_args(1);
  char text[32] = "";
  if (a.type == VT_DATE) name(text, a.real);
  else expr_error(ERR_BAD_ARGUMENT);
  set_text(a, text);
}

// ROUND's step on the magnitude x with q = 10^k: halves away from zero. A
// value too large to carry k more digits is already as round as a double
// can be and stays unchanged (rather than overflowing to infinity).
double round_magnitude(double x, double q, bool left) {
  double r;
  if (left) {
    r = std::floor(x / q + 0.5) * q;
  } else {
    if (x >= 4503599627370496.0) return x;  // 2^52: no fraction left
    double scaled = x * q;
    if (!std::isfinite(scaled)) return x;
    r = std::floor(scaled + 0.5) / q;
  }
  return std::isfinite(r) ? r : x;
}

}  // namespace

void func_abs() {
  ValueSlot& a = open_args(1);
  if (a.type == VT_INTEGER) {
    if (a.integer == INT32_MIN) val_set_number(a, 2147483648.0, a.width, 0);
    else if (a.integer < 0) a.integer = -a.integer;
  } else if (a.type == VT_NUMBER) {
    a.real = std::fabs(a.real);
  } else {
    expr_error(ERR_BAD_ARGUMENT);
    val_set_integer(a, 0, 1);
  }
}

void func_int() {
  ValueSlot& a = open_args(1);
  if (a.type == VT_INTEGER) return;
  if (a.type != VT_NUMBER) {
    expr_error(ERR_BAD_ARGUMENT);
    val_set_integer(a, 0, 1);
    return;
  }
  double t = std::isnan(a.real) ? 0.0 : std::trunc(a.real);
  val_set_number(a, t == 0 ? 0.0 : t, a.width, 0);
}

void func_round() {
  ValueSlot& a = open_args(2);
  ValueSlot& p = val_argument(2);
  bool ok = widen(a);
  if (!widen(p) || !ok) return;
  double places = std::trunc(p.real);
  bool left = places < 0;
  int k = static_cast<int>(std::min(std::fabs(std::isnan(places) ? 0.0 : places), 16.0));
  double q = 1.0;
  for (int i = 0; i < k; ++i) q *= 10.0;
  double x = round_magnitude(std::fabs(a.real), q, left);
  a.real = std::signbit(a.real) && x != 0 ? -x : x;
  a.width = widen_once(a.width);
}

void func_mod() {
  ValueSlot& a = open_args(2);
  ValueSlot& b = val_argument(2);
  if (!is_number(a.type) || !is_number(b.type)) {
    expr_error(ERR_BAD_ARGUMENT);
    val_set_integer(a, 0, 1);
    return;
  }
  if (a.type == VT_INTEGER && b.type == VT_INTEGER) {
    if (b.integer == 0) {
      expr_error(ERR_MOD_BY_ZERO);
      val_set_integer(a, 0, 1);
      return;
    }
    // 64 bits: INT32_MIN % -1 would trap in 32.
    int64_t r = static_cast<int64_t>(a.integer) % b.integer;
    if (r != 0 && (r < 0) != (b.integer < 0)) r += b.integer;
    val_set_integer(a, static_cast<int32_t>(r), widen_once(a.width));
    return;
  }
  val_int_to_num(a);
  val_int_to_num(b);
  if (b.real == 0) {
    expr_error(ERR_MOD_BY_ZERO);
    val_set_integer(a, 0, 1);
    return;
  }
  double r = a.real - std::floor(a.real / b.real) * b.real;
  val_set_number(a, r, widen_once(a.width), a.info);
}

void func_max() { choose(true); }
void func_min() { choose(false); }

void func_exp() {
  ValueSlot& a = open_args(1);
  if (!widen(a)) return;
  int d = std::min(std::max<int>(a.info, set_decimals), MAX_DECIMALS);
  val_set_number(a, std::exp(a.real), 10 + d + (d > 0 ? 1 : 0), d);
}

void func_log() {
  ValueSlot& a = open_args(1);
  if (!widen(a)) return;
  if (!(a.real > 0) && !std::isnan(a.real)) {
    expr_error(ERR_LOG_ARGUMENT);
    return;
  }
  set_math_result(a, std::log(a.real));
}

void func_sqrt() {
  ValueSlot& a = open_args(1);
  if (!widen(a)) return;
  if (a.real < 0) {
    expr_error(ERR_SQRT_ARGUMENT);
    return;
  }
  set_math_result(a, std::sqrt(a.real) + 0.0);  // + 0.0: no minus zero
}

void func_str() {
  ValueSlot& a = open_args(1);
  int w = 10, d = 0;
  if (arg_count >= 2) w = val_to_int_range(val_argument(2), 0, MAX_TEXT_LENGTH, ERR_LENGTH_OR_DECIMALS);
  if (arg_count >= 3) d = val_to_int_range(val_argument(3), 0, MAX_DECIMALS, ERR_LENGTH_OR_DECIMALS);
  char out[NUM_TEXT_SIZE + 1];
  if (a.type == VT_INTEGER && d == 0) {
    num_format_long(out, a.integer, w, 1);
  } else {
    if (!widen(a)) {
      set_text(a, "");
      return;
    }
    num_format(out, a.real, w, d, 1);
  }
  set_text(a, out);
}

void num_from_text(const char* text, ValueSlot& slot) {
  const char* p = text;
  if (*p == '*') {
    val_set_number(slot, DBL_MAX, 4, 0);
    return;
  }
  auto skip_blanks = [&] {
    while (*p == ' ' || *p == '\t') ++p;
  };
  skip_blanks();
  bool negative = false;
  if (*p == '-' || *p == '+') {
    negative = *p == '-';
    ++p;
    skip_blanks();
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(*p) && !(*p == '.' && digit(p[1]))) {
    val_set_integer(slot, 0, 1);
    return;
  }
  char number[256];
  int n = 0, point = -1;
  for (; n < 255 && (digit(*p) || (*p == '.' && point < 0)); ++p) {
    if (*p == '.') point = n;
    number[n++] = *p;
  }
  number[n] = 0;
  int decimals = point < 0 ? 0 : n - point - 1;
  if (point < 0 && n <= 5) {
    int32_t v = static_cast<int32_t>(std::strtol(number, nullptr, 10));
    if (v <= 65535) {
      val_set_integer(slot, negative ? -v : v, n);
      return;
    }
  }
  double v = std::strtod(number, nullptr);
  val_set_number(slot, negative ? -v : v, n, decimals);
}

void func_val() {
  ValueSlot& a = open_args(1);
  if (a.type != VT_CHAR) {
    expr_error(ERR_BAD_ARGUMENT);
    val_set_number(a, 0, 1, 0);
    return;
  }
  int length = std::min<int>(a.info, MAX_TEXT_LENGTH);
  a.text[length] = 0;
  num_from_text(a.text, a);
  val_int_to_num(a);
  int d = set_decimals;
  val_set_number(a, a.real, length + d + (d > 0 ? 1 : 0), d);
}

void func_date() {
  ValueSlot& a = val_pop_frame();
  int year, month, day;
  date_dos_today(year, month, day);
  set_date(a, date_from_mdy(month, day, year));
}

void func_time() {
  ValueSlot& a = val_pop_frame();
  char text[16];
  date_time_text(text, arg_count > 0);
  set_text(a, text);
}

void func_day() { date_part(date_day, 3); }
void func_month() { date_part(date_month, 3); }
void func_year() { date_part(date_year, 5); }
void func_dow() { date_part(date_dow, 2); }
void func_cdow() { date_name(date_cdow_text); }
void func_cmonth() { date_name(date_cmonth_text); }

void func_ctod() {
  ValueSlot& a = open_args(1);
  double day_number = 0;
  if (a.type == VT_CHAR) {
    a.text[std::min<int>(a.info, MAX_TEXT_LENGTH)] = 0;
    date_parse(day_number, a.text);
  } else {
    expr_error(ERR_BAD_ARGUMENT);
  }
  set_date(a, day_number);
}

// With a second argument of any type: the eight digits of a date field.
void func_dtoc() {
  ValueSlot& a = open_args(1);
  if (a.type != VT_DATE) {
    expr_error(ERR_BAD_ARGUMENT);
    set_text(a, "");
    return;
  }
  char text[16];
  if (arg_count < 2) {
    date_to_text(text, a.real);
  } else {
    int m, d, y, w;
    if (date_split(a.real, m, d, y, w)) std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    else std::memcpy(text, "        ", 9);
  }
  set_text(a, text);
}

// The branches were compiled with jumps and left exactly the chosen value
// above the frame's position: only the frame is discarded.
void func_iif() {
  if (arg_frame_top <= arg_frame_base) err_raise(ERR_EXPRESSION_OPERATION);
  if (value_sp <= value_base->arg_frame[arg_frame_top - 1]) err_raise(ERR_BAD_EXPRESSION_OPERAND);
  --arg_frame_top;
}
