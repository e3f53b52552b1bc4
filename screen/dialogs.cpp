// The dialogs. Messages go to rows 23 and 24 through the status area; with
// SET STATUS OFF they are drawn on those rows all the same, and the cells
// they covered are put back when the dialog ends. The two field dialogs
// edit with the field editor (kind 7) and stay until what was typed is
// acceptable.
#include "screen/dialogs.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/set_words.h"
#include "interp/loop.h"
#include "interp/set_command.h"
#include "services/dictionary.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "screen/box.h"
#include "screen/get_editor.h"
#include "screen/picture.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/output.h"
#include "storage/field_codec.h"
#include "storage/workarea.h"

namespace {

constexpr int ROW23 = 23, ROW24 = 24;
constexpr uint8_t ARROW = 0x10;
constexpr int GRID_FIELDS = 16;
constexpr const char* ENTER_GLYPH = "\x11\xD9";

// Rows 23 and 24 while a dialog shows its texts there: the status texts and,
// with the status area off, the cells under them, all put back at the end.
struct MessageRows {
  StatusLineState saved = status_line;
  bool direct = !set_status;
  // Two rows of 80 columns at two bytes a cell, character and attribute: 320 bytes copied straight
  // from video memory.
  std::array<uint8_t, 4 * BIOS_COLS> cells{};
  int row = 0, column = 0;
  uint8_t attribute = con_video.attribute;
  bool restore = true;

  MessageRows() {
    con_get_cursor(&row, &column);
    std::memcpy(cells.data(), bios_video + ROW23 * BIOS_COLS * 2, cells.size());
  }
  MessageRows(const MessageRows&) = delete;
  MessageRows& operator=(const MessageRows&) = delete;
  ~MessageRows() {
    if (!restore) return;
    // The saved texts go back first, because the redraw below paints from status_line.
    status_line = saved;
    if (direct) std::memcpy(bios_video + ROW23 * BIOS_COLS * 2, cells.data(), cells.size());
    else status_redraw(STATUS_ROW23 | STATUS_ROW24);
    con_set_attribute(attribute);
    con_set_cursor(row, column);
  }

  // Draws from status_line, so a caller sets message23 or message24 first and then passes the mask
  // of the rows it changed.
  void show(int mask) const {
    if (!direct) {
      status_redraw(mask);
      return;
    }
    if (mask & STATUS_ROW23) status_put_message(ROW23, status_line.message23);
    if (mask & STATUS_ROW24) status_put_message(ROW24, status_line.message24);
  }
};

struct KeyAction {
  uint16_t key;
  int8_t action;
};

// Searched from the front by menu_map_key before its own list of allowed characters, so a key
// listed here never reaches that list. Several keys may share one action.
constexpr std::array<KeyAction, 27> KEY_ACTIONS = {{
    {13, MENU_ACCEPT},     {27, MENU_CANCEL},   {17, MENU_CANCEL},     {386, MENU_CANCEL},
    {23, MENU_SAVE},       {373, MENU_SAVE},    {328, MENU_UP},        {5, MENU_UP},
    {336, MENU_DOWN},      {24, MENU_DOWN},     {329, MENU_PAGE_UP},   {18, MENU_PAGE_UP},
    {337, MENU_PAGE_DOWN}, {3, MENU_PAGE_DOWN}, {335, MENU_END},       {6, MENU_END},
    {327, MENU_HOME},      {1, MENU_HOME},      {375, MENU_CTRL_HOME}, {29, MENU_CTRL_HOME},
    {315, MENU_HELP},      {333, MENU_RIGHT},   {4, MENU_RIGHT},       {12, MENU_RIGHT},
    {387, MENU_RIGHT},     {331, MENU_LEFT},    {19, MENU_LEFT},
}};

// The label part of a field cell: a blank, the label and an arrow (editing)
// or a blank; none of it is editable.
int label_part(char* cell, char* picture, const char* label, bool edit) {
  int n = std::snprintf(cell, GET_DISPLAY_SIZE, " %s%c", label, edit ? ARROW : ' ');
  std::memset(picture, PICT_TAKE_MARK, size_t(n));
  return n;
}

// The upper limit leaves one byte for the closing zero in buffers of GET_DISPLAY_SIZE.
int clamp_width(int width) { return std::clamp(width, 1, GET_DISPLAY_SIZE - 1); }

// ---- spinner ----------------------------------------------------------------------

struct Spinner {
  char cell[GET_DISPLAY_SIZE];
  char picture[GET_DISPLAY_SIZE];
  char result[GET_DISPLAY_SIZE];
  GetFieldEdit field;
  int width;
  const char* label;
  bool edit;

  // Pads or cuts the whole cell, label included, to exactly width characters. With the label
  // "Day", width 10 and value 5 the text is 7 characters long and three blanks follow. The result
  // buffer gets the same text, which throws away anything typed there.
  void format(int value) {
    char text[GET_DISPLAY_SIZE + 16];
    std::snprintf(text, sizeof text, " %s%c%2d", label, edit ? ARROW : ' ', value);
    std::snprintf(cell, size_t(width) + 1, "%-*s", width, text);
    std::strcpy(result, cell);
  }
};

void spinner_show(Spinner& s) {
  picture_functions.s = 0;
  get_show_field(s.field, 0, 1);
}

// The range is half open: with modulus 12 the values 0 to 11 pass and 12 does not.
bool in_range(long value, int modulus) { return value >= 0 && value < modulus; }

// ---- text field ----------------------------------------------------------------------

void show_plain(GetFieldEdit& field) {
  bool saved = set_intensity;
  set_intensity = false;
  get_show_field(field, 0, 1);
  set_intensity = saved;
}

}  // namespace

// Returns the action of a known key, else the character itself if it is in allowed, else
// MENU_KEY_OTHER. Latin small letters are turned into capitals before the search, so allowed must
// list capitals.
int menu_map_key(const char* allowed) {
  // A menu takes F1 and Ctrl-S as keys, never as the F1 text or a pause.
  uint16_t raw = con_raw_keys;
  con_raw_keys = 1;
  uint16_t key = con_get_key();
  // The earlier value is restored rather than 0, since the caller may itself be reading raw keys.
  con_raw_keys = raw;
  if (key == 0) return MENU_CANCEL;  // input has ended
  if (key >= 'a' && key <= 'z') key = uint16_t(key - 32);
  for (const KeyAction& k : KEY_ACTIONS)
    if (k.key == key) return k.action;
  // Codes from 256 up are not characters and must not reach strchr. A zero key would match the end
  // of allowed, but it has already returned above.
  if (key < 256 && allowed && std::strchr(allowed, int(key))) return key;
  return MENU_KEY_OTHER;
}

// Returns -1 whatever key was pressed. The rows come back only after the wait, when the
// MessageRows object goes out of scope.
int dlg_press_any_key(const char* message) {
  MessageRows rows;
  con_bell();
  status_line.message23 = message;
  status_line.message24 = "Продолжение-любая клавиша -\x10 "_cp;
  rows.show(STATUS_ROW23 | STATUS_ROW24);
  con_wait_key();
  return -1;
}

// Collects up to 16 fields of the current table and leaves the drawing to dlg_draw_structure.
// Without an open table the grid is drawn empty.
void dlg_structure_grid(int skip) {
  const WorkArea& a = *area_current_ptr;
  if (!(a.flags & AREA_OPEN) || !a.fields) {
    dlg_draw_structure("", nullptr, 0);
    return;
  }
  char full[FILE_NAME_SIZE] = "", base[FILE_NAME_SIZE] = "";
  file_name(a.table_file, full);
  fname_split(full, base, nullptr, nullptr, nullptr);
  std::array<FieldDescription, GRID_FIELDS> shown{};
  int n = 0;
  for (int i = 0; i < a.field_count && n < GRID_FIELDS; ++i) {
    const FieldEntry& f = a.fields[i];
    // Fields hidden by SET FIELDS are dropped before skip is counted, so skip means visible
    // fields: 16 starts with the seventeenth visible one.
    if (set_fields && f.out_of_list) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    FieldDescription& s = shown[size_t(n++)];
    name_text(f.name, s.name);
    s.type = f.type;
    s.length = f.length;
    s.decimals = f.decimals;
  }
  dlg_draw_structure(base, shown.data(), n);
}

void dlg_draw_structure(const char* title, const FieldDescription* fields, int count) {
  box_scroll_rows(0, 5);
  char line[BIOS_COLS];
  std::memset(line, 0xCD, 79);
  line[79] = 0;
  for (int row : {0, 5}) {
    con_set_cursor(row, 0);
    con_write_text_attr(line);
  }
  // The separators come after the horizontal lines because their top and bottom cells replace line
  // characters with junctions.
  for (int column : {19, 39, 59})
    for (int row = 0; row <= 5; ++row) {
      con_set_cursor(row, column);
      con_write_cell(row == 0 ? 0xCB : row == 5 ? 0xCA : 0xBA);
    }
  if (title[0]) {
    // Centred on 80 columns and drawn over the top line: a title of 8 characters starts at column
    // 36.
    con_set_cursor(0, std::max(0, (BIOS_COLS - int(strnlen(title, BIOS_COLS))) / 2));
    con_write_text_attr(title);
  }
  for (int n = 0; n < std::min(count, GRID_FIELDS); ++n) {
    const FieldDescription& f = fields[n];
    char cell[32];
    // The cell is 10 + 1 + 1 + 4 + 3 = 19 characters wide, just the space between two separators.
    // The remainders hold the numbers to four and three digits so that they cannot widen it.
    std::snprintf(cell, sizeof cell, "%-10s %c%4u%3u", f.name, f.type, unsigned(f.length) % 10000,
                  unsigned(f.decimals) % 1000);
    // Fields run down each column of four before going right: n = 5 lands on row 2, column 20.
    con_set_cursor(n % 4 + 1, n / 4 * 20);
    con_write_text_attr(cell);
  }
}

// Returns 1 if something was typed and 0 for an empty line, Esc or a failed read. The buffer must
// hold DLG_LINE_SIZE bytes.
int dlg_prompt_line(const char* label, char* buffer) {
  out_text(label);
  out_text(": ");
  if (set_printer) out_printer_flush();
  int key = out_read_line(buffer, DLG_LINE_SIZE);
  size_t n = std::strlen(buffer);
  if (n > 0) buffer[n - 1] = 0;  // the line end
  if (key == 27 || key < 0) buffer[0] = 0;
  return buffer[0] && buffer[0] != 27 ? 1 : 0;
}

int dlg_ask_file_question(const char* name, const char* question) {
  out_text(name);
  out_text(question);
  if (set_printer) out_printer_flush();
  return out_ask_yes_no();
}

int dlg_confirm_overwrite(char* name, const char* extension, int new_line) {
  // The name is resolved in place first, so the existence test and the question both use the full
  // name. With SET SAFETY OFF or no such file the answer is 1 without a question.
  fname_resolve(name, extension, 1);
  if (!set_safety || !file_exists(name)) return 1;
  if (new_line) con_write_text("\r\n");
  return dlg_ask_file_question(name, " Файл имеется, перезаписывать ? (Y/N) "_cp);
}

// Works without MessageRows, so both texts are still in status_line and on the screen when it
// returns.
int dlg_confirm_stop() {
  const char* text = "Вы уверены, что хотите прекратить операцию ? (Y/N)    "_cp;
  status_line.message23 = text;
  status_line.message24 = "";
  int length = int(std::strlen(text));
  if (set_status) {
    status_redraw(STATUS_ROW23 | STATUS_ROW24);
  } else {
    status_put_message(ROW23, text);
    status_put_message(ROW24, "");
  }
  // Row 23 whatever the layout: behind the centred question.
  con_set_cursor(ROW23, (BIOS_COLS - length) / 2 + length);
  return out_ask_yes_no();
}

// Edits *value within 0 to modulus - 1. Up and Down step it and write it back at once; only Enter
// or moving forward out of the field ends the dialog, and only with a value in range.
int dlg_integer_spinner(const char* label, int16_t* value, int row, int column, int width, int modulus,
                        int edit) {
  Spinner s{};
  s.width = clamp_width(width);
  s.label = label;
  s.edit = edit != 0;
  int fixed = label_part(s.cell, s.picture, label, s.edit);
  for (int i = fixed; i < s.width; ++i) s.picture[i] = '9';
  s.picture[std::max(s.width, fixed)] = 0;
  s.format(*value);
  s.field = GetFieldEdit{s.picture, s.cell, s.result, int16_t(row), int16_t(column), PICT_NUMBER, -1, 0};
  // Display alone returns before MessageRows exists and leaves rows 23 and 24 untouched.
  if (!edit) {
    spinner_show(s);
    return 0;
  }
  MessageRows rows;
  char help[96];
  std::snprintf(help, sizeof help,
                "Каково целое число %c%c увеличивающее или уменьшающее значение. Конец -->   %c%c."_cp, 0x18,
                0x19, 0x11, 0xD9);
  status_line.message23 = help;
  rows.show(STATUS_ROW23);
  // A modulus of 0 would divide by zero in the steps below; with 1 the only value accepted is 0.
  if (modulus < 1) modulus = 1;
  for (;;) {
    picture_functions.s = 0;
    get_start_position = 0;
    con_cursor_on();
    int exit = get_edit_field(s.field, EDIT_KIND_DIALOG);
    con_cursor_off();
    bool error = false, done = false;
    // Tested after the edit, so an error message stays up while the user types again and the help
    // returns once that edit ends.
    if (status_line.message23 != help) {
      status_line.message23 = help;
      rows.show(STATUS_ROW23);
    }
    // Typed, not the Enter that a numeric field counts as a change.
    bool forward = exit == EDIT_ENTER || exit == EDIT_FORWARD;
    if (forward && get_changed_copy) {
      double typed = field_text_to_double(s.result, int(std::strlen(s.result)));
      // Limited before the conversion, as a double too large for the integer type has no defined
      // result. A typed 99999 becomes 32767, which in_range refuses for any modulus up to 32767.
      long n = long(std::clamp(typed, -32768.0, 32767.0));
      if (in_range(n, modulus)) {
        *value = int16_t(n);
        done = true;
      } else {
        error = true;  // the old value comes back into the field
      }
    } else if (forward) {
      // Nothing was typed, so the stored value is checked instead; the caller may have passed one
      // outside the range.
      done = in_range(*value, modulus);
      error = !done;
    } else if (exit == EDIT_UP) {
      *value = int16_t((*value + 1) % modulus);
    } else if (exit == EDIT_DOWN) {
      *value = int16_t((*value + modulus - 1) % modulus);
    } else {
      // Any other way out of the field, such as Esc, counts as an error and the loop goes on.
      error = true;
    }
    // The cell is rebuilt from *value on every pass. Steps wrap round: with modulus 24, Up turns
    // 23 into 0 and Down turns 0 into 23. Digits typed before Up or Down are dropped.
    s.format(*value);
    if (error) {
      status_line.message23 = "Ошибка  --\x10  "_cp;
      rows.show(STATUS_ROW23);
      con_bell();
    }
    spinner_show(s);
    if (done) return 0;
  }
}

// Returns 0 and leaves text alone unless it was changed and left by Enter or forward. Otherwise
// the result is the length including the label, so clearing the field still gives a nonzero value.
// The width also includes the label, and text needs room for the rest and a zero byte.
int dlg_text_input(const char* label, char* text, int row, int column, int width, int window, int mode) {
  char cell[GET_DISPLAY_SIZE], picture[GET_DISPLAY_SIZE + 8], result[GET_DISPLAY_SIZE];
  width = clamp_width(width);
  char tpl[GET_DISPLAY_SIZE];
  int fixed = label_part(cell, tpl, label, mode != DLG_TEXT_SHOW);
  int room = std::max(width - fixed, 0);
  std::snprintf(cell + fixed, size_t(room) + 1, "%-*s", room, text);
  for (int i = fixed; i < fixed + room; ++i) tpl[i] = 'X';
  if (mode == DLG_TEXT_LETTER && room > 0) tpl[fixed] = 'A';
  tpl[fixed + room] = 0;
  // Sideways scrolling is used only when the window differs from the full width; 0 means none.
  int scroll = window > 0 && window != width ? std::min(window, int(PICT_S_MAX)) : 0;
  if (scroll) std::snprintf(picture, sizeof picture, "@S%d %s", scroll, tpl);
  else std::strcpy(picture, tpl);
  std::strcpy(result, cell);
  GetFieldEdit field{picture, cell, result, int16_t(row), int16_t(column), PICT_CHAR, -1, 0};
  picture_functions.s = uint16_t(scroll);
  if (mode == DLG_TEXT_SHOW) {
    get_show_field(field, 0, 1);
    return 0;
  }
  int length = 0;
  {
    MessageRows rows;
    char help[64];
    std::snprintf(help, sizeof help, "%s%s", "Введите данные, конец ввода   "_cp, ENTER_GLYPH);
    status_line.message23 = help;
    rows.show(STATUS_ROW23);
    // picture_functions is shared with the field editor's other users, so the scroll width is set
    // again before the edit and before the last drawing.
    picture_functions.s = uint16_t(scroll);
    get_start_position = 0;
    con_cursor_on();
    int exit = get_edit_field(field, EDIT_KIND_DIALOG);
    con_cursor_off();
    if (!field.unchanged && (exit == EDIT_ENTER || exit == EDIT_FORWARD)) {
      int n = int(std::strlen(result));
      while (n > 0 && result[n - 1] == ' ') --n;
      result[n] = 0;
      // With a label part of 6 and "ABC" typed, n is 9, three characters are copied from position
      // 6 and 9 is returned.
      int behind = std::max(n - fixed, 0);
      std::memcpy(text, result + std::min(fixed, n), size_t(behind));
      text[behind] = 0;
      length = std::max(n, fixed);
    }
  }
  picture_functions.s = uint16_t(scroll);
  // Drawn after the block above has closed, so the old attribute is already back; the field then
  // stays on the screen without the intensity setting.
  show_plain(field);
  return length;
}
