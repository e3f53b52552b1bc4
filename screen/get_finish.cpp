// The end of an edit: the result text (numbers read from the positions the
// user meant, texts with or without the inserted literals), the start
// position of the next edit, and READKEY() with the key-mapped exit code.
#include <algorithm>
#include <array>
#include <cstring>

#include "interp/set_command.h"
#include "screen/get_editor.h"
#include "screen/picture.h"
#include "services/console.h"

int get_key_exit = 0;
int read_last_key = 0;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Digits, signs and the point from the first count positions of a number.
void numeric_result(const GetFieldEdit& f, const char* tpl, int count, char* out) {
  int n = 0;
  for (int i = 0; i < count; ++i) {
    char c = f.text[i];
    if (get_is_template_char(uint8_t(tpl[i]))) {
      if (is_digit(c) || c == '+' || c == '-') out[n++] = c;
      else if (c != ' ') break;
    } else if ((i == f.point && c == '.') || (tpl[i] == ',' && c == '-')) {
      out[n++] = c;
    }
  }
  out[n] = 0;
}

struct KeyMap {
  uint16_t key;
  uint8_t readkey;
  int8_t exit;  // the key-mapped exit code
};

// READKEY() values; every key not listed gives 15 and exit 14.
constexpr std::array<KeyMap, 40> KEY_MAP = {{
    // clang-format off
    {331, 0, 15}, {19, 0, 15}, {8, 0, 15},
    {333, 1, 14}, {4, 1, 14}, {12, 1, 14},
    {327, 2, 15}, {1, 2, 15},
    {335, 3, 14}, {6, 3, 14},
    {328, 4, EDIT_UP}, {5, 4, EDIT_UP}, {11, 4, EDIT_UP},
    {336, 5, EDIT_DOWN}, {24, 5, EDIT_DOWN}, {10, 5, EDIT_DOWN},
    {329, 6, EDIT_PAGE_UP}, {18, 6, EDIT_PAGE_UP},
    {337, 7, EDIT_PAGE_DOWN}, {3, 7, EDIT_PAGE_DOWN}, {0, 7, EDIT_PAGE_DOWN},
    {371, 8, EDIT_PREVIOUS}, {26, 8, EDIT_PREVIOUS},
    {372, 9, EDIT_NEXT}, {2, 9, EDIT_NEXT},
    {21, 10, EDIT_DELETE_MARK}, {14, 11, EDIT_NEW_RECORD},
    {27, 12, EDIT_ABANDON}, {17, 12, EDIT_ABANDON},
    {373, 14, EDIT_SAVE}, {23, 14, EDIT_SAVE},
    {324, 33, EDIT_MEMO}, {375, 33, EDIT_MEMO}, {29, 33, EDIT_MEMO},
    {388, 34, EDIT_MEMO_PREVIOUS}, {31, 34, EDIT_MEMO_PREVIOUS},
    {374, 35, EDIT_MEMO_NEXT}, {30, 35, EDIT_MEMO_NEXT},
    {315, 36, EDIT_HELP}, {28, 36, EDIT_HELP},
    // clang-format on
}};

}  // namespace

void get_build_result(const GetFieldEdit& f, int exit_code, int cursor, int filled, char* out) {
  const char* tpl = pict_template_of(f.picture);
  int len = int(std::min(std::strlen(f.text), std::strlen(tpl)));
  len = std::min(len, GET_DISPLAY_SIZE - 1);
  if (f.type_class == PICT_NUMBER) {
    int n = len;
    if (exit_code == EDIT_ENTER && !get_read_only && !(filled >= 0 && cursor == filled))
      n = std::clamp(cursor, 0, len);
    if (exit_code == EDIT_ENTER && n != 0) get_changed = 1;
    numeric_result(f, tpl, n != 0 ? n : get_changed ? len : 0, out);
    return;
  }
  if (f.type_class == PICT_CHAR) {
    if (!get_changed) return;
    int n = 0;
    for (int i = 0; i < len; ++i)
      if (!picture_functions.r || get_is_template_char(uint8_t(tpl[i]))) out[n++] = f.text[i];
    out[n] = 0;
    return;
  }
  std::memcpy(out, f.text, size_t(len));
  out[len] = 0;
}

int get_finish_edit(GetFieldEdit& f, int exit_code, int cursor, int filled) {
  get_changed_copy = get_changed;
  get_build_result(f, exit_code, cursor, filled, f.result);
  if (set_intensity) con_set_attribute(colour_standard);
  if (exit_code == EDIT_UP || exit_code == EDIT_DOWN) get_start_position = cursor;
  else if (exit_code != EDIT_BACKWARD) get_start_position = 0;
  con_raw_keys = 0;
  get_map_exit_key();
  f.unchanged = get_changed ? 0 : 1;
  return exit_code;
}

void get_map_exit_key() {
  read_last_key = 15;
  get_key_exit = EDIT_FORWARD;
  for (const KeyMap& m : KEY_MAP) {
    if (m.key != get_last_key) continue;
    read_last_key = m.readkey;
    get_key_exit = m.exit;
    return;
  }
}
