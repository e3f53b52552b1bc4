// The report designer: pages of fields over the form image, each field
// edited with the field editor and checked when it is left (expressions by
// compiling them, numbers against the limits the other settings leave, a
// heading of more than four lines cut), the column layout drawn below the
// fields, columns inserted and deleted, the form saved with Ctrl-W.
#include "screen/report_designer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/error_raise.h"
#include "interp/code.h"
#include "interp/eval.h"
#include "interp/messages.h"
#include "platform/backend.h"
#include "platform/cp866.h"
#include "screen/box.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/get_editor.h"
#include "screen/report_form.h"
#include "screen/status_line.h"
#include "screen/tool_screen.h"
#include "screen/value_output.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/file_table.h"

namespace {

constexpr int LABEL_COLUMN = 2, FIELD_COLUMN = 36, FIELD_WINDOW = 40;
constexpr int LAYOUT_ROW = 14, HELP_ROW = 21;
constexpr int SCREEN_WIDTH = 80;

enum FieldKind : uint8_t {
  FIELD_TEXT,     // one line of text
  FIELD_HEADING,  // lines split by ";", four at most
  FIELD_EXPR,     // an expression, compiled to check it
  FIELD_NUMBER,
  FIELD_YES_NO,  // a bit of a flags byte
};

// One field: where it stands, what it edits (a byte offset in the image,
// for a column inside its record) and, for a yes/no field, its bit.
struct FieldDef {
  int row;
  const char* label;
  FieldKind kind;
  int width;
  int offset;
  int bit;
};

// clang-format off
const FieldDef PAGE_FIELDS[] = {
    {3,  "Заголовок (строки через ;)"_cp,   FIELD_HEADING, FRM_TEXT_MAX, FRM_GROUPS + 2 * FRM_TITLE, 0},
    {5,  "Ширина страницы"_cp,              FIELD_NUMBER,  3, FRM_PAGE_WIDTH, 0},
    {6,  "Левое поле"_cp,                   FIELD_NUMBER,  3, FRM_LEFT_MARGIN, 0},
    {7,  "Строк на странице"_cp,            FIELD_NUMBER,  3, FRM_PAGE_LINES, 0},
    {9,  "Двойной интервал (Y/N)"_cp,       FIELD_YES_NO,  1, FRM_PAGE_FLAGS, FRM_DOUBLE_SPACE},
    {10, "Новая страница до отчета"_cp,     FIELD_YES_NO,  1, FRM_PAGE_FLAGS, FRM_EJECT_BEFORE},
    {11, "Новая страница после отчета"_cp,  FIELD_YES_NO,  1, FRM_PAGE_FLAGS, FRM_EJECT_AFTER},
    {12, "Без заголовков страниц"_cp,       FIELD_YES_NO,  1, FRM_PAGE_FLAGS, FRM_PLAIN},
};
const FieldDef COLUMN_FIELDS[] = {
    {3,  "Содержимое (выражение)"_cp,       FIELD_EXPR,    FRM_TEXT_MAX, FRM_COL_CONTENTS, 0},
    {4,  "Заголовок (строки через ;)"_cp,   FIELD_HEADING, FRM_TEXT_MAX, FRM_COL_HEADING, 0},
    {6,  "Ширина"_cp,                       FIELD_NUMBER,  3, FRM_COL_WIDTH, 0},
    {7,  "Десятичных знаков"_cp,            FIELD_NUMBER,  2, FRM_COL_DECIMALS, 0},
    {8,  "Итоги (Y/N)"_cp,                  FIELD_YES_NO,  1, FRM_COL_FLAGS, FRM_COLUMN_TOTALS},
};
const FieldDef GROUP_FIELDS[] = {
    {3,  "Группа 1: выражение"_cp,          FIELD_EXPR,    FRM_TEXT_MAX, FRM_GROUPS + 2 * FRM_GROUP1_EXPR, 0},
    {4,  "  заголовок группы"_cp,           FIELD_TEXT,    FRM_TEXT_MAX, FRM_GROUPS + 2 * FRM_GROUP1_HEADING, 0},
    {5,  "  только итоги (Y/N)"_cp,         FIELD_YES_NO,  1, FRM_GROUP_FLAGS, FRM_SUMMARY_ONLY},
    {6,  "  новая страница после группы"_cp, FIELD_YES_NO, 1, FRM_GROUP_FLAGS, FRM_GROUP_EJECT},
    {8,  "Группа 2: выражение"_cp,          FIELD_EXPR,    FRM_TEXT_MAX, FRM_GROUPS + 2 * FRM_GROUP2_EXPR, 0},
    {9,  "  заголовок группы"_cp,           FIELD_TEXT,    FRM_TEXT_MAX, FRM_GROUPS + 2 * FRM_GROUP2_HEADING, 0},
    {10, "  только итоги (Y/N)"_cp,         FIELD_YES_NO,  1, FRM_GROUP_FLAGS + 1, FRM_SUMMARY_ONLY},
    {11, "  новая страница после группы"_cp, FIELD_YES_NO, 1, FRM_GROUP_FLAGS + 1, FRM_GROUP_EJECT},
};
// clang-format on

struct Panel {
  const FieldDef* fields;
  int count;
};

struct Designer {
  ReportFormImage image;
  char name[FILE_NAME_SIZE];
  int page = 0;   // 0 the page settings, 1..columns+1 a column, then the groups
  int field = 0;  // on the page
  bool changed = false;
};

// ---- pages ------------------------------------------------------------------------

int column_count(const Designer& d) { return frm_word(d.image, FRM_COLUMN_COUNT); }
int group_page(const Designer& d) { return std::min(column_count(d), FRM_MAX_COLUMNS - 1) + 2; }
bool on_column(const Designer& d) { return d.page >= 1 && d.page < group_page(d); }
// A column without contents yet: the page behind the last column, or one
// inserted with Ctrl-N. It shows its contents field alone.
bool on_new_column(const Designer& d) {
  if (!on_column(d)) return false;
  int c = d.page - 1;
  return c >= column_count(d) || !frm_string_used(frm_column_word(d.image, c, FRM_COL_CONTENTS), d.image);
}

Panel panel_of(const Designer& d) {
  if (d.page == 0) return {PAGE_FIELDS, int(std::size(PAGE_FIELDS))};
  if (!on_column(d)) return {GROUP_FIELDS, int(std::size(GROUP_FIELDS))};
  return {COLUMN_FIELDS, on_new_column(d) ? 1 : int(std::size(COLUMN_FIELDS))};
}

// Where a field's bytes are: a column's fields lie in its record.
int field_offset(const Designer& d, const FieldDef& f) {
  if (!on_column(d)) return f.offset;
  return FRM_COLUMNS + (d.page - 1) * FRM_COLUMN_SIZE + f.offset;
}

// The field's value as text.
void field_text(const Designer& d, const FieldDef& f, char* out) {
  int at = field_offset(d, f);
  switch (f.kind) {
    case FIELD_NUMBER: std::snprintf(out, 8, "%d", frm_word(d.image, at)); break;
    case FIELD_YES_NO: std::strcpy(out, d.image.bytes[at] & f.bit ? "Y" : "N"); break;
    default:
      if (on_new_column(d)) out[0] = 0;
      else std::strcpy(out, frm_string_at(d.image, at));
      break;
  }
}

// ---- drawing ----------------------------------------------------------------------

void put_text(int row, int column, const char* text, int width, uint8_t attribute) {
  char cells[SCREEN_WIDTH + 1];
  width = std::min(width, SCREEN_WIDTH - column);
  int n = int(std::strlen(text));
  for (int i = 0; i < width; ++i) cells[i] = i < n ? text[i] : ' ';
  cells[std::max(width, 0)] = 0;
  con_set_cursor(row, column);
  con_set_attribute(attribute);
  con_write_text_attr(cells);
}

void draw_value(const Designer& d, const FieldDef& f) {
  char text[FRM_TEXT_MAX + 2];
  field_text(d, f, text);
  field_entry_show(f.row, FIELD_COLUMN, text, f.width, FIELD_WINDOW);
}

void draw_heading(const Designer& d) {
  char title[SCREEN_WIDTH + 1], where[40];
  std::snprintf(title, sizeof title, " %s"_cp, d.name);
  if (d.page == 0) std::snprintf(where, sizeof where, "%s", "Страница "_cp);
  else if (on_new_column(d)) std::snprintf(where, sizeof where, "Новая колонка %d "_cp, d.page);
  else if (on_column(d)) std::snprintf(where, sizeof where, "Колонка %d из %d "_cp, d.page, column_count(d));
  else std::snprintf(where, sizeof where, "%s", "Группы "_cp);
  int n = int(std::strlen(where));
  put_text(0, 0, "", SCREEN_WIDTH, colour_enhanced);
  put_text(0, 0, title, SCREEN_WIDTH - n, colour_enhanced);
  put_text(0, SCREEN_WIDTH - n, where, n, colour_enhanced);
  char line[SCREEN_WIDTH + 1];
  std::memset(line, 0xC4, SCREEN_WIDTH);
  line[SCREEN_WIDTH] = 0;
  put_text(1, 0, line, SCREEN_WIDTH, colour_standard);
}

// The columns as a line of the report will hold them: heading lines over
// a bar of each column's width, the current column in the bright colour.
void draw_layout(const Designer& d) {
  for (int r = LAYOUT_ROW; r < HELP_ROW; ++r) put_text(r, 0, "", SCREEN_WIDTH, colour_standard);
  int count = column_count(d);
  int margin = frm_word(d.image, FRM_LEFT_MARGIN), total = margin;
  for (int c = 0; c < count; ++c) total += frm_column_word(d.image, c, FRM_COL_WIDTH) + (c ? 1 : 0);
  char text[SCREEN_WIDTH + 1];
  std::snprintf(text, sizeof text, "Строка отчета: %d из %d знаков"_cp, total,
                frm_word(d.image, FRM_PAGE_WIDTH));
  put_text(LAYOUT_ROW, LABEL_COLUMN, text, SCREEN_WIDTH, colour_standard);
  int column = 0;
  for (int c = 0; c < count && column < SCREEN_WIDTH; ++c) {
    int width = frm_column_word(d.image, c, FRM_COL_WIDTH);
    uint8_t attribute = d.page == c + 1 ? colour_enhanced : colour_standard;
    char heading[FRM_TEXT_MAX + 2], work[FRM_TEXT_MAX + 4];
    std::strcpy(heading, frm_string(d.image, frm_column_word(d.image, c, FRM_COL_HEADING)));
    for (int k = 0; k < 4; ++k) {
      char line[FRM_TEXT_MAX + 2] = {};
      frm_split_heading(heading, line, work, k + 1);
      put_text(LAYOUT_ROW + 1 + k, column, line, width, attribute);
    }
    std::memset(text, 'X', size_t(std::min(width, SCREEN_WIDTH)));
    text[std::min(width, SCREEN_WIDTH)] = 0;
    put_text(LAYOUT_ROW + 5, column, text, width, attribute);
    column += width + 1;
  }
}

void draw_page(const Designer& d) {
  draw_heading(d);
  for (int r = 2; r < LAYOUT_ROW; ++r) put_text(r, 0, "", SCREEN_WIDTH, colour_standard);
  Panel p = panel_of(d);
  for (int i = 0; i < p.count; ++i) {
    put_text(p.fields[i].row, LABEL_COLUMN, p.fields[i].label, FIELD_COLUMN - LABEL_COLUMN - 1,
             colour_standard);
    draw_value(d, p.fields[i]);
  }
  draw_layout(d);
  put_text(HELP_ROW, 0, " PgDn/PgUp-страницы  ^N-вставить колонку  ^U-удалить колонку  F1-помощь"_cp,
           SCREEN_WIDTH, colour_standard);
}

// ---- editing one field ----------------------------------------------------------

// Edits text (in and out) in the field's cells; returns how it was left.
int edit_cell(const FieldDef& f, char* text) {
  char letter = f.kind == FIELD_NUMBER ? '9' : f.kind == FIELD_YES_NO ? 'Y' : 'X';
  return field_entry_edit(f.row, FIELD_COLUMN, text, f.width, letter, FIELD_WINDOW);
}

// The message on the message rows until a key: the field then stays.
bool refuse(const char* message) {
  dlg_press_any_key(message);
  return false;
}

bool refuse_error(int number) {
  char message[256];
  message_text(number, message);
  return refuse(message);
}

bool refuse_range(int low, int high) {
  char message[80];
  std::snprintf(message, sizeof message, "Допустимые значения: от %d до %d"_cp, low, high);
  return refuse(message);
}

// The widest column and the widest decimals the columns hold.
int widest_column(const Designer& d) {
  int w = 1;
  for (int c = 0; c < column_count(d); ++c) w = std::max(w, frm_column_word(d.image, c, FRM_COL_WIDTH));
  return w;
}

// The limits of a number field, given the other settings.
void number_range(const Designer& d, const FieldDef& f, int* low, int* high) {
  const ReportFormImage& im = d.image;
  int page_width = frm_word(im, FRM_PAGE_WIDTH);
  *low = 0;
  *high = FRM_MAX_PAGE;
  if (!on_column(d)) {
    if (f.offset == FRM_PAGE_WIDTH) *low = std::max(frm_word(im, FRM_LEFT_MARGIN) + 1, widest_column(d));
    if (f.offset == FRM_LEFT_MARGIN) *high = page_width - 1;
    if (f.offset == FRM_PAGE_LINES) *low = 1;
    return;
  }
  int c = d.page - 1;
  int decimals = frm_column_word(im, c, FRM_COL_DECIMALS);
  if (f.offset == FRM_COL_WIDTH) {
    *low = decimals ? decimals + 2 : 1;
    *high = std::min(FRM_MAX_WIDTH, page_width);
  } else {
    *high = std::min(FRM_MAX_DECIMALS, std::max(frm_column_word(im, c, FRM_COL_WIDTH) - 2, 0));
  }
}

// The display width and decimals of the expression's value on the current
// record, for a new column; false when it cannot be worked out now.
bool value_shape(const uint8_t* code, int length, int* width, int* decimals) {
  ValueSlot value{};
  try {
    ErrorGuard guard;
    CodeScope keep;
    code_set(code, code, code + length);
    if (expr_eval_flags(value, EVAL_COLLECT_ERRORS | EVAL_KEEP_INTEGERS) != 0) return false;
  } catch (const ErrorRaised&) {
    return false;
  }
  *width = print_value_width(value);
  *decimals = value.type == VT_NUMBER ? value.info : 0;
  return *width > 0;
}

void clear_record(ReportFormImage& im, int c) {
  std::memset(im.bytes + FRM_COLUMNS + c * FRM_COLUMN_SIZE, 0, FRM_COLUMN_SIZE);
  frm_set_column_word(im, c, FRM_COL_CONTENTS, 0xFFFF);
  frm_set_column_word(im, c, FRM_COL_HEADING, 0xFFFF);
}

// A column's width and decimals from the value of its first contents.
void shape_column(Designer& d, const uint8_t* code, int length) {
  int c = d.page - 1;
  int width = 10, decimals = 0;
  if (value_shape(code, length, &width, &decimals)) {
    width = std::clamp(width, 1, std::min(FRM_MAX_WIDTH, frm_word(d.image, FRM_PAGE_WIDTH)));
    if (decimals > std::max(width - 2, 0)) decimals = 0;
  }
  frm_set_column_word(d.image, c, FRM_COL_WIDTH, width);
  frm_set_column_word(d.image, c, FRM_COL_DECIMALS, std::min(decimals, FRM_MAX_DECIMALS));
}

bool put_string(Designer& d, int at, const char* text) {
  if (!frm_put_string(d.image, at, text)) return refuse("Нет места в форме для этого текста"_cp);
  return true;
}

// Takes the edited text into the image; false (with a message) when it is
// refused and the field is to be edited again.
bool commit(Designer& d, const FieldDef& f, char* text) {
  int at = field_offset(d, f);
  switch (f.kind) {
    case FIELD_NUMBER: {
      int low, high;
      number_range(d, f, &low, &high);
      char* end = nullptr;
      long v = std::strtol(text, &end, 10);
      if (!text[0] || *end || v < low || v > high) return refuse_range(low, high);
      frm_set_word(d.image, at, int(v));
      return true;
    }
    case FIELD_YES_NO:
      if (text[0] == 'Y') d.image.bytes[at] = uint8_t(d.image.bytes[at] | f.bit);
      else d.image.bytes[at] = uint8_t(d.image.bytes[at] & ~f.bit);
      return true;
    case FIELD_EXPR: {
      bool column = on_column(d);
      if (!text[0] && column) return refuse("Колонке нужно выражение: удалить ее - Ctrl-U"_cp);
      uint8_t code[256];
      int n = text[0] ? frm_compile(text, code) : 0;
      if (n < 0) return refuse_error(-n);
      bool fresh = column && on_new_column(d);
      int c = d.page - 1;
      bool appended = fresh && c >= column_count(d);
      if (appended) clear_record(d.image, c);
      if (!put_string(d, at, text)) return false;
      if (appended) frm_set_word(d.image, FRM_COLUMN_COUNT, c + 1);
      if (fresh) shape_column(d, code, n);
      return true;
    }
    case FIELD_HEADING: {
      char work[FRM_TEXT_MAX + 4], line[FRM_TEXT_MAX + 2] = {};
      frm_split_heading(text, line, work, 1);  // more than four lines: cut, with the message
      return put_string(d, at, text);
    }
    default: return put_string(d, at, text);
  }
}

// ---- columns ------------------------------------------------------------------

// A column without contents before the current one; it goes again when its
// page is left before contents are given.
void insert_column(Designer& d) {
  int count = column_count(d);
  int c = d.page - 1;
  if (!on_column(d) || on_new_column(d) || count >= FRM_MAX_COLUMNS) {
    con_bell();
    return;
  }
  uint8_t* records = d.image.bytes + FRM_COLUMNS;
  std::memmove(records + (c + 1) * FRM_COLUMN_SIZE, records + c * FRM_COLUMN_SIZE,
               size_t((count - c) * FRM_COLUMN_SIZE));
  clear_record(d.image, c);
  frm_set_column_word(d.image, c, FRM_COL_WIDTH, 10);
  frm_set_word(d.image, FRM_COLUMN_COUNT, count + 1);
  d.field = 0;
}

void remove_column(Designer& d, int c) {
  int count = column_count(d);
  frm_delete_string(frm_column_word(d.image, c, FRM_COL_CONTENTS), d.image);
  frm_delete_string(frm_column_word(d.image, c, FRM_COL_HEADING), d.image);
  uint8_t* records = d.image.bytes + FRM_COLUMNS;
  std::memmove(records + c * FRM_COLUMN_SIZE, records + (c + 1) * FRM_COLUMN_SIZE,
               size_t((count - c - 1) * FRM_COLUMN_SIZE));
  clear_record(d.image, count - 1);
  frm_set_word(d.image, FRM_COLUMN_COUNT, count - 1);
}

void delete_column(Designer& d) {
  int c = d.page - 1;
  if (!on_column(d) || c >= column_count(d)) {
    con_bell();
    return;
  }
  remove_column(d, c);
  d.field = 0;
  d.changed = true;
}

// An inserted column left without contents goes; true when one went.
bool drop_blank_column(Designer& d) {
  int c = d.page - 1;
  if (!on_new_column(d) || c >= column_count(d)) return false;
  remove_column(d, c);
  return true;
}

// ---- the designer -----------------------------------------------------------------

void show_help() {
  dlg_press_any_key("Enter,\x18\x19-поле  PgDn,PgUp-страница  ^N,^U-колонка  ^W-сохранить  Esc-выход"_cp);
}

void next_page(Designer& d, int step) {
  // Dropping a blank column brings the next one to this page.
  if (drop_blank_column(d) && step > 0) --step;
  d.page = std::clamp(d.page + step, 0, group_page(d));
  d.field = 0;
}

// Moves to the next or previous field; past the page's ends to the next or
// previous page (from the last field of the last page back to its first).
void next_field(Designer& d, int step) {
  int field = d.field + step;
  if (field >= 0 && field < panel_of(d).count) {
    d.field = field;
    return;
  }
  int page = d.page;
  if (step > 0 && page == group_page(d)) {
    d.field = 0;
    return;
  }
  next_page(d, step);
  if (step < 0 && d.page != page) d.field = panel_of(d).count - 1;
}

bool abandon(const Designer& d) {
  if (!d.changed) return true;
  StatusLineState rows = status_line;
  int yes = dlg_confirm_stop();
  status_line = rows;
  status_redraw(STATUS_ROW23 | STATUS_ROW24);
  return yes == 1;
}

bool input_ended() { return get_last_key == KEY_NONE && backend_input_ended(); }

// What a key that left a field does next.
void act(Designer& d, int exit) {
  switch (exit) {
    case EDIT_ENTER:
    case EDIT_DOWN:
    case EDIT_FORWARD: next_field(d, 1); break;
    case EDIT_UP:
    case EDIT_BACKWARD: next_field(d, -1); break;
    case EDIT_PAGE_DOWN:
    case EDIT_NEXT: next_page(d, 1); break;
    case EDIT_PAGE_UP:
    case EDIT_PREVIOUS: next_page(d, -1); break;
    case EDIT_NEW_RECORD: insert_column(d); break;
    case EDIT_DELETE_MARK: delete_column(d); break;
    case EDIT_HELP: show_help(); break;
    default: break;
  }
}

// 1 to save, 0 to leave without saving.
int design(Designer& d) {
  char text[FRM_TEXT_MAX + 2], before[FRM_TEXT_MAX + 2];
  bool again = false;  // the field is edited again with what was typed
  bool redraw = true;
  for (;;) {
    if (redraw) draw_page(d);
    redraw = false;
    Panel p = panel_of(d);
    d.field = std::clamp(d.field, 0, p.count - 1);
    const FieldDef& f = p.fields[d.field];
    field_text(d, f, before);
    if (!again) std::strcpy(text, before);
    again = false;
    int exit = edit_cell(f, text);
    if (input_ended()) return 0;
    if (exit == EDIT_ABANDON) {
      if (abandon(d)) return 0;
      redraw = true;
      continue;
    }
    if (std::strcmp(text, before) != 0) {
      int columns = column_count(d);
      if (!commit(d, f, text)) {
        again = redraw = true;
        continue;
      }
      d.changed = true;
      // A column's first contents bring its other fields.
      if (column_count(d) != columns || panel_of(d).count != p.count) redraw = true;
    }
    if (exit == EDIT_SAVE) {
      drop_blank_column(d);
      return 1;
    }
    int page = d.page, columns = column_count(d);
    act(d, exit);
    if (d.page != page || column_count(d) != columns || exit == EDIT_HELP) redraw = true;
    if (!redraw) {
      draw_value(d, f);
      draw_layout(d);
    }
  }
}

bool form_name(char* name) {
  name[0] = 0;
  if (code_peek() == CODE_TEXT) return code_take_text(name, FILE_NAME_SIZE) == 1 && name[0];
  char line[DLG_LINE_SIZE];
  if (!dlg_prompt_line("\nИмя формы отчета"_cp, line)) return false;
  std::strcpy(name, line);
  return true;
}

// A heading of more than four lines in a form from a file is cut as the
// designer would cut it, once, with the message.
void cut_heading(Designer& d, int at) {
  char heading[FRM_TEXT_MAX + 2], work[FRM_TEXT_MAX + 4], line[FRM_TEXT_MAX + 2] = {};
  std::strcpy(heading, frm_string_at(d.image, at));
  frm_split_heading(heading, line, work, 1);
  if (std::strcmp(heading, frm_string_at(d.image, at)) != 0) frm_put_string(d.image, at, heading);
}

}  // namespace

int report_designer() {
  Designer d;
  if (!form_name(d.name)) return 0;
  // A form along SET PATH is edited where it is; a new one is made here.
  char typed[FILE_NAME_SIZE];
  std::strcpy(typed, d.name);
  if (!fname_resolve(d.name, "FRM", 0)) {
    std::strcpy(d.name, typed);
    if (!fname_resolve(d.name, "FRM", 1)) return ERR_FILE_CREATE;
  }
  if (file_exists(d.name)) {
    frm_load(d.name, d.image);
    cut_heading(d, FRM_GROUPS + 2 * FRM_TITLE);
    for (int c = 0; c < column_count(d); ++c)
      cut_heading(d, FRM_COLUMNS + c * FRM_COLUMN_SIZE + FRM_COL_HEADING);
  } else {
    frm_init(d.image);
  }
  tool_screen_enter(status_line.mode, d.name);  // the form's name in the file field
  StatusLineState saved = status_line;
  status_line.message23 = "Ctrl-W - сохранить форму, Esc - выйти без сохранения"_cp;
  status_line.message24 = "";
  status_redraw(STATUS_ROW23 | STATUS_ROW24);
  int saved_form = design(d);
  status_line = saved;
  box_scroll_rows(0, HELP_ROW);  // the prompt goes on below a clean screen
  if (saved_form) frm_save(d.name, d.image);
  return 0;
}
