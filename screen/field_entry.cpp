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

struct Field {
  char cell[GET_DISPLAY_SIZE];
  char picture[GET_DISPLAY_SIZE];
  char result[GET_DISPLAY_SIZE];
  GetFieldEdit edit;
  Field(int row, int column, const char* text, int width, char template_char) {
    width = std::clamp(width, 1, GET_DISPLAY_SIZE - 1);
    std::snprintf(cell, size_t(width) + 1, "%-*s", width, text);
    std::memset(picture, template_char, size_t(width));
    picture[width] = 0;
    std::strcpy(result, cell);
    edit = GetFieldEdit{picture, cell, result, int16_t(row), int16_t(column), PICT_CHAR, -1, 0};
  }
};

void show_plain(GetFieldEdit& edit) {
  bool saved = set_intensity;
  set_intensity = false;
  picture_functions.s = 0;
  get_show_field(edit, 0, 1);
  set_intensity = saved;
}

}  // namespace

int field_entry_edit(int row, int column, char* text, int width, char template_char) {
  Field f(row, column, text, width, template_char);
  picture_functions.s = 0;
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
  Field shown(row, column, text, width, template_char);
  show_plain(shown.edit);
  return exit;
}

void field_entry_show(int row, int column, const char* text, int width) {
  Field f(row, column, text, width, 'X');
  show_plain(f.edit);
}

void field_entry_put(int row, int column, const char* text) {
  con_set_attribute(colour_standard);
  con_set_cursor(row, column);
  con_write_text_attr(text);
}
