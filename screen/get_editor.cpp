// The field editor's edit loop: the start of an edit, the keys that leave the
// field, the cursor and word moves, the deleting keys, character entry under
// the template, and the decimal point of numeric fields.
#include "screen/get_editor.h"

#include <algorithm>
#include <cstring>

#include "storage/field_codec.h"
#include "interp/error.h"
#include "interp/func_state.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "screen/picture.h"
#include "services/console.h"

uint16_t get_changed = 0;
uint16_t get_changed_copy = 0;
int get_start_position = 0;
uint16_t get_read_only = 0;
uint16_t get_field_shown = 1;
uint16_t get_last_key = 0;

namespace {

constexpr int NOT_AN_EXIT = -1;  // the key edits
constexpr int IGNORED = -2;      // the key does nothing here

struct Edit {
  GetFieldEdit* f;
  int kind;
  char* tpl;        // the template part of the picture
  int len;          // working length: the shorter of text and template
  int text_length;  // the edit buffer's own length
  int first, last;  // editable positions, -1 when none
  bool numeric;
  int pos;
  int filled;  // the last position, filled under SET CONFIRM; -1 none
  char saved[GET_DISPLAY_SIZE];
};

bool is_latin_lower(uint8_t c) { return c >= 'a' && c <= 'z'; }
bool is_latin_letter(uint8_t c) { return is_latin_lower(c) || (c >= 'A' && c <= 'Z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }
uint8_t latin_upper(uint8_t c) { return is_latin_lower(c) ? uint8_t(c - 32) : c; }

bool editable(const Edit& e, int i) { return i >= 0 && i < e.len && get_is_template_char(uint8_t(e.tpl[i])); }

int next_editable(const Edit& e, int from) {
  for (int i = from + 1; i < e.len; ++i)
    if (editable(e, i)) return i;
  return -1;
}

int previous_editable(const Edit& e, int from) {
  for (int i = from - 1; i >= 0; --i)
    if (editable(e, i)) return i;
  return -1;
}

// The last position of the run of editable positions that holds i.
int run_end(const Edit& e, int i) {
  while (editable(e, i + 1)) ++i;
  return i;
}

void bell() {
  if (set_bell) con_bell();
}

bool differs_from_display(const Edit& e) {
  return std::memcmp(e.f->text, get_display_copy, size_t(e.len)) != 0;
}

void note_change(const Edit& e) {
  if (differs_from_display(e)) get_changed = 1;
}

// Step 5: template letters in upper case, the editable range, the numeric
// point; a second point leaves the template and the text.
void scan_template(Edit& e) {
  for (;;) {
    e.first = e.last = -1;
    e.f->point = -1;
    bool again = false;
    for (int i = 0; i < e.len && !again; ++i) {
      e.tpl[i] = char(pict_template_upper(uint8_t(e.tpl[i])));
      if (e.numeric && e.tpl[i] == '.') {
        if (e.f->point < 0) {
          e.f->point = int16_t(i);
        } else {
          std::memmove(e.tpl + i, e.tpl + i + 1, std::strlen(e.tpl + i));
          std::memmove(e.f->text + i, e.f->text + i + 1, std::strlen(e.f->text + i));
          --e.len;
          --e.text_length;
          again = true;
        }
        continue;
      }
      if (editable(e, i)) {
        if (e.first < 0) e.first = i;
        e.last = i;
      }
    }
    if (!again) return;
  }
}

int exit_for_key(uint16_t key, int kind) {
  bool record_screens = kind == EDIT_KIND_BROWSE || kind == EDIT_KIND_DIALOG;
  switch (key) {
    case 13: return EDIT_ENTER;
    // clang-format off
    case 27: case 17: return kind == EDIT_KIND_NO_ABANDON ? IGNORED : EDIT_ABANDON;
    case 23: case 373: return EDIT_SAVE;
    case 328: case 5: case 11: return EDIT_UP;
    case 336: case 24: case 10: return EDIT_DOWN;
    case 329: case 18: return EDIT_PAGE_UP;
    case 337: case 3: case 0: return EDIT_PAGE_DOWN;
    case 21: return kind == EDIT_KIND_READ || con_cmdline_active ? IGNORED : EDIT_DELETE_MARK;
    case 14: return kind == EDIT_KIND_DIALOG ? EDIT_NEW_RECORD : IGNORED;
    case 2: case 372: return record_screens ? EDIT_NEXT : IGNORED;
    case 26: case 371: return record_screens ? EDIT_PREVIOUS : IGNORED;
    case 324: case 375: case 29: return EDIT_MEMO;
    case 315: case 28: return EDIT_HELP;
    case 374: case 30: return EDIT_MEMO_NEXT;
    case 388: case 31: return EDIT_MEMO_PREVIOUS;
    case 327: case 1: return kind == EDIT_KIND_BROWSE ? EDIT_HOME : NOT_AN_EXIT;
    case 335: case 6: return kind == EDIT_KIND_BROWSE ? EDIT_END : NOT_AN_EXIT;
    case 15:
      return kind == EDIT_KIND_EDIT_SCREEN || kind == EDIT_KIND_FORMAT_READ ? EDIT_LOCK : IGNORED;
    case 9: case 16: return IGNORED;
    // clang-format on
    default: return NOT_AN_EXIT;
  }
}

int finish(Edit& e, int code) { return get_finish_edit(*e.f, code, e.pos, e.filled); }

int leave_backward(Edit& e) {
  get_start_position = GET_START_LAST;
  return finish(e, EDIT_BACKWARD);
}

int leave_forward(Edit& e) {
  e.pos = e.len;
  return finish(e, EDIT_FORWARD);
}

void put_back_text(Edit& e) {
  std::memcpy(e.f->text, e.saved, size_t(e.text_length) + 1);
  get_show_field(*e.f, e.pos, 1);
}

// Home: to the first character of the previous word.
int word_left(Edit& e) {
  if (e.first < 0 || e.pos <= e.first) {
    e.pos = 0;
    return leave_backward(e);
  }
  auto word_char = [&](int i) {
    bool position = editable(e, i) || (e.numeric && (e.tpl[i] == '.' || e.tpl[i] == ','));
    return position && e.f->text[i] != ' ';
  };
  int p = e.pos - 1;
  while (p >= 0 && !word_char(p)) --p;
  while (p >= 0 && word_char(p)) --p;
  e.pos = std::max(p + 1, 0);
  if (!editable(e, e.pos)) {
    int n = next_editable(e, e.pos);
    if (n >= 0) e.pos = n;
  }
  get_refresh_field(*e.f, e.pos);
  return NOT_AN_EXIT;
}

// A literal met by End or Backspace goes into the text; in a numeric field
// a "," stays blank before the number's first character, and a "-" on it stays.
void write_literal(Edit& e, int i, bool seen_nonblank) {
  char c = e.tpl[i];
  if (c == PICT_TAKE_MARK) return;
  if (e.numeric && c == ',') {
    if (e.f->text[i] != '-') e.f->text[i] = seen_nonblank ? ',' : ' ';
    return;
  }
  e.f->text[i] = char(latin_upper(uint8_t(c)));
}

// End: to the first character of the next word. A literal separates words
// (in a numeric field "." and "," do not), and a 9 or # position behind such
// a literal stops the move even when blank.
int word_right(Edit& e) {
  if (e.last < 0 || e.pos >= e.last) return leave_forward(e);
  auto separator = [&](int i) {
    return !editable(e, i) && !(e.numeric && (e.tpl[i] == '.' || e.tpl[i] == ','));
  };
  const char* text = e.f->text;
  int p = e.pos, first_blank = -1;
  bool seen = false, separated = false;
  for (; p < e.len && !separator(p) && text[p] != ' '; ++p) {
    if (!editable(e, p)) write_literal(e, p, true);
    seen = true;
  }
  for (; p < e.len; ++p) {
    if (!editable(e, p)) {
      write_literal(e, p, seen);
      separated = separated || separator(p);
      continue;
    }
    if (text[p] != ' ') break;
    if (seen && first_blank < 0) first_blank = p;
    if (separated && (e.tpl[p] == '9' || e.tpl[p] == '#')) break;
  }
  if (p >= e.len) p = first_blank >= 0 ? first_blank : e.last;
  e.pos = p;
  get_show_field(*e.f, e.pos, 0);
  return NOT_AN_EXIT;
}

// Removes count characters at from; the rest of the run moves up, blanks
// fill its end.
void shift_left(Edit& e, int from, int count) {
  int end = run_end(e, from);
  char* t = e.f->text;
  for (int i = from; i <= end; ++i) t[i] = i + count <= end ? t[i + count] : ' ';
}

void after_delete(Edit& e) {
  note_change(e);
  get_show_field(*e.f, e.pos, 1);
}

// The deleting keys; false when the key is not one of them.
bool delete_key(Edit& e, uint16_t key, int& code) {
  bool backspace = key == 8 || key == 127 || key == 384;
  bool del = key == 339 || key == 7;
  if (!backspace && !del && key != 20 && key != 25) return false;
  if (e.tpl[e.pos] == PICT_LOCKED_MARK || get_read_only) {
    bell();
    return true;
  }
  char* t = e.f->text;
  if (backspace) {
    int p = previous_editable(e, e.pos);
    if (p < 0) {
      code = leave_backward(e);
      return true;
    }
    for (int i = p + 1; i < e.pos; ++i) write_literal(e, i, true);
    e.pos = p;
    shift_left(e, p, 1);
  } else if (del) {
    shift_left(e, e.pos, 1);
  } else if (key == 20) {
    int end = run_end(e, e.pos), i = e.pos;
    while (i <= end && t[i] != ' ') ++i;
    while (i <= end && t[i] == ' ') ++i;
    shift_left(e, e.pos, i - e.pos);
  } else {
    for (int i = e.pos; i < e.len; ++i)
      if (editable(e, i)) t[i] = ' ';
  }
  after_delete(e);
  return true;
}

// The stored form of ch at a template position, or -1 when refused.
int accepted(const Edit& e, uint8_t ch) {
  switch (uint8_t(e.tpl[e.pos])) {
    case '!': return latin_upper(ch);
    case 'A': return is_latin_letter(ch) ? ch : -1;
    case 'N': return is_latin_letter(ch) || is_digit(ch) ? ch : -1;
    case 'X': return ch;
    case 'Y': return ch && std::strchr("YyNn", ch) ? latin_upper(ch) : -1;
    case 'L':
    case PICT_LOGICAL_MARK: return get_is_logical_answer(ch) ? ch : -1;
    case '9':
      if (is_digit(ch)) return ch;
      return e.numeric && ch && std::strchr(".+-", ch) ? ch : -1;
    case '#':
    case '$':
    case '*': return is_digit(ch) || (ch && std::strchr(" .+-", ch)) ? ch : -1;
    default: return -1;
  }
}

// The "." of a numeric field: right-aligns the integer part typed so far.
int decimal_point(Edit& e) {
  int point = e.f->point;
  if (point < 0 || point >= e.last) return finish(e, EDIT_ENTER);
  if (e.pos > point) {
    e.pos = point + 1;
    get_refresh_field(*e.f, e.pos);
    return NOT_AN_EXIT;
  }
  for (int i = e.pos; i < point; ++i)
    if (editable(e, i)) e.f->text[i] = ' ';
  char number[GET_DISPLAY_SIZE];
  get_build_result(*e.f, EDIT_SAVE, e.pos, e.filled, number);
  int decimals = 0;
  for (int i = point + 1; i < e.len; ++i) decimals += editable(e, i);
  ValueSlot value{};
  val_set_number(value, field_text_to_double(number, int(std::strlen(number))), e.len, decimals);
  char output[PICT_BUFFER_SIZE];
  uint16_t s = picture_functions.s;
  pict_format(value, e.f->picture, output, PICT_REDISPLAY);
  picture_functions.s = s;
  std::memcpy(e.f->text, output, size_t(std::min(e.len, int(std::strlen(output)))));
  bool minus = std::strchr(number, '-') != nullptr;
  bool digit = std::strpbrk(number, "123456789") != nullptr;
  if (minus && !digit) {
    int p = previous_editable(e, point);
    if (p >= 0) e.f->text[p] = '-';
  }
  note_change(e);
  e.pos = point + 1;
  get_show_field(*e.f, e.pos, 1);
  return NOT_AN_EXIT;
}

// A typed character under the template at the cursor.
int enter_character(Edit& e, uint16_t key) {
  const PictureFunctions& fn = picture_functions;
  int stored = -1;
  if (!get_read_only && key >= 32 && key < 256) {
    uint8_t ch = uint8_t(key);
    bool refused = false;
    if (e.f->type_class == PICT_CHAR) {
      if (fn.upper) ch = latin_upper(ch);
      if (fn.a && !is_latin_letter(ch)) refused = true;
    }
    if (!refused && e.numeric && ch == '.') return decimal_point(e);
    if (!refused) stored = accepted(e, ch);
  }
  if (stored < 0) {
    bell();
    return NOT_AN_EXIT;
  }
  char* t = e.f->text;
  if (get_insert_flag) {
    int end = run_end(e, e.pos);
    for (int i = end; i > e.pos; --i) t[i] = t[i - 1];
  }
  t[e.pos] = char(stored);
  bool was_last = e.pos == e.last;
  ++e.pos;
  note_change(e);
  if (!was_last) {
    get_show_field(*e.f, e.pos, get_insert_flag);
    return NOT_AN_EXIT;
  }
  get_show_field(*e.f, e.last, get_insert_flag);
  bell();
  if (!set_confirm) return leave_forward(e);
  e.pos = e.filled = e.last;
  return NOT_AN_EXIT;
}

// One key on an editable position: NOT_AN_EXIT, or the edit's exit code.
int dispatch_key(Edit& e, uint16_t key) {
  int code = exit_for_key(key, e.kind);
  if (code == IGNORED) return NOT_AN_EXIT;
  if (code == EDIT_ABANDON) put_back_text(e);
  if (code >= 0) return finish(e, code);
  switch (key) {
    case 338:
    case 22: get_insert_flag = !get_insert_flag; return NOT_AN_EXIT;
    case 331:
    case 19:
    case 385: {
      int p = previous_editable(e, e.pos);
      if (p < 0) return leave_backward(e);
      e.pos = p;
      get_refresh_field(*e.f, e.pos);
      return NOT_AN_EXIT;
    }
    // clang-format off
    case 333: case 4: case 12: case 387: {
      // clang-format on
      int p = next_editable(e, e.pos);
      if (p < 0) return leave_forward(e);
      e.pos = p;
      get_refresh_field(*e.f, e.pos);
      return NOT_AN_EXIT;
    }
    // clang-format off
    case 327: case 1: return word_left(e);
    case 335: case 6: return word_right(e);
    // clang-format on
    default: break;
  }
  if (delete_key(e, key, code)) return code;
  return enter_character(e, key);
}

// The cursor left the field without an exit key.
int left_the_field(Edit& e) {
  if (!set_confirm || e.first < 0) return finish(e, e.pos < e.text_length ? EDIT_BACKWARD : EDIT_FORWARD);
  e.pos = e.first < e.text_length ? e.first : e.last;
  get_refresh_field(*e.f, e.pos);
  return NOT_AN_EXIT;
}

// A literal under the cursor: stepped over, and written into a changed text.
void step_over_literal(Edit& e) {
  if (get_changed && e.tpl[e.pos] != PICT_TAKE_MARK)
    e.f->text[e.pos] = char(latin_upper(uint8_t(e.tpl[e.pos])));
  ++e.pos;
  get_refresh_field(*e.f, e.pos);
}

void start_edit(Edit& e, GetFieldEdit& field, int kind) {
  e.f = &field;
  e.kind = kind;
  e.filled = -1;
  get_changed = 0;
  con_raw_keys = 1;
  get_scroll_offset = 0;
  pict_current_class = field.type_class;
  e.numeric = field.type_class == PICT_NUMBER;
  e.text_length = int(strnlen(field.text, GET_DISPLAY_SIZE - 1));
  std::memcpy(e.saved, field.text, size_t(e.text_length));
  e.saved[e.text_length] = 0;
  uint16_t s = picture_functions.s;
  e.tpl = pict_parse_functions(field.picture);
  picture_functions.s = s;
  e.len = std::min(e.text_length, int(std::strlen(e.tpl)));
  scan_template(e);
  if (get_start_position >= e.len) e.pos = e.last >= 0 ? e.last : std::max(e.len - 1, 0);
  else e.pos = std::max(get_start_position, 0);
  if (!get_field_shown) {
    // Taken as drawn: the partial redraw finds nothing to write and only
    // takes the field's band and places the cursor.
    std::memcpy(get_display_copy, field.text, size_t(e.text_length) + 1);
    get_show_field(field, e.pos, 0);
    get_field_shown = 1;
  } else {
    get_show_field(field, e.pos, 1);
  }
}

}  // namespace

int get_edit_field(GetFieldEdit& field, int kind) {
  Edit e;
  start_edit(e, field, kind);
  for (;;) {
    if (e.pos >= e.len) {
      int code = left_the_field(e);
      if (code != NOT_AN_EXIT) return code;
      continue;
    }
    if (!editable(e, e.pos)) {
      step_over_literal(e);
      continue;
    }
    uint16_t key = con_get_key();
    get_last_key = key;
    // ON KEY = n names the key by its INKEY() code.
    if (kind == EDIT_KIND_READ && on_key_number != 0 && inkey_map_key(key) == on_key_number) {
      put_back_text(e);
      return finish(e, EDIT_ON_KEY);
    }
    int code = dispatch_key(e, key);
    if (code != NOT_AN_EXIT) return code;
  }
}

int get_is_logical_answer(uint16_t key) {
  return key < 256 && key && std::strchr("YyNnTtFf", int(key)) != nullptr;
}

void get_editor_reset() {
  get_insert_flag = get_changed = get_changed_copy = get_read_only = 0;
  get_field_shown = 1;
  get_start_position = 0;
  get_scroll_offset = 0;
  get_last_key = 0;
  get_key_exit = 0;
  read_last_key = 0;
  get_display_copy[0] = 0;
}
