// READ: the walk over the GET list, the checks of what was typed and the
// stores, the moves by the key that ended each edit, ON KEY from inside a
// GET, and the input-error message.
//
// Whatever way READ is left (an error, CANCEL from an ON KEY procedure), the
// READ-active flag and raw-key mode are cleared. A GET whose variable was
// released or whose table was closed since @ ... GET raises a clean error
// before anything of it is touched. A field GET of a shared table edits the
// record under an automatic record lock, released (and the record written)
// when READ ends.
#include "screen/read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "storage/field_codec.h"
#include "storage/locking.h"
#include "engine/memo_edit.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/format_files.h"
#include "interp/func_state.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/references.h"
#include "interp/set_command.h"
#include "interp/sys_function.h"
#include "interp/tables.h"
#include "interp/variables.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "screen/get_editor.h"
#include "screen/get_list.h"
#include "screen/picture.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/dates.h"
#include "services/number_format.h"

int read_resume_index = 0;
int read_exit_index = 0;
int read_changed = 0;
bool read_updated = false;

namespace {

constexpr uint16_t KEY_SPACE = ' ';

// What READ leaves behind however it ends.
struct ReadScope {
  int area = area_current;
  ReadScope() = default;
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;
  ~ReadScope() {
    read_active = 0;
    con_raw_keys = 0;
    get_read_only = 0;
    read_on_key_variable = nullptr;
    if (area >= 0 && area < MAX_WORK_AREAS) {
      area_current = area;
      area_current_ptr = &work_areas[size_t(area)];
    }
  }
};

// The GET being edited.
struct Current {
  GetEntry e;
  VariableRef ref;
  char picture[PICT_BUFFER_SIZE];
  char text[PICT_BUFFER_SIZE];
  char result[PICT_BUFFER_SIZE];
  GetFieldEdit f;
  ValueSlot value;
  ValueSlot entry_value;
  bool keep_entry;
  int decimals;
  uint16_t s;
  bool pending;  // a failed check or a bad date waits for the next edit
  int count;     // number of this GET in the list, from 0
};

struct ReadState {
  int mode;
  bool changed = false;                       // something changed during this READ
  std::array<bool, MAX_WORK_AREAS> locked{};  // areas READ locked automatically
};

bool is_field(const VariableRef& ref) { return ref.area > 0; }

WorkArea& field_area(const VariableRef& ref) { return work_areas[size_t(ref.area)]; }

// The GET's variable as it stands now: a released variable or a field of
// a closed (or changed) table is refused before anything is read.
void resolve_variable(VariableRef& ref) {
  if (!is_field(ref)) {
    if (var_newest_slot(ref.name) < 0) err_raise(ERR_VARIABLE_NOT_FOUND);
    return;
  }
  if (!area_is_open(ref.area)) err_raise(ERR_NO_DATABASE);
  VariableRef probe = ref;
  if (!var_field_index(probe, ref.area)) err_raise(ERR_VARIABLE_NOT_FOUND);
  ref = probe;
}

void fetch(Current& c, ValueSlot& out) {
  if (is_field(c.ref)) var_fetch_ref(out, c.ref);
  else var_fetch_ref_unhidden(out, c.ref);
}

// The append and insert screens edit the new record at end of file: their
// stores go into the buffer, which the screen's command writes.
bool defers_write(int mode) { return mode == READ_APPEND_SCREEN || mode == READ_INSERT_SCREEN; }

void store(const Current& c, ValueSlot& value, int mode) {
  if (!is_field(c.ref)) var_store_ref_unhidden(value, c.ref);
  else if (defers_write(mode)) var_store_ref_nowrite(value, c.ref);
  else if (!(field_area(c.ref).flags & AREA_EOF)) var_store_ref(value, c.ref);
}

// The value into the edit buffer through the GET's own picture (S kept).
void format_value(Current& c, ValueSlot& value) {
  std::strcpy(c.picture, c.e.picture());
  c.decimals = pict_format(value, c.picture, c.text, PICT_GET);
  picture_functions.s = c.s;
}

void redraw_field(Current& c) {
  con_raw_keys = 1;  // characters only: the cells keep their colours
  get_scroll_offset = 0;
  get_show_field(c.f, 0, 1);
}

// A field GET on a shared table needs its record locked; READ takes the
// automatic record lock itself. False when it may not write the record.
bool record_writable(ReadState& st, const VariableRef& ref) {
  WorkArea& a = field_area(ref);
  if (lock_record_held(a)) return true;
  if ((a.flags & AREA_EOF) || defers_write(st.mode)) return false;
  if (!lock_acquire(a, LOCK_KIND_RECORD_AUTO)) return false;
  st.locked[size_t(ref.area)] = true;
  return true;
}

// Steps 5 and 6: the value, its copy on entry and the edit buffer.
void load_entry(Current& c, ReadState& st, bool fetch_first) {
  std::memcpy(&c.ref, &c.e.h.ref, sizeof c.ref);
  resolve_variable(c.ref);
  if (is_field(c.ref) && fetch_first) record_writable(st, c.ref);
  c.value = ValueSlot{};
  fetch(c, c.value);
  c.keep_entry = c.e.h.valid != 0 || c.value.type == VT_NUMBER;
  if (c.keep_entry) c.entry_value = c.value;
  std::strcpy(c.picture, c.e.picture());
  c.decimals = pict_format(c.value, c.picture, c.text, PICT_GET);
  c.s = picture_functions.s;
  c.result[0] = 0;
  if (c.value.type == VT_CHAR) {
    std::memcpy(c.result, c.value.text, c.value.info);
    c.result[c.value.info] = 0;
  }
  c.f = GetFieldEdit{c.picture, c.text, c.result, c.e.h.row, c.e.h.column, pict_type_class(c.value.type),
                     -1,        0};
  c.pending = false;
}

// ---- ON KEY ------------------------------------------------------------------------

void run_on_key(const Current& c) {
  read_active = 0;
  CodeScope save;
  int n = compile_line(on_key_text, command_area, COMMAND_AREA_SIZE);
  if (n < 0) err_raise(-n);
  read_active = 1;
  code_set_command_area();
  uint8_t code = *code_ptr++;
  if (code != CMD_DO) {
    dispatch_handler(code)();
  } else {
    static char name[NAME_TEXT_LENGTH + 1];
    name_text(c.ref.name, name);
    read_on_key_variable = name;
    prog_do_guarded();
  }
  read_on_key_variable = nullptr;
  read_active = 0;
}

// ---- the checks --------------------------------------------------------------------

bool valid_passes(const Current& c) {
  const uint8_t* code = c.e.valid_code();
  auto n = size_t(c.e.end() - code);
  std::array<uint8_t, GET_ENTRY_SIZE> copy{};
  std::memcpy(copy.data(), code, n);
  CodeScope save;
  code_set(copy.data(), copy.data(), copy.data() + n);
  read_active = 1;
  ValueSlot r{};
  int error = expr_eval_flags(r, EVAL_COLLECT_ERRORS | EVAL_FUNCTIONS);
  read_active = 0;
  if (error) err_raise(error);
  if (r.type != VT_LOGICAL) err_raise(ERR_NOT_LOGICAL);
  return r.info != 0;
}

// Step 11's conversion of the result text into the value; false for a bad date.
bool convert_result(Current& c, int mode, bool& overflow) {
  ValueSlot& v = c.value;
  switch (v.type) {
    case VT_CHAR: val_set_text(v, c.result, int(std::strlen(c.result))); break;
    case VT_LOGICAL: val_set_logical(v, std::strchr("YyTt", c.result[0]) && c.result[0]); break;
    case VT_DATE: {
      double day = 0;
      int digits = date_parse(day, c.result);
      v.real = day;  // a bad date: the RANGE checks see the blank date
      if (day == 0 && digits) {
        read_show_error(0, 0, 0, 0, READ_ERROR_DATE, 0);
        return false;
      }
      break;
    }
    case VT_NUMBER: {
      v.real = field_text_to_double(c.result, int(std::strlen(c.result)));
      v.info = uint16_t(c.decimals);
      field_overflow = 0;
      store(c, v, mode);
      if (field_overflow) {
        overflow = true;
        fetch(c, v);
        store(c, c.entry_value, mode);
      }
      break;
    }
    default: break;
  }
  return true;
}

// Steps 11 and 12 after an edit left with exit_code; false when the same
// GET must be edited again because a check failed.
bool check_and_store(Current& c, ReadState& st, int exit_code) {
  bool changed = get_changed != 0;
  if ((changed || c.pending) && exit_code != EDIT_ABANDON) {
    bool overflow = false;
    bool date_ok = convert_result(c, st.mode, overflow);
    if (date_ok) format_value(c, c.value);
    redraw_field(c);
    const GetEntry& e = c.e;
    bool passed = date_ok;
    bool dated = c.value.type == VT_DATE;
    int kind = dated ? READ_ERROR_DATE : READ_ERROR_NUMBER;
    double low = e.bound(e.h.low), high = e.bound(e.h.high);
    if (e.h.low && c.value.real < low) {
      read_show_error(e.h.low, low, e.h.high, high, kind, c.decimals);
      passed = false;
    } else if (e.h.high && c.value.real > high) {
      read_show_error(e.h.low, low, e.h.high, high, kind, c.decimals);
      passed = false;
    } else if (e.h.valid && date_ok) {
      store(c, c.value, st.mode);
      if (!valid_passes(c)) {
        read_show_error(0, 0, 0, 0, READ_ERROR_INVALID, 0);
        store(c, c.entry_value, st.mode);
        passed = false;
      }
    }
    if (passed && overflow) {
      read_show_error(0, 0, 0, 0, READ_ERROR_OVERFLOW, 0);
      passed = false;
    }
    if (!passed) {
      redraw_field(c);
      c.pending = true;
      return false;
    }
    store(c, c.value, st.mode);
    return true;
  }
  if (c.keep_entry && st.changed) {
    store(c, c.entry_value, st.mode);
    if (c.pending) {  // the failed text leaves the screen with the old value
      format_value(c, c.entry_value);
      redraw_field(c);
    }
  }
  return true;
}

// ---- edits that stay on the GET ---------------------------------------------------------

void show_not_locked();

void flip_delete_mark(ReadState& st) {
  WorkArea& a = *area_current_ptr;
  if (!(a.flags & AREA_OPEN) || (a.flags & AREA_EOF)) return;
  if (!lock_record_held(a)) {
    show_not_locked();
    return;
  }
  a.record[0] = a.record[0] == '*' ? ' ' : '*';
  status_show_deleted(a.record[0] == '*');
  table_write_record(a);
  st.changed = true;
}

void wait_for_space() {
  for (;;) {
    uint16_t key = con_wait_key();
    if (key == KEY_SPACE || key == 0) return;
  }
}

// A message on the status message row, or at row 0 from column 40 with the
// scoreboard only, a bell, and SPACE awaited; the row is put back.
void message_until_space(const char* text) {
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  uint8_t attribute = con_video.attribute;
  const char* saved = status_line.message23;
  if (set_status) {
    status_line.message23 = text;
    status_redraw(STATUS_ROW23);
  } else if (set_scoreboard) {
    read_clear_scoreboard_msg();
    con_set_cursor(0, 40);
    con_write_text_attr(text);
  }
  if (set_bell) con_bell();
  wait_for_space();
  if (set_status) {
    status_line.message23 = saved;
    status_redraw(STATUS_ROW23);
  } else {
    read_clear_scoreboard_msg();
  }
  con_set_attribute(attribute);
  con_set_cursor(row, column);
}

void show_not_locked() { message_until_space("Нажмите пробел-не блокировано"_cp); }

void toggle_record_lock(ReadState& st) {
  WorkArea& a = *area_current_ptr;
  if (!(a.flags & AREA_OPEN)) return;
  uint8_t s = a.lock_state;
  bool record = s == LOCK_RECORD || s == LOCK_RECORD_AUTO;
  if (record && lock_record_held(a)) {
    lock_release(a, LOCK_CLASS_ALL);
  } else if (s == LOCK_NONE || record) {
    if (record) lock_release(a, LOCK_CLASS_ALL);
    if (lock_acquire(a, LOCK_KIND_RECORD_AUTO)) st.locked[size_t(area_current)] = true;
    else show_not_locked();
  }
  status_show_lock();
}

// The whole screen and the cursor, put back however the scope is left.
struct ScreenKeeper {
  std::array<uint8_t, BIOS_VIDEO_SIZE> cells;
  int row = 0, column = 0;
  ScreenKeeper() {
    std::memcpy(cells.data(), bios_video, cells.size());
    con_get_cursor(&row, &column);
  }
  ~ScreenKeeper() {
    std::memcpy(bios_video, cells.data(), cells.size());
    con_set_cursor(row, column);
  }
  ScreenKeeper(const ScreenKeeper&) = delete;
  ScreenKeeper& operator=(const ScreenKeeper&) = delete;
};

// The memo of a memo field's GET, edited on the whole screen. A plain READ
// puts its screen back and stays on the GET; the other modes end READ
// (they draw their screen again). The new record of the append and insert
// screens is written by their command.
bool edit_memo(Current& c, ReadState& st) {
  if (!is_field(c.ref) || c.value.type != VT_MEMO) return false;
  WorkArea& a = field_area(c.ref);
  if (!record_writable(st, c.ref)) {
    show_not_locked();
    return false;
  }
  char name[NAME_TEXT_LENGTH + 1];
  name_text(c.ref.name, name);
  int32_t block = memo_field_block(a, c.ref.field);
  int redraw = st.mode == READ_FORMAT || st.mode == READ_PLAIN ? MEMO_REDRAW_NONE : MEMO_REDRAW_EDIT;
  int32_t after;
  if (st.mode == READ_PLAIN) {
    ScreenKeeper keep;
    after = memo_edit(c.ref.area, block, name, redraw);
  } else {
    after = memo_edit(c.ref.area, block, name, redraw);
  }
  if (after != block) {
    memo_set_field_block(a, c.ref.field, after);
    if (!defers_write(st.mode)) table_write_record(a);
  }
  if (memo_text_changed) read_updated = true;  // typed, only in the editor
  read_resume_index = c.count;
  st.changed = true;
  return true;
}

enum Move : int { MOVE_AGAIN, MOVE_NEXT, MOVE_PREVIOUS, MOVE_END };

int cursor_position(const Current& c) {
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  return row == c.f.row ? column - c.f.column - set_delimiters : -1;
}

// Step 13: where the exit code leads. *result is what READ returns when it ends.
Move decide(Current& c, ReadState& st, int exit_code, int* result) {
  *result = exit_code;
  switch (exit_code) {
    case EDIT_ENTER:
    case EDIT_FORWARD:
      if (st.mode == READ_APPEND_SCREEN && !st.changed && c.count == 0 && format_page_count == 1 &&
          cursor_position(c) == 0) {
        *result = EDIT_ABANDON;
        return MOVE_END;
      }
      if (read_last_key != 1 && read_last_key != 3) read_last_key = 15;
      return MOVE_NEXT;
    case EDIT_DOWN: return MOVE_NEXT;
    case EDIT_UP:
    case EDIT_BACKWARD: return MOVE_PREVIOUS;
    case EDIT_SAVE: st.changed = true; return MOVE_END;
    case EDIT_ABANDON:
    case EDIT_PAGE_UP:
    case EDIT_PAGE_DOWN:
    case EDIT_HELP: return MOVE_END;
    case EDIT_DELETE_MARK:
      if (st.mode == READ_EDIT_SCREEN) flip_delete_mark(st);
      return MOVE_AGAIN;
    case EDIT_MEMO:
    case EDIT_MEMO_NEXT:
    case EDIT_MEMO_PREVIOUS:
      if (!edit_memo(c, st)) return st.mode == READ_PLAIN && c.value.type != VT_MEMO ? MOVE_END : MOVE_AGAIN;
      if (st.mode == READ_PLAIN) {
        read_resume_index = 0;
        load_entry(c, st, false);
        return MOVE_AGAIN;
      }
      *result = EDIT_MEMO_DONE;
      return MOVE_END;
    case EDIT_LOCK:
      if ((st.mode == READ_EDIT_SCREEN || st.mode == READ_FORMAT) && is_field(c.ref)) toggle_record_lock(st);
      return MOVE_AGAIN;
    default: return MOVE_AGAIN;
  }
}

// Steps 7 to 13 for one GET: edits until its exit code moves READ on.
Move edit_entry(Current& c, ReadState& st, int* result) {
  for (;;) {
    int saved_area = area_current;
    if (is_field(c.ref)) {
      area_select(c.ref.area);
      if (!record_writable(st, c.ref)) {
        if (st.mode == READ_PLAIN && !(field_area(c.ref).flags & AREA_EOF)) err_raise(ERR_RECORD_NOT_LOCKED);
        get_read_only = 1;
      }
    }
    get_field_shown = 0;
    picture_functions.s = c.s;
    con_set_cursor(c.f.row, c.f.column);
    int exit_code = get_edit_field(c.f, st.mode);
    if (exit_code == EDIT_ON_KEY && st.mode == READ_PLAIN) {
      get_read_only = 0;
      area_select(saved_area);
      run_on_key(c);
      // The procedure may have changed the variable or cleared the screen:
      // the GET is taken afresh and drawn again.
      load_entry(c, st, true);
      get_show_field(c.f, 0, 1);
      continue;
    }
    get_read_only = 0;
    st.changed = st.changed || get_changed;
    read_updated = read_updated || get_changed_copy;
    field_overflow = 0;
    bool stored = check_and_store(c, st, exit_code);
    area_select(saved_area);
    if (!stored) continue;
    Move move = decide(c, st, exit_code, result);
    if (move != MOVE_AGAIN) return move;
  }
}

int empty_read() {
  get_last_key = con_wait_key();
  get_map_exit_key();
  if (get_last_key == 23 || get_last_key == 373) read_last_key = 270;
  con_raw_keys = 0;
  return get_key_exit;
}

void release_locks(ReadState& st) {
  for (int n = 0; n < MAX_WORK_AREAS; ++n)
    if (st.locked[size_t(n)] && (work_areas[size_t(n)].flags & AREA_OPEN))
      lock_release(work_areas[size_t(n)], LOCK_CLASS_AUTOMATIC);
}

int finish_read(ReadState& st, int clear, int result) {
  release_locks(st);
  if (st.changed) {
    read_last_key += 256;
    read_changed = 1;
  }
  if (clear) get_clear_all();
  read_restore_color();
  con_raw_keys = 0;
  return result;
}

}  // namespace

int read_gets(int clear, int mode) {
  get_start_position = 0;
  read_updated = false;
  if (read_active) err_raise(ERR_DURING_READ);
  ReadScope scope;
  status_line.shown = 0;  // the key indicators are drawn again
  ReadState st;
  st.mode = mode;
  Current c{};
  get_list_rewind();
  if (!get_list_next(c.e)) return empty_read();
  for (; read_resume_index > 0; --read_resume_index) {
    if (!get_list_next(c.e)) {
      read_resume_index = 0;
      return finish_read(st, clear, EDIT_ENTER);
    }
    ++c.count;
  }
  int result = EDIT_ENTER;
  for (;;) {
    load_entry(c, st, true);
    Move move = edit_entry(c, st, &result);
    if (move == MOVE_END) break;
    if (move == MOVE_NEXT) {
      if (!get_list_next(c.e)) break;
      ++c.count;
    } else if (move == MOVE_PREVIOUS) {
      if (!get_list_prev(c.e)) break;
      --c.count;
    }
  }
  read_exit_index = c.count;
  return finish_read(st, clear, result);
}

void cmd_read() {
  bool save = code_take(KW_SAVE);
  if (code_peek() != CODE_LINE_END) err_raise(ERR_SYNTAX);
  read_resume_index = 0;
  format_page_count = 0;
  read_changed = 0;
  if (format_current_set()) prog_read_with_format();
  else read_gets(save ? 0 : 1, READ_PLAIN);
  con_set_cursor(set_status ? work_rows - 1 : work_rows - 2, 0);
}

// ---- the input-error message ----------------------------------------------------------

namespace {

void bound_text(char* out, double value, bool date, int decimals, int width) {
  if (date) {
    date_to_text(out, value);
  } else if (width) {
    num_format(out, value, width, decimals, 1);
  } else {
    num_to_text(value, decimals, out, 1);
  }
}

void build_range_message(char* out, uint16_t low_offset, double low, uint16_t high_offset, double high,
                         bool date, int decimals) {
  char lo[NUM_TEXT_SIZE + 1] = "", hi[NUM_TEXT_SIZE + 1] = "";
  auto fill = [&](int width) {
    if (low_offset) bound_text(lo, low, date, decimals, width);
    if (high_offset) bound_text(hi, high, date, decimals, width);
  };
  fill(0);
  if (!date && std::strlen(lo) + std::strlen(hi) > 24) fill(12);
  const char* separator = " В  "_cp;
  if (!low_offset) {
    std::strcpy(lo, date ? "not after " : "not to exceed ");
    separator = "";
  }
  if (!high_offset) {
    std::strcpy(hi, date ? " and after" : " and greater");
    separator = "";
  }
  std::string text = std::string("RANGE: ") + lo + separator + hi;
  text.resize(std::min<size_t>(text.size(), READ_MESSAGE_SIZE - 16));
  std::memcpy(out, text.c_str(), text.size() + 1);
}

}  // namespace

void read_show_error(uint16_t low_offset, double low, uint16_t high_offset, double high, int kind,
                     int decimals) {
  if (!set_scoreboard && !set_status) {
    if (set_bell) con_bell();
    return;
  }
  char message[READ_MESSAGE_SIZE];
  read_error_message(message, low_offset, low, high_offset, high, kind, decimals);
  message_until_space(message);
}

void read_error_message(char* out, uint16_t low_offset, double low, uint16_t high_offset, double high,
                        int kind, int decimals) {
  if (kind == READ_ERROR_INVALID) std::strcpy(out, "Ввод неверен "_cp);
  else if (kind == READ_ERROR_OVERFLOW) std::strcpy(out, "Переполнение    "_cp);
  else if (kind == READ_ERROR_DATE && !low_offset && !high_offset) std::strcpy(out, "Дата неверна "_cp);
  else build_range_message(out, low_offset, low, high_offset, high, kind == READ_ERROR_DATE, decimals);
  if (std::strlen(out) <= 26 || set_status) std::strcat(out, " (press SPACE)");
}

void read_clear_scoreboard_msg() {
  if (!set_scoreboard) return;
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  con_scroll(0, 0, 40, 79);
  con_set_cursor(row, column);
}

void read_clear_scoreboard() {
  read_clear_scoreboard_msg();
  status_line.shown = 0;
}

void read_restore_color() { con_set_attribute(colour_standard); }
