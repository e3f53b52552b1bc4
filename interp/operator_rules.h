// The rules of the operators on numbers, dates and texts, written once for
// any value that has the fields of a ValueSlot (type, width, info, integer,
// real and, for texts, text): the value stack's operators and the quick
// evaluator both apply them. A rule returns OK, or the error number it found
// (error 0 among them) with its operands left as they were; the caller
// reports the error and does what its error case wants.
#pragma once
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/error_list.h"
#include "base/set_words.h"
#include "interp/keyword_list.h"
#include "interp/value_stack.h"

namespace rules {

inline constexpr int OK = -1;
inline constexpr int MAX_NUMBER_WIDTH = 40;
inline constexpr int MAX_DECIMALS = 16;

// The 11-bit biased exponent field.
inline int exponent_field(double x) { return static_cast<int>((std::bit_cast<uint64_t>(x) >> 52) & 0x7FF); }

inline int16_t cap_width(int w) { return static_cast<int16_t>(w >= MAX_NUMBER_WIDTH ? MAX_NUMBER_WIDTH : w); }
inline int16_t saturate_width(int w) { return static_cast<int16_t>(std::min(w, INT16_MAX)); }

inline bool is_numeric(int type) { return type == VT_NUMBER || type == VT_INTEGER; }

// The type pair of two values whose type letters may be held in wider words.
template <class V> unsigned pair_of(const V& l, const V& r) {
  return type_pair(static_cast<uint8_t>(l.type), static_cast<uint8_t>(r.type));
}
inline bool is_blank_date(double day) { return day == 0; }

template <class V> void set_number(V& v, double value, int width, int decimals) {
  v.type = VT_NUMBER;
  v.real = value;
  v.width = static_cast<int16_t>(width);
  v.info = static_cast<uint16_t>(decimals);
}

template <class V> void set_integer(V& v, int32_t value, int width) {
  v.type = VT_INTEGER;
  v.integer = value;
  v.info = 0;
  v.width = static_cast<int16_t>(width);
}

template <class V> void widen(V& v) {
  if (v.type != VT_INTEGER) return;
  v.real = v.integer;
  v.info = 0;
  v.type = VT_NUMBER;
}

// Widens both operands; false when either is no number.
template <class V> bool widen_pair(V& l, V& r) {
  widen(l);
  widen(r);
  return l.type == VT_NUMBER && r.type == VT_NUMBER;
}

// Sum or difference of doubles: a result tiny against the right operand is
// cancellation of nearly equal operands and becomes exactly zero.
template <class V> void add_reals(V& l, const V& r, double result) {
  if (exponent_field(result) + 44 < exponent_field(r.real)) result = 0;
  int i = std::max(l.width - l.info, r.width - r.info);
  int d = std::min<int>(std::max(l.info, r.info), MAX_DECIMALS);
  set_number(l, result, cap_width(i + d + 1), d);
}

template <class V> void add_integers_width(V& l, const V& r) {
  l.width = cap_width(std::max(l.width, r.width) + 1);
  l.info = 0;
}

inline int compare_reals(double a, double b) {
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

// l + r for every pair but two texts.
template <class V> int add(V& l, V& r) {
  switch (pair_of(l, r)) {
    case type_pair('D', 'I'):
    case type_pair('D', 'N'):
      widen(r);
      if (!is_blank_date(l.real)) l.real += r.real;
      return OK;
    case type_pair('I', 'D'):
    case type_pair('N', 'D'):
      widen(l);
      l.real = is_blank_date(r.real) ? 0 : l.real + r.real;
      l.type = VT_DATE;
      return OK;
    case type_pair('I', 'I'): {
      int32_t sum;
      if (!__builtin_add_overflow(l.integer, r.integer, &sum)) {
        l.integer = sum;
        add_integers_width(l, r);
        return OK;
      }
    }
      [[fallthrough]];
    case type_pair('I', 'N'):
    case type_pair('N', 'I'):
    case type_pair('N', 'N'):
      widen_pair(l, r);
      add_reals(l, r, l.real + r.real);
      return OK;
    default: return ERR_TYPE_MISMATCH;
  }
}

// l - r for every pair but two texts.
template <class V> int subtract(V& l, V& r) {
  switch (pair_of(l, r)) {
    case type_pair('D', 'D'): {
      double days = (is_blank_date(l.real) || is_blank_date(r.real)) ? 0 : std::trunc(l.real - r.real);
      if (std::fabs(days) < 2147483648.0) set_integer(l, static_cast<int32_t>(days), 10);
      else set_number(l, days, 10, 0);
      return OK;
    }
    case type_pair('D', 'I'):
    case type_pair('D', 'N'):
      widen(r);
      if (!is_blank_date(l.real)) l.real -= r.real;
      return OK;
    case type_pair('I', 'I'): {
      int32_t difference;
      if (!__builtin_sub_overflow(l.integer, r.integer, &difference)) {
        l.integer = difference;
        add_integers_width(l, r);
        return OK;
      }
    }
      [[fallthrough]];
    case type_pair('I', 'N'):
    case type_pair('N', 'I'):
    case type_pair('N', 'N'):
      widen_pair(l, r);
      add_reals(l, r, l.real - r.real);
      return OK;
    default: return ERR_TYPE_MISMATCH;
  }
}

template <class V> int multiply(V& l, V& r) {
  if (!is_numeric(l.type) || !is_numeric(r.type)) return ERR_DATA_TYPE;
  if (l.type == VT_INTEGER && r.type == VT_INTEGER) {
    int64_t product = int64_t{l.integer} * r.integer;
    if (product >= INT32_MIN && product <= INT32_MAX) {
      set_integer(l, static_cast<int32_t>(product), saturate_width(l.width + r.width + 1));
      return OK;
    }
  }
  widen_pair(l, r);
  int w = l.width + r.width + ((l.info == 0 || r.info == 0) ? 1 : 0);
  int d = std::min(l.info + r.info, MAX_DECIMALS);
  set_number(l, l.real * r.real, cap_width(w), d);
  return OK;
}

// Both operands are widened before the types are tested, as the operator
// always did.
template <class V> int divide(V& l, V& r) {
  if (!widen_pair(l, r)) return ERR_DATA_TYPE;
  // No test for a zero divisor: the quotient is IEEE's infinity or NaN.
  int i = (l.width - l.info) + (r.width - r.info) - 1 - ((l.info > 0 || r.info > 0) ? 1 : 0);
  int d = std::max({static_cast<int>(l.info), static_cast<int>(r.info), static_cast<int>(set_decimals)});
  set_number(l, l.real / r.real, cap_width(i + d + (d > 0 ? 1 : 0)), d);
  return OK;
}

template <class V> int negate(V& v) {
  if (v.type == VT_INTEGER) {
    if (v.integer == INT32_MIN) set_number(v, 2147483648.0, v.width, 0);
    else v.integer = -v.integer;
  } else if (v.type == VT_NUMBER) {
    if (v.real != 0) v.real = -v.real;
  } else {
    return ERR_BAD_ARGUMENT;
  }
  v.width = saturate_width(v.width + 1);
  return OK;
}

// Negative, 0 or positive, by SET EXACT.
inline int compare_text(const char* left, int la, const char* right, int lb) {
  const auto* a = reinterpret_cast<const unsigned char*>(left);
  const auto* b = reinterpret_cast<const unsigned char*>(right);
  if (set_exact != 0) {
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

// The truth of comparison `code` (13..18); ERR_TYPE_MISMATCH for a pair
// that does not compare, ERR_INVALID_OPERATION for another code. Numbers
// of I and N are widened in place.
template <class V> int compare(int code, V& l, V& r, bool& truth) {
  int c = 0;
  switch (pair_of(l, r)) {
    case type_pair('C', 'C'): c = compare_text(l.text, l.info, r.text, r.info); break;
    case type_pair('I', 'I'): c = l.integer < r.integer ? -1 : (l.integer > r.integer ? 1 : 0); break;
    case type_pair('I', 'N'):
    case type_pair('N', 'I'):
    case type_pair('N', 'N'):
    case type_pair('D', 'D'):
      widen(l);
      widen(r);
      c = compare_reals(l.real, r.real);
      break;
    default: return ERR_TYPE_MISMATCH;
  }
  switch (code) {
    case KW_LESS: truth = c < 0; return OK;
    case KW_LESS_EQUAL: truth = c <= 0; return OK;
    case KW_NOT_EQUAL: truth = c != 0; return OK;
    case KW_EQUAL: truth = c == 0; return OK;
    case KW_GREATER: truth = c > 0; return OK;
    case KW_GREATER_EQUAL: truth = c >= 0; return OK;
    default: return ERR_INVALID_OPERATION;
  }
}

// Appends to a text of length characters; returns the new length, cut at
// MAX_TEXT_LENGTH. The text ends with a zero byte.
inline int append_text(char* text, int length, const char* add, int add_length) {
  int n = std::clamp(add_length, 0, MAX_TEXT_LENGTH - length);
  std::memmove(text + length, add, static_cast<size_t>(n));
  text[length + n] = 0;
  return length + n;
}

// The text minus: the left's trailing blanks move behind the right text.
inline int subtract_text(char* text, int length, const char* add, int add_length) {
  int blanks = 0;
  while (blanks < length && text[length - 1 - blanks] == ' ') ++blanks;
  length = append_text(text, length - blanks, add, add_length);
  while (blanks-- > 0 && length < MAX_TEXT_LENGTH) text[length++] = ' ';
  text[length] = 0;
  return length;
}

// 1-based position of needle in text, 0 when absent or needle empty.
inline int find_substring(const char* needle, int n, const char* text, int t) {
  if (n == 0 || n > t) return 0;
  for (int i = 0; i <= t - n; ++i)
    if (std::memcmp(text + i, needle, static_cast<size_t>(n)) == 0) return i + 1;
  return 0;
}

}  // namespace rules
