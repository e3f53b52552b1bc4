// String built-in functions: ASC, AT, CHR, LEFT, LEN, LOWER, UPPER, LTRIM,
// TRIM and RTRIM, REPLICATE, RIGHT, SPACE, STUFF, SUBSTR, ISALPHA, ISLOWER,
// ISUPPER, SOUNDEX, DIFFERENCE and TRANSFORM.
//
// Each handler closes its argument frame and builds the result in the first
// argument's slot. Letters are the Latin ones only: CP866 letters above 127
// are neither letters nor case-changed. A blank is character 32 only.
#include "interp/func_string.h"

#include <algorithm>
#include <cstring>

#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/operators.h"
#include "interp/value_stack.h"
#include "screen/picture.h"

uint16_t trim_suppressed = 0;

namespace {

// Closes the frame; code read from a file that gives a function fewer
// arguments than it takes is refused rather than read from stale slots.
ValueSlot& open_args(int needed) {
  ValueSlot& first = val_pop_frame();
  if (arg_count < needed) err_raise(ERR_BAD_EXPRESSION_OPERAND);
  return first;
}

// True when the slot holds a text; otherwise reports error (the caller then
// leaves a harmless result, for collect-errors mode).
bool is_text(const ValueSlot& slot, int error = ERR_BAD_ARGUMENT) {
  if (slot.type == VT_CHAR) return true;
  expr_error(error);
  return false;
}

int text_length(const ValueSlot& slot) { return std::min<int>(slot.info, MAX_TEXT_LENGTH); }

// A text result; the width of a text result is 0.
void set_text(ValueSlot& slot, const char* text, int length) {
  val_set_text(slot, text, length);
  slot.width = 0;
}

void set_empty(ValueSlot& slot) { set_text(slot, "", 0); }

// The part of the slot's own text from (0-based) start for length
// characters becomes its whole text.
void keep_part(ValueSlot& slot, int start, int length) {
  std::memmove(slot.text, slot.text + start, static_cast<size_t>(length));
  slot.text[length] = 0;
  slot.info = static_cast<uint16_t>(length);
  slot.width = 0;
}

constexpr bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr unsigned char to_upper(unsigned char c) { return is_lower(c) ? c - 32 : c; }

// Shared by ISALPHA, ISUPPER and ISLOWER: the class of the first character
// (an empty text shows its zero byte, which is in no class).
void first_char_test(bool (*test)(unsigned char)) {
  ValueSlot& a = open_args(1);
  if (!is_text(a)) {
    val_set_logical(a, false);
    return;
  }
  val_set_logical(a, test(static_cast<unsigned char>(a.text[0])));
}

// Shared by UPPER and LOWER.
void convert_case(bool (*from)(unsigned char), int delta) {
  ValueSlot& a = open_args(1);
  if (!is_text(a)) {
    set_empty(a);
    return;
  }
  int n = text_length(a);
  for (int i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(a.text[i]);
    if (from(c)) a.text[i] = static_cast<char>(c + delta);
  }
  a.width = 0;
}

// Shared by LEFT and RIGHT: the count, clamped into 0..length.
void left_or_right(bool right) {
  ValueSlot& a = open_args(2);
  if (!is_text(a)) {
    set_empty(a);
    return;
  }
  int len = text_length(a);
  int n = val_to_int_range(val_argument(2), 0, len, ERR_INVALID_OPERATION);
  keep_part(a, right ? len - n : 0, n);
}

// Soundex code of a character: B F P V 1, C G J K Q S X Z 2, D T 3, L 4,
// M N 5, R 6; every other character 0.
constexpr char soundex_code(unsigned char c) {
  switch (to_upper(c)) {
    // clang-format off
    case 'B': case 'F': case 'P': case 'V': return '1';
    case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': return '2';
    case 'D': case 'T': return '3';
    // clang-format on
    case 'L': return '4';
    case 'M':
    case 'N': return '5';
    case 'R': return '6';
    default: return '0';
  }
}

}  // namespace

void str_soundex(const char* text, int length, char* out) {
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  std::memcpy(out, "0000", 5);
  if (i >= length) return;
  out[0] = static_cast<char>(to_upper(static_cast<unsigned char>(text[i])));
  // Runs of equal codes count once; zeros separate runs but are not written,
  // so H and W separate like vowels.
  char previous = soundex_code(static_cast<unsigned char>(text[i]));
  int put = 1;
  for (++i; i < length && put < 4; ++i) {
    char code = soundex_code(static_cast<unsigned char>(text[i]));
    if (code == previous) continue;
    previous = code;
    if (code != '0') out[put++] = code;
  }
}

void func_asc() {
  ValueSlot& a = open_args(1);
  int code = 0;
  if (is_text(a) && a.info > 0) code = static_cast<unsigned char>(a.text[0]);
  val_set_integer(a, code, 4);
}

void func_at() {
  ValueSlot& a = open_args(2);
  const ValueSlot& b = val_argument(2);
  int pos = 0;
  bool ok = is_text(a);
  if (is_text(b) && ok) pos = val_find_substring(a, b);
  val_set_integer(a, pos, 10);
}

void func_chr() {
  ValueSlot& a = open_args(1);
  int code = val_to_int_range(a, 0, 255, ERR_BAD_ARGUMENT);
  char c = static_cast<char>(code);
  set_text(a, &c, code ? 1 : 0);
}

void func_left() { left_or_right(false); }
void func_right() { left_or_right(true); }

void func_len() {
  ValueSlot& a = open_args(1);
  int len = is_text(a) ? text_length(a) : 0;
  val_set_integer(a, len, 10);
}

void func_lower() { convert_case(is_upper, 32); }
void func_upper() { convert_case(is_lower, -32); }

void func_ltrim() {
  ValueSlot& a = open_args(1);
  if (!is_text(a)) {
    set_empty(a);
    return;
  }
  if (trim_suppressed) return;
  int len = text_length(a), start = 0;
  while (start < len && a.text[start] == ' ') ++start;
  keep_part(a, start, len - start);
}

void func_trim() {
  ValueSlot& a = open_args(1);
  if (!is_text(a)) {
    set_empty(a);
    return;
  }
  if (trim_suppressed) return;
  int len = text_length(a);
  while (len > 0 && a.text[len - 1] == ' ') --len;
  keep_part(a, 0, len);
}

void func_replicate() {
  ValueSlot& a = open_args(2);
  if (!is_text(a)) {
    set_empty(a);
    return;
  }
  int len = text_length(a);
  if (len == 0) return;  // the count is not even read
  int n = val_to_int_range(val_argument(2), 0, MAX_TEXT_LENGTH / len, ERR_BAD_EXPRESSION_OPERAND);
  for (int i = 1; i < n; ++i) std::memcpy(a.text + i * len, a.text, static_cast<size_t>(len));
  a.text[n * len] = 0;
  a.info = static_cast<uint16_t>(n * len);
  a.width = 0;
}

void func_space() {
  ValueSlot& a = open_args(1);
  int n = val_to_int_range(a, 0, MAX_TEXT_LENGTH, ERR_BAD_EXPRESSION_OPERAND);
  std::memset(a.text, ' ', static_cast<size_t>(n));
  a.text[n] = 0;
  a.type = VT_CHAR;
  a.info = static_cast<uint16_t>(n);
  a.width = 0;
}

// The result is cut at 254 characters, as + cuts a sum of texts.
void func_stuff() {
  ValueSlot& a = open_args(4);
  const ValueSlot& r = val_argument(4);
  bool ok = is_text(a);
  if (!is_text(r) || !ok) {
    set_empty(a);
    return;
  }
  int len = text_length(a);
  int s = val_to_int_range(val_argument(2), 1, len + 1, ERR_INVALID_OPERATION);
  int n = val_to_int_range(val_argument(3), 0, len - s + 1, ERR_INVALID_OPERATION);
  char out[2 * MAX_TEXT_LENGTH + 1];
  int head = s - 1, rlen = text_length(r), tail = len - head - n;
  std::memcpy(out, a.text, static_cast<size_t>(head));
  std::memcpy(out + head, r.text, static_cast<size_t>(rlen));
  std::memcpy(out + head + rlen, a.text + head + n, static_cast<size_t>(tail));
  set_text(a, out, head + rlen + tail);
}

void func_substr() {
  ValueSlot& a = open_args(2);
  if (!is_text(a)) {
    set_empty(a);
    return;
  }
  int len = text_length(a);
  int s = val_to_int_range(val_argument(2), 0, len, ERR_START_POSITION);
  int n = len - s + 1;
  if (arg_count >= 3) n = val_to_int_range(val_argument(3), 0, len - s + 1, ERR_INVALID_OPERATION);
  if (s == 0) {
    set_empty(a);
    return;
  }
  keep_part(a, s - 1, n);
}

void func_isalpha() {
  first_char_test([](unsigned char c) { return is_upper(c) || is_lower(c); });
}
void func_islower() { first_char_test(is_lower); }
void func_isupper() { first_char_test(is_upper); }

void func_soundex() {
  ValueSlot& a = open_args(1);
  if (!is_text(a, ERR_NEED_STRING)) return;  // the slot keeps the argument
  char code[5];
  str_soundex(a.text, text_length(a), code);
  set_text(a, code, 4);
}

// An identity of one argument: the frame is closed and the value stays.
void func_difference() { open_args(1); }

// x formatted through the picture p exactly as @ ... SAY shows it.
void func_transform() {
  ValueSlot& a = open_args(2);
  const ValueSlot& p = val_argument(2);
  if (!is_text(p)) {
    set_empty(a);
    return;
  }
  // The formatter completes the picture in place and may lengthen it past
  // a text's length; the result is cut to one.
  char picture[PICT_BUFFER_SIZE];
  char output[PICT_BUFFER_SIZE];
  int plen = text_length(p);
  std::memcpy(picture, p.text, static_cast<size_t>(plen));
  picture[plen] = 0;
  output[0] = 0;
  val_int_to_num(a);
  pict_format(a, picture, output, PICT_SAY);
  set_text(a, output, std::min(static_cast<int>(strnlen(output, sizeof output)), MAX_TEXT_LENGTH));
}
