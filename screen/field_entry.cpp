// Fields of the tools' full-screen forms.
#include "screen/field_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interp/set_command.h"
#include "screen/get_editor.h"
#include "screen/picture.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/picture_functions.h"

namespace {

// The display text, picture and result for one edit, with edit pointing into this object's own
// arrays, so a copy would still refer to the original's buffers.
struct Field {
  char cell[GET_DISPLAY_SIZE];
  char picture[GET_DISPLAY_SIZE + 8];
  char result[GET_DISPLAY_SIZE];
  GetFieldEdit edit;
  uint16_t scroll = 0;  // the window of a field that scrolls, else 0
  Field(int row, int column, const char* text, int width, char template_char, int window) {
    width = std::clamp(width, 1, GET_DISPLAY_SIZE - 1);
    std::snprintf(cell, size_t(width) + 1, "%-*s", width, text);
    // A window as wide as the field or wider leaves scroll at 0. Width 20 with window 8 gives "@S8
    // " and then 20 template characters.
    if (window > 0 && window < width) scroll = uint16_t(std::min(window, int(PICT_S_MAX)));
    int at = scroll ? std::snprintf(picture, sizeof picture, "@S%d ", scroll) : 0;
    std::memset(picture + at, template_char, size_t(width));
    picture[at + width] = 0;
    // An unchanged character edit returns without writing a result, so the starting text must
    // already stand here.
    std::strcpy(result, cell);
    edit = GetFieldEdit{picture, cell, result, int16_t(row), int16_t(column), PICT_CHAR, -1, 0};
  }
};

// With intensity off, get_show_field draws in the standard colour; cursor 0 brings a scrolled
// window back to its start.
void show_plain(Field& f) {
  bool saved = set_intensity;
  set_intensity = false;
  picture_functions.s = f.scroll;
  get_show_field(f.edit, 0, 1);
  set_intensity = saved;
}

}  // namespace

int field_entry_edit(int row, int column, char* text, int width, char template_char, int window) {
  Field f(row, column, text, width, template_char, window);
  picture_functions.s = f.scroll;
  // An earlier edit may have left its cursor column or GET_START_LAST here.
  get_start_position = 0;
  con_cursor_on();
  int exit = get_edit_field(f.edit, EDIT_KIND_DIALOG);
  con_cursor_off();
  if (exit != EDIT_ABANDON) {
    size_t n = std::strlen(f.result);
    while (n > 0 && f.result[n - 1] == ' ') --n;
    f.result[n] = 0;
    std::memcpy(text, f.result, n + 1);
  }
  // Built afresh from text, which after Esc is still the caller's original.
  Field shown(row, column, text, width, template_char, window);
  show_plain(shown);
  return exit;
}

// The 'X' template has no effect here, since drawing reads only the text.
void field_entry_show(int row, int column, const char* text, int width, int window) {
  Field f(row, column, text, width, 'X', window);
  show_plain(f);
}

void field_entry_put(int row, int column, const char* text) {
  con_set_attribute(colour_standard);
  con_set_cursor(row, column);
  con_write_text_attr(text);
}
