// The record-entry screen: the field list of the session, the pages of the
// default layout (one field a row: name, then its GET), the GET list of a
// page, the READ of a page and the moves between pages, the form of SET
// FORMAT TO in its place, the lock of the record and its notice, and Esc
// on an existing record: the typed values go, a delete mark and memo texts
// made meanwhile stay (they were written as they were made).
#include "screen/edit_screen.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/error_raise.h"
#include "base/guards.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "engine/edit_setup.h"
#include "engine/memo_edit.h"
#include "engine/relations.h"
#include "interp/format_files.h"
#include "interp/loop.h"
#include "interp/messages.h"
#include "interp/references.h"
#include "interp/set_command.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "screen/dialogs.h"
#include "screen/get_editor.h"
#include "screen/get_list.h"
#include "screen/picture.h"
#include "screen/read.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/dictionary.h"
#include "storage/guards.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "storage/workarea.h"

int edit_record_changed = 0;

namespace {

struct Entry {
  bool active = false;
  std::array<EditField, EDIT_FIELDS_MAX> fields{};
  int count = 0;
  AreaSet areas{};
  int name_width = 1;
  int page = 0;
  bool form = false;          // a format file draws the record
  char notice[256] = "";      // why the record is only shown
  char record_text[40] = "";  // the record on row 0 without the status area
  const char* saved_message23 = nullptr;
};
Entry entry;

int top_row() { return con_video.win_top; }
int page_rows() { return std::max(1, work_rows - top_row()); }
int page_count() { return std::max(1, (entry.count + page_rows() - 1) / page_rows()); }
int page_first(int page) { return page * page_rows(); }
int page_size(int page) { return std::clamp(entry.count - page_first(page), 0, page_rows()); }
int get_column() { return entry.name_width + 1; }

const FieldEntry& field_of(const EditField& f) { return work_areas[f.area].fields[f.field]; }

VariableRef field_ref(const EditField& f) {
  VariableRef r{};
  r.area = f.area;
  r.name = field_of(f).name;
  r.field = f.field;
  return r;
}

// A text wider than the rest of the row scrolls in what is left of it.
void field_picture(const EditField& f, char* picture) {
  int room = BIOS_COLS - get_column() - (set_delimiters ? 2 : 0);
  picture[0] = 0;
  if (f.type == 'C' && field_of(f).length > room) std::snprintf(picture, PICT_BUFFER_SIZE, "@S%d", room);
}

void draw_field(int i, int row) {
  const EditField& f = entry.fields[size_t(i)];
  ScopedValue<uint16_t> plain(con_raw_keys, uint16_t(0));  // the cells take the field's colours
  char name[NAME_TEXT_LENGTH + 1];
  name_text(field_of(f).name, name);
  con_set_attribute(colour_standard);
  con_set_cursor(row, 0);
  con_write_text(name);

  ValueSlot value{};
  var_fetch_ref(value, field_ref(f));
  char picture[PICT_BUFFER_SIZE], display[PICT_BUFFER_SIZE];
  char result[GET_DISPLAY_SIZE] = "";
  field_picture(f, picture);
  pict_format(value, picture, display, PICT_GET);
  GetFieldEdit field{
      picture, display, result, int16_t(row), int16_t(get_column()), pict_type_class(value.type), -1, 0};
  get_scroll_offset = 0;
  int s = picture_functions.s;
  get_show_field(field, s ? s - 1 : int(std::strlen(display)) + set_delimiters, 1);
  con_set_attribute(colour_standard);
}

void add_get(int i, int row) {
  const EditField& f = entry.fields[size_t(i)];
  std::array<uint8_t, GET_ENTRY_SIZE> bytes{};
  GetEntryHeader h{};
  h.row = int16_t(row);
  h.column = int16_t(get_column());
  h.numeric = f.type == 'N' ? 1 : 0;
  h.ref = field_ref(f);
  auto length = uint16_t(sizeof h);
  char picture[PICT_BUFFER_SIZE];
  field_picture(f, picture);
  if (picture[0]) {
    h.picture = length;
    size_t n = std::strlen(picture) + 1;
    std::memcpy(bytes.data() + length, picture, n);
    length = uint16_t(length + n);
  }
  std::memcpy(bytes.data(), &h, sizeof h);
  get_list_add(bytes.data(), length);
}

// The record's place, as the status line has it, for row 0 when the status
// area is not shown.
void format_record_text(const WorkArea& a) {
  const char* head = "Зап: "_cp;
  if (a.current_record > a.record_count)
    std::snprintf(entry.record_text, sizeof entry.record_text, "%sEOF/%ld", head, long(a.record_count));
  else
    std::snprintf(entry.record_text, sizeof entry.record_text, "%s%ld/%ld", head, long(a.current_record),
                  long(a.record_count));
}

void show_status() {
  area_show_position(0, 0);
  if (set_status) {
    status_line.message23 = entry.notice[0] ? entry.notice : entry.saved_message23;
    status_redraw(STATUS_ROW23);
    return;
  }
  if (!set_scoreboard) return;
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  con_set_attribute(colour_standard);
  con_scroll(0, 0, 0, 39);
  con_set_cursor(0, 0);
  if (entry.notice[0]) {
    con_write_text(entry.notice);
  } else {
    format_record_text(*area_current_ptr);
    con_write_text(entry.record_text);
  }
  con_set_cursor(row, column);
}

void draw_page(int page) {
  con_set_attribute(colour_standard);
  con_clear_window();
  for (int i = 0; i < page_size(page); ++i) draw_field(page_first(page) + i, top_row() + i);
  show_status();
}

void build_gets(int page) {
  get_clear_all();
  for (int i = 0; i < page_size(page); ++i) add_get(page_first(page) + i, top_row() + i);
}

void show_keys() {
  dlg_press_any_key("F10-Прим  Ctrl-U-удаление  Ctrl-W-запись и выход  Esc-выход  PgDn/PgUp-страницы"_cp);
}

int read_mode_of(int mode) {
  if (mode == EDIT_MODE_APPEND) return READ_APPEND_SCREEN;
  if (mode == EDIT_MODE_INSERT) return READ_INSERT_SCREEN;
  return READ_EDIT_SCREEN;
}

// The default layout: READ page by page; the key that leaves the first or
// the last page leaves the record.
int run_pages(int mode) {
  int page = 0;
  read_resume_index = 0;
  for (;;) {
    entry.page = page;
    draw_page(page);
    build_gets(page);
    format_page_count = page + 1;  // the append screen's Enter rule holds on the first page only
    int r = read_gets(1, mode);
    format_page_count = 0;
    int last = page_count() - 1;
    switch (r) {
      case EDIT_MEMO_DONE: break;  // the same GET again
      case EDIT_ENTER:
      case EDIT_FORWARD:
      case EDIT_DOWN:
      case EDIT_PAGE_DOWN:
        if (page == last) return EDIT_EXIT_NEXT;
        ++page;
        read_resume_index = 0;
        break;
      case EDIT_UP:
      case EDIT_BACKWARD:
      case EDIT_PAGE_UP:
        if (page == 0) return EDIT_EXIT_PREVIOUS;
        --page;
        read_resume_index = r == EDIT_PAGE_UP ? 0 : page_size(page) - 1;
        break;
      case EDIT_ABANDON: return EDIT_EXIT_ABANDON;
      case EDIT_HELP:
        show_keys();
        read_resume_index = entry.count ? read_exit_index : 0;
        break;
      default: return EDIT_EXIT_SAVE;
    }
  }
}

int run_form(int mode) {
  show_status();
  for (;;) {
    int r = prog_run_format_entry(mode);
    switch (r) {
      case EDIT_ABANDON: return EDIT_EXIT_ABANDON;
      case EDIT_PAGE_UP: return EDIT_EXIT_PREVIOUS;
      case EDIT_PAGE_DOWN: return EDIT_EXIT_NEXT;
      case EDIT_HELP: show_keys(); break;
      default: return EDIT_EXIT_SAVE;
    }
  }
}

bool is_memo_field(const WorkArea& a, int i) { return a.fields[i].type == 'M'; }

// Esc on an existing record: the record as stored, with the delete mark
// and the memo blocks it has now; written when they differ.
void abandon_record(WorkArea& a) {
  std::vector<uint8_t> now(a.record, a.record + a.record_length);
  table_reread(a);
  bool differs = a.record[0] != now[0];
  a.record[0] = now[0];
  for (int i = 0; i < a.field_count; ++i) {
    if (!is_memo_field(a, i)) continue;
    const FieldEntry& f = a.fields[i];
    if (std::memcmp(a.record + f.offset, now.data() + f.offset, f.length) == 0) continue;
    std::memcpy(a.record + f.offset, now.data() + f.offset, f.length);
    differs = true;
  }
  if (!differs || !lock_record_held(a)) return;
  table_write_record(a);
  area_commit_record(a);
}

}  // namespace

EditSession::EditSession(const char* mode_text)
    : saved_mode(status_line.mode),
      saved_memo_redraw(memo_redraw_edit),
      saved_format_redraw(format_edit_redraw) {
  if (entry.active || read_active) err_raise(ERR_DURING_READ);
  entry.areas = AreaSet{};
  entry.count = edit_setup(entry.fields, entry.areas);
  entry.name_width = 1;
  for (int i = 0; i < entry.count; ++i) {
    char name[NAME_TEXT_LENGTH + 1];
    name_text(field_of(entry.fields[size_t(i)]).name, name);
    entry.name_width = std::max(entry.name_width, int(std::strlen(name)));
  }
  entry.page = 0;
  entry.form = false;
  entry.notice[0] = 0;
  entry.saved_message23 = status_line.message23;
  entry.active = true;
  memo_redraw_edit = edit_redraw;
  format_edit_redraw = edit_redraw;
  con_f10_raw = 1;  // F10 is the memo key here, not its function-key text
  status_line.mode = mode_text;
  status_redraw(STATUS_MODE);
}

EditSession::~EditSession() {
  entry.active = false;
  memo_redraw_edit = saved_memo_redraw;
  format_edit_redraw = saved_format_redraw;
  con_f10_raw = saved_f10_raw;
  status_line.mode = saved_mode;
  status_line.message23 = entry.saved_message23;
  try {
    ErrorGuard guard;
    con_set_attribute(colour_standard);
    con_clear_window();
    if (!set_status && set_scoreboard) con_scroll(0, 0, 0, 39);
    status_redraw(STATUS_FULL);
    status_show_lock();
    area_show_position(0, 0);
    con_set_cursor(set_status ? work_rows - 1 : work_rows - 2, 0);
  } catch (const ErrorRaised&) {
  }
}

int edit_screen(int mode, int area) {
  CurrentArea current(area);
  WorkArea& a = work_areas[size_t(area)];
  // The related areas follow the record; the area itself stays where it is.
  AreaSet related = entry.areas;
  related[size_t(area)] = 0;
  rel_sync_set(related);
  entry.notice[0] = 0;
  if (mode == EDIT_MODE_RECORD && !(a.flags & AREA_EOF) && !lock_record_held(a) &&
      !lock_acquire(a, LOCK_KIND_RECORD_AUTO))
    message_text(ERR_RECORD_IN_USE, entry.notice);
  std::vector<uint8_t> before(a.record, a.record + a.record_length);
  entry.form = format_current_set();
  int reading = read_mode_of(mode);
  int state;
  {
    // The notice belongs to this record only.
    struct ClearNotice {
      ~ClearNotice() {
        entry.notice[0] = 0;
        status_line.message23 = entry.saved_message23;
      }
    } clear;
    state = entry.form ? run_form(reading) : run_pages(reading);
  }
  if (state == EDIT_EXIT_ABANDON && mode == EDIT_MODE_RECORD) abandon_record(a);
  edit_record_changed = std::memcmp(a.record, before.data(), before.size()) != 0 ? 1 : 0;
  return state;
}

void edit_redraw() {
  if (!entry.active) return;
  if (entry.form) show_status();
  else draw_page(entry.page);
}
