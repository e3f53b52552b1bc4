// The browse screen. Row 0 holds the key help (or the menu), row 1 the
// field names, row 2 a rule, and the rows below it one record each. The
// screen keeps the record numbers of the rows it shows and the text each
// row was drawn with; every move walks at most a page of records from the
// top row through the controlling index, so that opening and paging cost
// the same for any size of table. A record is written, and its automatic
// lock given back, when the cursor leaves it; when the write moved it in the
// index the screen follows it (or, under NOFOLLOW, keeps its rows).
#include "screen/browse.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_raise.h"
#include "base/guards.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "engine/memo_edit.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/loop.h"
#include "interp/references.h"
#include "interp/set_command.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "screen/box.h"
#include "screen/dialogs.h"
#include "screen/get_editor.h"
#include "screen/picture.h"
#include "screen/read.h"
#include "screen/status_line.h"
#include "screen/tool_screen.h"
#include "services/console.h"
#include "services/dates.h"
#include "services/dictionary.h"
#include "storage/field_codec.h"
#include "storage/locking.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "storage/workarea.h"

namespace {

constexpr int HELP_ROW = 0, HEAD_ROW = 1, RULE_ROW = 2, FIRST_ROW = 3;
constexpr char BAR = char(0xB3), DASH = char(0xC4), CROSS = char(0xC5);
constexpr int32_t NEW_ROW = 0;  // the row of the record being added
constexpr int PROMPT_BROWSE_KEYS = 7, PROMPT_BROWSE_NO_MENU = 8;
constexpr int MOST_WIDTH = BIOS_COLS - 1;

struct Column {
  int entry;      // in the frame's field list
  int width;      // cells on the screen
  int scroll;     // the S window of a text longer than the cells, 0 none
  bool writable;  // of the table being browsed, and not left out by FREEZE
  char heading[NAME_TEXT_LENGTH + 1];
};

struct Shown {
  int column;
  int x;
};

struct Browse {
  explicit Browse(BrowseFrame& frame) : f(frame) {}
  BrowseFrame& f;
  int area = area_current;
  std::vector<Column> columns;
  int lock = 0;     // columns kept at the left
  int freeze = -1;  // the only column the cursor goes to, -1 none
  bool follow = true, menu = true, append = true, modify = true;
  int width_limit = 0;
  int col = 0;   // the cursor's column
  int left = 0;  // the first column shown right of the kept ones
  std::vector<Shown> shown;
  int32_t top = 0;                 // the record of the first row
  std::vector<int32_t> page;       // the records of the rows, NEW_ROW for a new one
  std::vector<std::string> lines;  // each row as drawn
  int row = 0;
  bool stale = true;   // the rows must be drawn again
  bool dirty = false;  // the cursor's record changed since it came there
  bool from_behind = false;
  WorkArea& a() const { return work_areas[size_t(area)]; }
  int rows() const { return std::max(1, work_rows - FIRST_ROW); }
  const EditField& entry(int column) const { return f.fields[size_t(columns[size_t(column)].entry)]; }
  const FieldEntry& field(int column) const {
    const EditField& e = entry(column);
    return work_areas[e.area].fields[e.field];
  }
};

Browse* active = nullptr;  // the screen browse_redraw paints

// Whether the cursor's cell may be changed: NOMODIFY leaves only new records.
bool cell_writable(const Browse& b) {
  bool new_row = !b.page.empty() && b.page[size_t(b.row)] == NEW_ROW;
  return b.columns[size_t(b.col)].writable && (b.modify || new_row);
}

// ---- the clauses and the columns ------------------------------------------------------

int number_operand(int most) {
  double n = scope_eval_number();
  return int(std::clamp(n, 0.0, double(most)));
}

int column_of(const Browse& b, const VariableRef& ref) {
  for (int i = 0; i < b.f.count; ++i)
    if (b.f.fields[size_t(i)].area == ref.area && b.f.fields[size_t(i)].field == ref.field) return i;
  return -1;
}

void read_clauses(Browse& b) {
  for (uint8_t code; (code = code_peek()) != CODE_LINE_END;) {
    ++code_ptr;
    switch (code) {
      case KW_NOFOLLOW: b.follow = false; break;
      case KW_NOMENU: b.menu = false; break;
      case KW_NOAPPEND: b.append = false; break;
      case KW_NOMODIFY: b.modify = false; break;
      case KW_LOCK: b.lock = number_operand(b.f.count); break;
      case KW_WIDTH: b.width_limit = number_operand(MOST_WIDTH); break;
      case KW_FREEZE: {
        VariableRef ref{};
        var_parse_ref(ref, REF_FIELD_ONLY | REF_MUST_RESOLVE);
        b.freeze = column_of(b, ref);
        if (b.freeze < 0) err_raise(ERR_VARIABLE_NOT_FOUND);
        break;
      }
      default: err_raise(ERR_SYNTAX);
    }
  }
}

int value_width(const FieldEntry& f) {
  switch (f.type) {
    case 'D': {
      char text[16];
      date_to_text(text, 0);
      return int(std::strlen(text));
    }
    case 'L': return 1;
    case 'M': return 4;
    default: return f.length;
  }
}

void make_columns(Browse& b) {
  bool table_writable = b.a().table_kind == TABLE_DBF;
  for (int i = 0; i < b.f.count; ++i) {
    Column c{};
    c.entry = i;
    b.columns.push_back(c);
    const EditField& e = b.f.fields[size_t(i)];
    const FieldEntry& f = b.field(i);
    Column& col = b.columns.back();
    name_text(f.name, col.heading);
    int w = value_width(f);
    if (f.type == 'C' && b.width_limit > 0) w = std::min(w, std::max(1, b.width_limit));
    w = std::min(w, MOST_WIDTH);
    col.scroll = f.type == 'C' && w < f.length ? w : 0;
    col.width = std::min(std::max(w, int(std::strlen(col.heading))), MOST_WIDTH);
    col.writable = table_writable && e.area == b.area && (b.freeze < 0 || b.freeze == i);
  }
  if (b.freeze >= 0) b.col = b.freeze;
  b.lock = std::min(b.lock, int(b.columns.size()));
  if (!table_writable) b.append = false;
}

// ---- where the columns stand --------------------------------------------------------

// The columns that fit: the kept ones (while they leave room for the
// cursor's column), then those from `left` on.
void place(Browse& b) {
  b.shown.clear();
  int x = 0;
  int reserve = b.col >= b.lock ? b.columns[size_t(b.col)].width + 1 : 0;
  auto add = [&](int i, int room) {
    int w = b.columns[size_t(i)].width;
    if (x + w + room > BIOS_COLS && !b.shown.empty()) return false;
    b.shown.push_back({i, x});
    x += w + 1;
    return x < BIOS_COLS;
  };
  for (int i = 0; i < b.lock; ++i)
    if (!add(i, i == b.col ? 0 : reserve)) break;
  for (int i = b.left; i < int(b.columns.size()); ++i)
    if (!add(i, 0)) return;
}

const Shown* shown_of(const Browse& b, int column) {
  for (const Shown& s : b.shown)
    if (s.column == column) return &s;
  return nullptr;
}

// The cursor's column in view; true when the columns shown changed.
bool layout(Browse& b) {
  std::vector<Shown> before = b.shown;
  b.left = std::max(b.left, b.lock);
  if (b.col >= b.lock && b.col < b.left) b.left = b.col;
  place(b);
  while (!shown_of(b, b.col) && b.left < b.col) {
    ++b.left;
    place(b);
  }
  auto same = [](const Shown& x, const Shown& y) { return x.column == y.column && x.x == y.x; };
  return !std::equal(before.begin(), before.end(), b.shown.begin(), b.shown.end(), same);
}

// ---- drawing ------------------------------------------------------------------------

void put_row(int row, const std::string& text) {
  con_set_cursor(row, 0);
  con_set_attribute(colour_standard);
  con_write_text_attr(text.c_str());
}

std::string cell_text(const Browse& b, int column) {
  const EditField& e = b.entry(column);
  const FieldEntry& f = b.field(column);
  char out[PICT_BUFFER_SIZE];
  if (f.type == 'M') {
    std::strcpy(out, memo_field_block(work_areas[e.area], e.field) > 0 ? "MEMO" : "memo");
  } else {
    ValueSlot v{};
    field_load(v, e.area, e.field);
    char picture[PICT_BUFFER_SIZE] = "";
    pict_format(v, picture, out, PICT_GET);
  }
  std::string text(out);
  text.resize(size_t(b.columns[size_t(column)].width), ' ');
  return text;
}

// A row of cells: the current record's values, or blanks.
std::string row_line(const Browse& b, bool blank) {
  std::string line(BIOS_COLS, ' ');
  for (const Shown& s : b.shown) {
    int w = b.columns[size_t(s.column)].width;
    if (!blank)
      line.replace(size_t(s.x), size_t(std::min(w, BIOS_COLS - s.x)), cell_text(b, s.column), 0,
                   size_t(std::min(w, BIOS_COLS - s.x)));
    if (s.x + w < BIOS_COLS) line[size_t(s.x + w)] = BAR;
  }
  std::replace(line.begin(), line.end(), '\0', ' ');
  return line;
}

void paint_frame(const Browse& b) {
  con_set_cursor(HELP_ROW, 0);
  con_set_attribute(colour_standard);
  con_write_text_attr(std::string(BIOS_COLS, ' ').c_str());
  con_set_cursor(HELP_ROW, 1);
  screen_show_message(b.menu ? PROMPT_BROWSE_KEYS : PROMPT_BROWSE_NO_MENU);
  std::string heads(BIOS_COLS, ' '), rule(BIOS_COLS, DASH);
  for (const Shown& s : b.shown) {
    const Column& c = b.columns[size_t(s.column)];
    heads.replace(size_t(s.x), std::min(std::strlen(c.heading), size_t(BIOS_COLS - s.x)), c.heading);
    if (s.x + c.width < BIOS_COLS) {
      heads[size_t(s.x + c.width)] = BAR;
      rule[size_t(s.x + c.width)] = CROSS;
    }
  }
  put_row(HEAD_ROW, heads);
  put_row(RULE_ROW, rule);
}

void paint(const Browse& b) {
  paint_frame(b);
  for (int r = 0; r < b.rows(); ++r)
    put_row(FIRST_ROW + r, r < int(b.lines.size()) ? b.lines[size_t(r)] : std::string(BIOS_COLS, ' '));
}

// Puts the area on the record of a row (the new record: past the end).
void position(Browse& b, int32_t record) {
  WorkArea& a = b.a();
  if (record != NEW_ROW) {
    table_goto(a, record);
    return;
  }
  table_goto(a, table_record_count(a) + 1);
  std::memset(a.record, ' ', a.record_length);
}

void draw_rows(Browse& b) {
  b.lines.clear();
  for (int32_t record : b.page) {
    position(b, record);
    b.lines.push_back(row_line(b, record == NEW_ROW));
  }
  paint(b);
  b.stale = false;
}

void refresh_row(Browse& b) {
  b.lines[size_t(b.row)] = row_line(b, false);
  put_row(FIRST_ROW + b.row, b.lines[size_t(b.row)]);
}

// ---- the rows -----------------------------------------------------------------------

bool at_end(const WorkArea& a) { return a.flags & AREA_EOF; }

// The records of the rows from the top row down (a top that is no longer
// seen gives way to the next record that is).
void walk(Browse& b) {
  WorkArea& a = b.a();
  b.page.clear();
  b.stale = true;
  table_goto(a, b.top);
  if (at_end(a) || !area_record_visible()) {
    area_skip(1);
    if (at_end(a)) area_go_bottom();
  }
  if (at_end(a) || !area_record_visible()) return;
  b.top = a.current_record;
  b.page.push_back(b.top);
  while (int(b.page.size()) < b.rows()) {
    area_skip(1);
    if (at_end(a)) break;
    b.page.push_back(a.current_record);
  }
}

// Moves back from the area's record over at most n records seen; how many.
int step_back(Browse& b, int n) {
  WorkArea& a = b.a();
  int back = 0;
  while (back < n) {
    area_skip(-1);
    if (a.flags & AREA_BOF) break;
    ++back;
  }
  return back;
}

// The page that shows `record` on the cursor's row, or as near it as the
// start of the table allows.
void show_on_row(Browse& b, int32_t record) {
  table_goto(b.a(), record);
  int back = step_back(b, b.row);
  b.top = b.a().current_record;
  walk(b);
  b.row = std::min(back, int(b.page.size()) - 1);
}

bool record_visible(Browse& b, int32_t record) {
  table_goto(b.a(), record);
  return !at_end(b.a()) && area_record_visible();
}

int32_t successor(const std::vector<int32_t>& page, int row) {
  return row + 1 < int(page.size()) ? page[size_t(row + 1)] : 0;
}

enum Left : int {
  KEPT,      // the record stays on its row
  FOLLOWED,  // it moved in the index, and the cursor with it
  GONE,      // it left its row, which now shows the record after it
};

// The cursor leaves its record: what changed is written and the automatic
// lock given back. A written record that moved in the index (or is no
// longer seen) is followed; under NOFOLLOW the rows stay as they were
// without it.
Left leave_record(Browse& b) {
  WorkArea& a = b.a();
  bool changed = b.dirty;
  int32_t record = b.page.empty() ? 0 : b.page[size_t(b.row)];
  if (changed) area_commit_record(a);
  b.dirty = false;
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  if (record == NEW_ROW && !b.page.empty()) {  // untouched: it goes
    b.page.pop_back();
    b.row = std::max(0, std::min(b.row, int(b.page.size()) - 1));
    b.stale = true;
    return GONE;
  }
  if (!changed) return KEPT;
  std::vector<int32_t> before = b.page;
  walk(b);
  bool stayed = b.row < int(b.page.size()) && b.page[size_t(b.row)] == record &&
                successor(b.page, b.row) == successor(before, b.row);
  if (stayed) return KEPT;
  bool seen = record_visible(b, record);
  if (seen && (b.follow || before.size() < 2)) {
    show_on_row(b, record);
    return FOLLOWED;
  }
  if (b.top == record || !seen) {
    b.top = b.row == 0 ? successor(before, 0) : before[0];
    if (b.top == 0) b.top = record;
    walk(b);
  }
  b.row = std::max(0, std::min(b.row, int(b.page.size()) - 1));
  return GONE;
}

void open_new_row(Browse& b) {
  if (int(b.page.size()) >= b.rows()) {
    b.top = b.page[1];
    walk(b);
  }
  b.page.push_back(NEW_ROW);
  b.row = int(b.page.size()) - 1;
  b.stale = true;
}

void go_down(Browse& b) {
  if (!b.page.empty() && b.page[size_t(b.row)] == NEW_ROW && !b.dirty) return;  // nothing below
  Left left = leave_record(b);
  if (left == GONE && b.page.size() > size_t(b.row) && b.page[size_t(b.row)] != NEW_ROW) return;
  if (b.row + 1 < int(b.page.size())) {
    ++b.row;
    return;
  }
  WorkArea& a = b.a();
  if (!b.page.empty()) {
    table_goto(a, b.page.back());
    area_skip(1);
  }
  if (b.page.empty() || at_end(a)) {
    if (b.append) open_new_row(b);
    return;
  }
  b.top = b.page.size() < size_t(b.rows()) ? b.top : b.page[1];
  walk(b);
  b.row = int(b.page.size()) - 1;
}

void go_up(Browse& b) {
  leave_record(b);
  if (b.row > 0) {
    --b.row;
    return;
  }
  if (b.page.empty()) return;
  WorkArea& a = b.a();
  table_goto(a, b.top);
  area_skip(-1);
  if (a.flags & AREA_BOF) return;
  b.top = a.current_record;
  walk(b);
}

void page_down(Browse& b) {
  leave_record(b);
  if (b.page.empty()) return;
  WorkArea& a = b.a();
  table_goto(a, b.page.back());
  area_skip(1);
  if (at_end(a)) {
    b.row = int(b.page.size()) - 1;
    return;
  }
  b.top = a.current_record;
  walk(b);
  b.row = std::min(b.row, int(b.page.size()) - 1);
}

void page_up(Browse& b) {
  leave_record(b);
  if (b.page.empty()) return;
  table_goto(b.a(), b.top);
  if (step_back(b, b.rows()) == 0) {
    b.row = 0;
    return;
  }
  b.top = b.a().current_record;
  walk(b);
  b.row = std::min(b.row, int(b.page.size()) - 1);
}

void go_first(Browse& b) {
  leave_record(b);
  area_go_top();
  b.top = b.a().current_record;
  b.row = 0;
  walk(b);
}

void go_last(Browse& b) {
  leave_record(b);
  area_go_bottom();
  if (at_end(b.a())) return;
  b.row = b.rows() - 1;
  show_on_row(b, b.a().current_record);
}

void go_record(Browse& b, int32_t record) {
  leave_record(b);
  if (record < 1 || record > table_record_count(b.a())) return;
  b.top = record;
  b.row = 0;
  walk(b);
}

// ---- changing the record ------------------------------------------------------------

void refuse(const char* message) {
  dlg_press_any_key(message);
  status_redraw(STATUS_ROW23 | STATUS_ROW24);
}

// The cursor's record may be written from here on: its automatic lock (or
// the append lock of a new record) is held. False, with the message shown,
// when another user holds it.
bool take_record(Browse& b) {
  WorkArea& a = b.a();
  if (b.page[size_t(b.row)] == NEW_ROW) {
    if (!lock_acquire(a, LOCK_KIND_APPEND_AUTO)) {
      refuse("Файл занят другим пользователем  "_cp);
      return false;
    }
    position(b, NEW_ROW);  // the count as the lock found it
    return true;
  }
  if (lock_record_held(a)) return true;
  if (lock_acquire(a, LOCK_KIND_RECORD_AUTO)) return true;
  refuse("Запись занята другим пользователем  "_cp);
  return false;
}

// The record was written into: a new record is counted from here on.
void written(Browse& b) {
  WorkArea& a = b.a();
  table_write_record(a);
  b.dirty = true;
  if (b.page[size_t(b.row)] == NEW_ROW) b.page[size_t(b.row)] = a.current_record;
}

// What was typed into the cell, converted and stored; false (with the
// message shown) when it is refused and the cell is to be edited again.
bool store_cell(Browse& b, const char* typed) {
  const EditField& e = b.entry(b.col);
  WorkArea& fa = work_areas[e.area];
  const FieldEntry& f = b.field(b.col);
  ValueSlot v{};
  switch (f.type) {
    case 'C': val_set_text(v, typed, int(std::strlen(typed))); break;
    case 'N':
      val_set_number(v, field_text_to_double(typed, int(std::strlen(typed))), f.length, f.decimals);
      break;
    case 'D': {
      double day = 0;
      if (date_parse(day, typed) && day == 0) {
        read_show_error(0, 0, 0, 0, READ_ERROR_DATE, 0);
        return false;
      }
      v.type = VT_DATE;
      v.real = day;
      break;
    }
    default: val_set_logical(v, typed[0] && std::strchr("YyTt", typed[0])); break;
  }
  if (!take_record(b)) return true;  // nothing stored: the cell shows the record
  std::string old(reinterpret_cast<const char*>(fa.record + f.offset), f.length);
  field_overflow = 0;
  field_store(v, fa, e.field);
  if (field_overflow) {
    std::memcpy(fa.record + f.offset, old.data(), old.size());
    read_show_error(0, 0, 0, 0, READ_ERROR_OVERFLOW, 0);
    return false;
  }
  written(b);
  return true;
}

void toggle_delete_mark(Browse& b) {
  if (!b.modify || b.page[size_t(b.row)] == NEW_ROW || b.a().table_kind != TABLE_DBF) return;
  if (!take_record(b)) return;
  WorkArea& a = b.a();
  a.record[0] = a.record[0] == '*' ? ' ' : '*';
  written(b);
}

void edit_memo(Browse& b) {
  const Column& c = b.columns[size_t(b.col)];
  const EditField& e = b.entry(b.col);
  if (b.field(b.col).type != 'M' || !cell_writable(b) || !take_record(b)) return;
  WorkArea& a = b.a();
  int32_t block = memo_edit(e.area, memo_field_block(a, e.field), c.heading, MEMO_REDRAW_BROWSE);
  memo_set_field_block(a, e.field, block);
  written(b);
}

// ---- one cell -----------------------------------------------------------------------

constexpr int EDIT_AGAIN = -1;

int edit_cell(Browse& b) {
  const Column& c = b.columns[size_t(b.col)];
  const EditField& e = b.entry(b.col);
  const FieldEntry& f = b.field(b.col);
  const Shown* s = shown_of(b, b.col);
  char picture[PICT_BUFFER_SIZE] = "", text[PICT_BUFFER_SIZE], typed[PICT_BUFFER_SIZE] = "";
  uint16_t scroll = 0;
  bool memo = f.type == 'M';
  if (memo) {
    std::strcpy(text, memo_field_block(work_areas[e.area], e.field) > 0 ? "MEMO" : "memo");
    std::strcpy(picture, "XXXX");
  } else {
    ValueSlot v{};
    field_load(v, e.area, e.field);
    if (c.scroll) std::snprintf(picture, sizeof picture, "@S%d", c.scroll);
    pict_format(v, picture, text, PICT_GET);
    scroll = picture_functions.s;
    if (v.type == VT_CHAR) std::memcpy(typed, v.text, size_t(v.info) + 1);
  }
  GetFieldEdit g{picture,
                 text,
                 typed,
                 int16_t(FIRST_ROW + b.row),
                 int16_t(s ? s->x : 0),
                 memo ? uint16_t(PICT_CHAR) : pict_type_class(f.type),
                 -1,
                 0};
  bool writable = cell_writable(b);
  get_read_only = memo || !writable;
  picture_functions.s = scroll;
  get_field_shown = 1;
  get_start_position = b.from_behind ? GET_START_LAST : 0;
  b.from_behind = false;
  con_cursor_on();
  int exit = get_edit_field(g, EDIT_KIND_BROWSE);
  con_cursor_off();
  get_read_only = 0;
  bool typed_in = get_changed && !memo && writable && exit != EDIT_ABANDON && get_last_key != KEY_NONE;
  if (typed_in && !store_cell(b, typed)) return EDIT_AGAIN;
  if (b.row < int(b.lines.size())) refresh_row(b);
  return exit;
}

// ---- the menu -----------------------------------------------------------------------

enum MenuItem : int { ITEM_TOP, ITEM_BOTTOM, ITEM_RECORD, ITEM_LOCK, ITEM_COUNT };

const char* item_text(int item) {
  switch (item) {
    case ITEM_TOP: return " Начало "_cp;
    case ITEM_BOTTOM: return " Конец "_cp;
    case ITEM_RECORD: return " Запись "_cp;
    default: return " Блок "_cp;
  }
}

void draw_menu(int chosen, int* x) {
  con_set_cursor(HELP_ROW, 0);
  con_set_attribute(colour_standard);
  con_write_text_attr(std::string(BIOS_COLS, ' ').c_str());
  int at = 1;
  for (int i = 0; i < ITEM_COUNT; ++i) {
    x[i] = at;
    con_set_cursor(HELP_ROW, at);
    con_set_attribute(i == chosen ? colour_enhanced : colour_standard);
    con_write_text_attr(item_text(i));
    at += int(std::strlen(item_text(i))) + 2;
  }
  con_set_attribute(colour_standard);
}

// F10: the item chosen with the arrows and Enter (or its first letter), or
// -1 when the menu was left.
int choose_item() {
  int chosen = 0, x[ITEM_COUNT];
  for (;;) {
    draw_menu(chosen, x);
    int key = menu_map_key("");
    if (key == MENU_ACCEPT) return chosen;
    if (key == MENU_CANCEL || key == MENU_SAVE) return -1;
    if (key == MENU_RIGHT) chosen = (chosen + 1) % ITEM_COUNT;
    if (key == MENU_LEFT) chosen = (chosen + ITEM_COUNT - 1) % ITEM_COUNT;
    if (key == MENU_HOME) chosen = 0;
    if (key == MENU_END) chosen = ITEM_COUNT - 1;
  }
}

void run_menu(Browse& b) {
  int item = choose_item();
  if (item == ITEM_TOP) go_first(b);
  if (item == ITEM_BOTTOM) go_last(b);
  if (item == ITEM_RECORD) {
    char number[16] = "";
    if (dlg_text_input("Запись номер"_cp, number, HELP_ROW, 1, 30, 30, DLG_TEXT_EDIT))
      go_record(b, int32_t(field_text_to_double(number, int(std::strlen(number)))));
  }
  if (item == ITEM_LOCK) {
    int16_t n = int16_t(b.lock);
    int count = int(b.columns.size());
    dlg_integer_spinner("Закрепить столбцов"_cp, &n, HELP_ROW, 1, 26, std::min(count + 1, 100), 1);
    b.lock = std::clamp<int>(n, 0, count);
    b.left = b.lock;
  }
  b.stale = true;
}

// ---- the keys -----------------------------------------------------------------------

void next_column(Browse& b, bool wrap) {
  if (b.freeze >= 0) return;
  if (b.col + 1 < int(b.columns.size())) {
    ++b.col;
  } else if (wrap) {
    b.col = 0;
    go_down(b);
  }
}

void pan(Browse& b, int direction) {
  if (b.freeze >= 0 || b.shown.empty()) return;
  if (direction > 0) {
    int last = b.shown.back().column;
    b.col = std::min(last + 1, int(b.columns.size()) - 1);
    return;
  }
  int first = b.left;
  b.col = std::max(std::min(first - 1, b.col - 1), 0);
  if (b.col >= b.lock) b.left = b.col;
}

enum Step : int { STAY, LEAVE };

Step on_exit(Browse& b, int exit) {
  if (get_last_key == KEY_NONE) return LEAVE;  // input has ended
  switch (exit) {
    case EDIT_SAVE:
    case EDIT_ABANDON: return LEAVE;
    case EDIT_ENTER:
    case EDIT_FORWARD: next_column(b, true); break;
    case EDIT_BACKWARD:
      if (b.freeze < 0 && b.col > 0) {
        --b.col;
        b.from_behind = true;
      }
      break;
    case EDIT_HOME:
      if (b.freeze < 0) b.col = 0;
      break;
    case EDIT_END:
      if (b.freeze < 0) b.col = int(b.columns.size()) - 1;
      break;
    case EDIT_NEXT: pan(b, 1); break;
    case EDIT_PREVIOUS: pan(b, -1); break;
    case EDIT_DOWN: go_down(b); break;
    case EDIT_UP: go_up(b); break;
    case EDIT_PAGE_DOWN: page_down(b); break;
    case EDIT_PAGE_UP: page_up(b); break;
    case EDIT_MEMO_NEXT: go_last(b); break;
    case EDIT_MEMO_PREVIOUS: go_first(b); break;
    case EDIT_DELETE_MARK: toggle_delete_mark(b); break;
    case EDIT_MEMO:
      if (b.field(b.col).type == 'M') edit_memo(b);
      else if (b.menu && get_last_key == KEY_F10) run_menu(b);
      break;
    default: break;
  }
  return STAY;
}

// The first record shown: the current one, or the first there is.
void start(Browse& b) {
  WorkArea& a = b.a();
  if (at_end(a) || !area_record_visible()) area_go_top();
  b.top = a.current_record;
  walk(b);
  if (b.page.empty() && b.append) open_new_row(b);
}

struct Active {
  void (*saved)() = memo_redraw_browse;
  Browse* saved_active = active;
  explicit Active(Browse& b) {
    active = &b;
    memo_redraw_browse = browse_redraw;
  }
  ~Active() {
    active = saved_active;
    memo_redraw_browse = saved;
  }
  Active(const Active&) = delete;
  Active& operator=(const Active&) = delete;
};

}  // namespace

void browse(BrowseFrame& frame) {
  Browse b(frame);
  read_clauses(b);
  if (b.f.count == 0) return;
  make_columns(b);
  ScopedValue<int> no_delimiters(set_delimiters, 0);
  ScopedValue<uint16_t> f10_key(con_f10_raw, 1);  // F10 is the menu key, not its text
  Active screen(b);
  AtExit cursor{[] { con_cursor_on(); }};
  start(b);
  if (b.page.empty()) return;
  {
    AtExit leave{[&b] { leave_record(b); }};
    for (;;) {
      if (layout(b) || b.stale) {
        if (b.dirty) leave_record(b);  // drawing moves through the records
        draw_rows(b);
      }
      if (b.page.empty()) break;
      position(b, b.page[size_t(b.row)]);
      area_show_position(0, 0);
      int exit = edit_cell(b);
      if (exit == EDIT_AGAIN) continue;
      if (on_exit(b, exit) == LEAVE) break;
    }
  }
  WorkArea& a = b.a();
  if (!b.page.empty() && b.page[size_t(b.row)] != NEW_ROW) table_goto(a, b.page[size_t(b.row)]);
}

void browse_redraw() {
  if (!active) return;
  paint(*active);
  area_show_position(1, 0);
}

void cmd_browse() {
  BrowseFrame frame;
  WorkArea& a = area_require_table();
  if (table_record_count(a) == 0) return;
  frame.count = int16_t(edit_setup(frame.fields, frame.areas));
  tool_screen_run(true, [&frame] {
    tool_screen_enter("BROWSE", nullptr);
    area_show_position(1, 0);
    browse(frame);
    return 0;
  });
}
