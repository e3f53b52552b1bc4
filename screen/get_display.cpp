// Drawing a field: the band it occupies, the two ways of writing its
// characters (with the current attribute, or keeping the cells' colours
// inside an edit), full draws with delimiters, and the partial redraw that
// writes only what changed and gives way to type-ahead.
#include <algorithm>
#include <cstring>

#include "interp/error.h"
#include "interp/set_command.h"
#include "platform/bios.h"
#include "screen/get_list.h"
#include "screen/get_editor.h"
#include "services/picture_functions.h"
#include "services/console.h"

char get_display_copy[GET_DISPLAY_SIZE];
int get_scroll_offset = 0;

namespace {

// The band of the field being shown and the cursor last given within it.
int band_row = 0, band_column = 0;
int cursor_row = -1, cursor_column = -1;
bool keep_cell_colours = false;

int delimiter_width() { return set_delimiters ? 1 : 0; }

void write_cell(uint8_t ch) {
  if (keep_cell_colours) con_put_char(ch);
  else con_write_cell(ch);
}

// The delimiter column of a continuation row, blank in the standard colour.
void blank_continuation(int row) {
  uint8_t saved = con_video.attribute;
  con_set_cursor(row, band_column);
  con_set_attribute(colour_standard);
  write_cell(' ');
  con_set_attribute(saved);
}

int text_length(const GetFieldEdit& f) { return int(strnlen(f.text, GET_DISPLAY_SIZE - 1)); }

// Scrolls the S window so that the cursor lies inside it; true when it moved.
bool scroll_to(int cursor, int length) {
  int s = picture_functions.s;
  if (s == 0) return false;
  if (cursor < get_scroll_offset) {
    get_scroll_offset = cursor;
    return true;
  }
  if (cursor >= get_scroll_offset + s && cursor < length) {
    get_scroll_offset = cursor - s + 1;
    return true;
  }
  return false;
}

int window_end(int length) {
  int s = picture_functions.s;
  return s ? std::min(length, get_scroll_offset + s) : length;
}

void draw_full(GetFieldEdit& f, int length) {
  get_set_cursor(f.row, f.column);
  if (set_delimiters) {
    con_set_attribute(colour_standard);
    get_put_char(uint8_t(set_delimiter_chars[0]));
  }
  if (set_intensity) con_set_attribute(colour_enhanced);
  int end = window_end(length);
  for (int i = get_scroll_offset; i < end; ++i) get_put_char(uint8_t(f.text[i]));
  std::memcpy(get_display_copy, f.text, size_t(length));
  get_display_copy[length] = 0;
  if (set_intensity) con_set_attribute(colour_standard);
  if (set_delimiters) get_put_char(uint8_t(set_delimiter_chars[1]));
}

// Writes what differs from the display copy; true when a key is waiting.
bool draw_changes(GetFieldEdit& f, int cursor, int length) {
  int dw = delimiter_width();
  int end = window_end(length);
  for (int i = std::max({cursor - 1, 0, get_scroll_offset}); i < end; ++i) {
    if (f.text[i] == get_display_copy[i]) continue;
    get_set_cursor(f.row, f.column + dw + i - get_scroll_offset);
    get_put_char(uint8_t(f.text[i]));
    get_display_copy[i] = f.text[i];
    if (con_key_pressed()) return true;
  }
  return false;
}

}  // namespace

int get_show_field(GetFieldEdit& f, int cursor, int full) {
  keep_cell_colours = con_raw_keys && !con_cmdline_active;
  con_set_attribute(set_intensity ? colour_enhanced : colour_standard);
  band_row = f.row;
  band_column = f.column;
  cursor_row = cursor_column = -1;
  int length = text_length(f);
  if (scroll_to(cursor, length)) full = 1;
  int interrupted = 0;
  if (full) draw_full(f, length);
  else interrupted = draw_changes(f, cursor, length);
  get_place_cursor(f, cursor);
  return interrupted;
}

void get_refresh_field(GetFieldEdit& f, int cursor) {
  if (picture_functions.s) get_show_field(f, cursor, 0);
  else get_place_cursor(f, cursor);
}

void get_place_cursor(GetFieldEdit& f, int cursor) {
  get_set_cursor(f.row, f.column + cursor + delimiter_width() - get_scroll_offset);
}

void get_set_cursor(int row, int column) {
  int base = band_column + delimiter_width();
  int width = BIOS_COLS - base;
  if (width <= 0) {
    get_clear_all();
    err_raise(ERR_OFF_SCREEN);
  }
  if (column >= BIOS_COLS) {
    row += (column - base) / width;
    column = base + (column - base) % width;
  }
  if (row == cursor_row && column == cursor_column) return;
  cursor_row = row;
  cursor_column = column;
  if (row >= 0 && row < BIOS_ROWS) con_set_cursor(row, column);
}

void get_put_char(uint8_t ch) {
  if (cursor_row >= 0 && cursor_row < BIOS_ROWS) write_cell(ch);
  int row = cursor_row, column = cursor_column + 1;
  if (column >= BIOS_COLS) {
    ++row;
    column = band_column + delimiter_width();
    if (set_delimiters && set_intensity && row < BIOS_ROWS) blank_continuation(row);
    cursor_row = -1;  // the continuation write moved the cursor
  }
  get_set_cursor(row, column);
}

void get_put_text(const char* text) {
  for (; *text; ++text) get_put_char(uint8_t(*text));
}
