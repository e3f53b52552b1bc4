// Pictures: parsing the function letters, the template classes, and the
// formatting of texts, numbers, logicals, dates and memos through a template.
#include "screen/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "services/dates.h"
#include "services/number_format.h"
#include "platform/cp866.h"

uint16_t pict_current_class = PICT_CHAR;

namespace {

constexpr const char* CLASS_CHARS[5] = {"9#XAN!LY\x05", "9#$*", "LY\x05", "9", ""};
constexpr const char* MEMO_TEMPLATE = "\x07\x07\x07\x07";

bool is_latin_lower(uint8_t c) { return c >= 'a' && c <= 'z'; }
uint8_t latin_upper(uint8_t c) { return is_latin_lower(c) ? uint8_t(c - 32) : c; }

// Appends to a buffer of PICT_BUFFER_SIZE bytes, never past its end.
struct Writer {
  char* base;
  int length = 0;
  void put(char c) {
    if (length < PICT_BUFFER_SIZE - 1) base[length++] = c;
    base[length] = 0;
  }
  void put(const char* s) {
    for (; *s; ++s) put(*s);
  }
};

// The room left in the picture buffer from t on.
int room(const char* picture, const char* t) { return PICT_BUFFER_SIZE - 1 - int(t - picture); }

// Replaces the template t by tpl; behind a function part the template goes
// after a blank. Returns the new template start.
char* replace_template(char* picture, char* t, const char* tpl, int length) {
  if (picture[0] == '@') *t++ = ' ';
  int n = std::clamp(length, 0, std::max(room(picture, t), 0));
  std::memcpy(t, tpl, size_t(n));
  t[n] = 0;
  return t;
}

char* replace_template(char* picture, char* t, const char* tpl) {
  return replace_template(picture, t, tpl, int(std::strlen(tpl)));
}

// Step 2: the templates that replace whatever the picture gave.
char* replacement_template(char* picture, char* t, uint16_t cls) {
  const PictureFunctions& f = picture_functions;
  if (cls == PICT_DATE) return replace_template(picture, t, date_picture);
  if (cls == PICT_MEMO) return replace_template(picture, t, MEMO_TEMPLATE);
  if (f.d) return replace_template(picture, t, date_picture);
  if (f.e) return replace_template(picture, t, set_century ? "99/99/9999" : "99/99/99");
  return t;
}

// Walks the template and the text together: template positions take the
// text's characters, literals are put in (R) or over them. Cuts the
// template where the walk stopped.
void apply_template(const char* text, int length, char* t, bool insert_literals, Writer& out) {
  int i = 0, j = 0;
  for (; t[i] && j < length; ++i) {
    uint8_t tc = pict_template_upper(uint8_t(t[i]));
    if (tc == uint8_t(PICT_TAKE_MARK) || get_is_template_char(tc)) {
      uint8_t ch = uint8_t(text[j++]);
      if (is_latin_lower(ch) && (picture_functions.upper || tc == '!' || tc == 'Y')) ch = latin_upper(ch);
      out.put(char(ch));
    } else {
      out.put(t[i]);
      if (!insert_literals) ++j;
    }
  }
  t[i] = 0;
}

// True when the text shows no digit but 0: such a number shows no sign.
bool shows_as_zero(const char* s) {
  for (; *s; ++s)
    if (*s >= '1' && *s <= '9') return false;
  return true;
}

// Leading blanks (behind a leading "(") move to the end.
void left_justify(char* s, int from) {
  int n = int(std::strlen(s));
  int blanks = 0;
  while (from + blanks < n && s[from + blanks] == ' ') ++blanks;
  if (blanks == 0 || from + blanks == n) return;
  std::memmove(s + from, s + from + blanks, size_t(n - from - blanks));
  std::memset(s + n - blanks, ' ', size_t(blanks));
}

void blank_out(char* s) { std::memset(s, ' ', std::strlen(s)); }

struct Sign {
  bool neg, zero, pos;
};

Sign sign_of(double x) {
  int s = num_sign(x);
  return {s<0, s == 0, s> 0};
}

// A number without a template: the fixed-width text of its own width and
// decimals; the default template of # positions goes into the picture.
int format_number_plain(const ValueSlot& v, char* picture, char* t, char* output, int mode) {
  const PictureFunctions& f = picture_functions;
  int w = std::clamp(int(v.width), 0, int(PICT_S_MAX));
  int d = std::clamp(int(v.info), 0, int(PICT_S_MAX));
  Sign sg = sign_of(v.real);
  bool absolute = sg.neg && mode == PICT_SAY && (f.paren || f.x);
  char text[PICT_BUFFER_SIZE];
  num_format(text, absolute ? std::fabs(v.real) : v.real, w, d, 1);
  if (sg.neg && shows_as_zero(text)) sg.neg = false;
  if (f.b) left_justify(text, 0);
  Writer out{output};
  output[0] = 0;
  if (mode == PICT_SAY && f.paren && sg.neg) {
    out.put('(');
    out.put(text);
    out.put(')');
  } else {
    out.put(text);
    if (mode == PICT_SAY && f.x && sg.neg) out.put(" DB");
    else if (mode == PICT_SAY && f.c && sg.pos) out.put(" CR");
  }
  if (f.z && sg.zero) blank_out(output);
  char tpl[PICT_BUFFER_SIZE];
  std::memset(tpl, '#', size_t(w));
  if (d > 0 && w - d - 1 >= 0) tpl[w - d - 1] = '.';
  replace_template(picture, t, tpl, w);
  return d;
}

// The template's positions before and after its first ".".
struct NumericLayout {
  int int_positions = 0, decimal_positions = 0, dollars = 0;
};

NumericLayout scan_numeric_template(char* t) {
  NumericLayout l;
  bool after_point = false;
  for (char* p = t; *p; ++p) {
    *p = char(pict_template_upper(uint8_t(*p)));
    if (*p == '.' && !after_point) {
      after_point = true;
    } else if (get_is_template_char(uint8_t(*p))) {
      if (after_point) {
        ++l.decimal_positions;
      } else {
        ++l.int_positions;
        if (*p == '$') ++l.dollars;
      }
    }
  }
  return l;
}

// The magnitude's digits with the template's decimal places: missing places
// are zeros, surplus places are cut off without rounding.
void number_digits(double magnitude, int decimals, int places, char* text) {
  int n = num_to_text(magnitude, decimals, text, 1);
  char* point = std::strchr(text, '.');
  if (places > decimals) {
    if (!point) text[n++] = '.';
    for (int k = decimals; k < places && n < PICT_BUFFER_SIZE - 1; ++k) text[n++] = '0';
    text[n] = 0;
  } else if (places < decimals && point) {
    point[places > 0 ? places + 1 : 0] = 0;
  }
}

// Steps 5 and 6: the positions before the number's first digit. Returns the
// template index behind them.
int put_fill(const char* t, int lead, const NumericLayout& l, bool minus, Writer& out) {
  bool floating = l.dollars > 1;
  char fill = ' ';
  int i = 0, taken = 0, first = out.length;
  for (; t[i] && (taken < lead || !get_is_template_char(uint8_t(t[i]))) && t[i] != '.'; ++i) {
    char c = t[i];
    if (get_is_template_char(uint8_t(c))) {
      if (c == '*') fill = '*';
      out.put(l.dollars == 1 && out.length == first ? '$' : fill);
      ++taken;
    } else {
      out.put(c == ',' ? (floating ? ' ' : fill) : c);
    }
  }
  int last = out.length - 1;
  if (last < first) return i;
  if (minus) {
    out.base[last] = '-';
    if (floating && last - 1 >= first) out.base[last - 1] = '$';
  } else if (floating) {
    out.base[last] = '$';
  }
  return i;
}

// A number through a template of 9 # $ * positions.
int format_number_template(const ValueSlot& v, char* t, char* output, int mode) {
  const PictureFunctions& f = picture_functions;
  NumericLayout l = scan_numeric_template(t);
  Sign sg = sign_of(v.real);
  char text[2 * PICT_BUFFER_SIZE];
  number_digits(std::fabs(v.real), std::clamp(int(v.info), 0, int(PICT_S_MAX)), l.decimal_positions, text);
  if (sg.neg && shows_as_zero(text)) sg.neg = false;
  bool zero_blank = sg.zero && f.z;
  bool paren = f.paren && mode == PICT_SAY;
  bool db = f.x && sg.neg && mode == PICT_SAY;
  bool minus = sg.neg && !paren && !db;

  int length = int(std::strlen(text));
  int room_for = l.int_positions + l.decimal_positions + (l.decimal_positions > 0 ? 1 : 0);
  bool overflow = length + (minus ? 1 : 0) > room_for;
  if (overflow) std::memset(text, '*', size_t(length));

  const char* point = std::strchr(text, '.');
  int int_digits = point ? int(point - text) : length;
  int lead = l.int_positions - int_digits;
  const char* src = lead < 0 ? text - lead : text;

  Writer out{output};
  output[0] = 0;
  if (paren) out.put(sg.neg ? '(' : ' ');
  int i = lead > 0 ? put_fill(t, lead, l, minus, out) : 0;
  for (; t[i]; ++i) {
    if (get_is_template_char(uint8_t(t[i]))) {
      out.put(*src ? *src++ : overflow ? '*' : '0');
    } else {
      out.put(t[i]);
      if (*src == '.') ++src;
    }
  }
  if (f.b) left_justify(output, paren ? 1 : 0);
  if (paren) out.put(sg.neg ? ')' : ' ');
  if (db) out.put(" DB");
  if (sg.pos && mode == PICT_SAY && f.c) out.put(" CR");
  if (zero_blank) blank_out(output);
  return l.decimal_positions;
}

}  // namespace

char* pict_parse_functions(char* picture) {
  PictureFunctions& f = picture_functions;
  f = PictureFunctions{};
  if (picture[0] != '@') return picture;
  char* p = picture + 1;
  while (*p && *p != ' ') {
    switch (latin_upper(uint8_t(*p++))) {
      case 'C': f.c = 1; break;
      case 'X': f.x = 1; break;
      case '(': f.paren = 1; break;
      case 'B': f.b = 1; break;
      case 'Z': f.z = 1; break;
      case 'D': f.d = 1; break;
      case 'E': f.e = 1; break;
      case 'A': f.a = 1; break;
      case '!': f.upper = 1; break;
      case 'R': f.r = 1; break;
      case 'S':
        // Capped at each digit, so that no count of digits can wrap the word.
        for (; *p >= '0' && *p <= '9'; ++p) f.s = uint16_t(std::min(f.s * 10 + (*p - '0'), int(PICT_S_MAX)));
        break;
      default: break;
    }
  }
  while (*p == ' ') ++p;
  return p;
}

char* pict_template_of(char* picture) {
  char* p = picture;
  if (*p == '@')
    while (*p && *p != ' ') ++p;
  while (*p == ' ' && p != picture) ++p;
  return p;
}

uint16_t pict_type_class(uint8_t type_letter) {
  const char* p = type_letter ? std::strchr("CNLDM", type_letter) : nullptr;
  return p ? uint16_t(p - "CNLDM") : uint16_t(PICT_CHAR);
}

int get_is_template_char(uint8_t ch) {
  if (ch == uint8_t(PICT_LOCKED_MARK)) return 1;
  if (ch == 0 || pict_current_class > PICT_MEMO) return 0;
  return std::strchr(CLASS_CHARS[pict_current_class], ch) != nullptr;
}

uint8_t pict_template_upper(uint8_t ch) {
  if (is_latin_lower(ch) && get_is_template_char(latin_upper(ch))) return latin_upper(ch);
  return ch;
}

int pict_format(ValueSlot& value, char* picture, char* output, int mode) {
  if (mode == PICT_REDISPLAY) mode = PICT_GET;
  val_int_to_num(value);
  uint16_t cls = pict_type_class(value.type);
  pict_current_class = cls;
  char* t = pict_parse_functions(picture);
  t = replacement_template(picture, t, cls);
  if (value.type != VT_CHAR) picture_functions.s = 0;
  output[0] = 0;
  Writer out{output};

  const char* text = value.text;
  int length = std::clamp(int(value.info), 0, MAX_TEXT_LENGTH);
  if (*t == 0) {
    if (cls == PICT_NUMBER) return format_number_plain(value, picture, t, output, mode);
    if (cls == PICT_CHAR) {
      char xs[MAX_TEXT_LENGTH + 1];
      std::memset(xs, 'X', size_t(length));
      t = replace_template(picture, t, xs, length);
    } else if (cls == PICT_LOGICAL) {
      t = replace_template(picture, t, "L");
    }
  }
  char letter[2] = {0, 0};
  switch (cls) {
    case PICT_NUMBER: return format_number_template(value, t, output, mode);
    case PICT_DATE: date_to_text(output, value.real); return 0;
    case PICT_MEMO: out.put("Прим"_cp); return 0;
    case PICT_LOGICAL:
      letter[0] = latin_upper(uint8_t(t[0])) == 'Y' ? (value.info ? 'Y' : 'N') : (value.info ? 'T' : 'F');
      text = letter;
      length = 1;
      picture_functions.r = 1;
      break;
    default: break;
  }
  apply_template(text, length, t, picture_functions.r != 0, out);
  return 0;
}
