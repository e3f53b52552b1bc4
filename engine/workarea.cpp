// Work areas: USE with its INDEX list and ALIAS, the alias rules, closing
// areas (one by one and all at exit), opening under the error guard, the
// prompt for a missing table, the record write-back with the index updates,
// the status line's record field, and the hooks through which references,
// the dictionary, the list printer and the memory manager reach the areas.
#include "engine/workarea.h"

#include <cstdio>
#include <cstring>

#include "engine/field_codec.h"
#include "engine/locking.h"
#include "engine/table.h"
#include "interp/code.h"
#include "interp/dictionary.h"
#include "base/error_raise.h"
#include "interp/references.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "screen/status_line.h"
#include "screen/value_output.h"
#include "services/block_cache.h"
#include "services/blocks.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"

std::array<WorkArea, MAX_WORK_AREAS> work_areas = [] {
  std::array<WorkArea, MAX_WORK_AREAS> t{};
  for (WorkArea& a : t) {
    a.table_file = -1;
    a.memo_file = -1;
    a.name_map_size = -1;
    a.first_index = -1;
    a.controlling_index = -1;
  }
  return t;
}();
int area_current = 1;
WorkArea* area_current_ptr = &work_areas[1];
int area_selected = 1;

namespace {

char file_text[12];    // the status line's file field
char record_text[32];  // and its record field

// Reads a text element at code_ptr into out (at most size - 1 bytes).
bool read_text(char* out, std::size_t size) {
  code_need(1);
  if (*code_ptr != CODE_TEXT) return false;
  code_need(2);
  std::size_t n = code_ptr[1];
  code_need(int(2 + n));
  if (n >= size) err_raise(ERR_FILE_OPEN);  // no file name is that long
  std::memcpy(out, code_ptr + 2, n);
  out[n] = 0;
  code_ptr += 2 + n;
  return true;
}

// Whether the keyword stands anywhere in the rest of the line, outside
// texts and expressions.
bool line_has(uint8_t code) {
  const uint8_t* end = code_span_end ? code_span_end : code_ptr + COMMAND_AREA_SIZE;
  for (const uint8_t* p = code_ptr; p < end && *p != CODE_LINE_END;) {
    if (*p == code) return true;
    if (*p < CODE_ELEMENT) {
      ++p;
      continue;
    }
    int n = code_element_length(p, end);
    if (n <= 0) break;
    p += n;
  }
  return false;
}

void upper_latin(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 32);
}

bool has_extension(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  const char* dot = std::strrchr(name, '.');
  return dot && (!slash || dot > slash);
}

// Makes another area current and gives the old one back on every exit.
struct CurrentArea {
  int saved;
  explicit CurrentArea(int n) : saved(area_current) { area_select(n); }
  ~CurrentArea() { area_select(saved); }
};

// The record count and the end mark behind the last record, in the file.
void write_count(WorkArea& a) {
  uint8_t end = 0x1A, count[4];
  blk_put_u32_le(count, uint32_t(a.record_count));
  if (file_write_at(a.table_file, table_record_offset(a, a.record_count + 1), &end, 1) != 1 ||
      file_write_at(a.table_file, 4, count, 4) != 4)
    err_raise(ERR_DISK_FULL);
}

// Moves the area's current record in one index: its old key out (a change),
// its new key in.
void update_index(WorkArea& a, int slot, bool appended, int& moved) {
  ValueSlot key{};
  {
    CurrentArea switch_to(area_number(a));
    index_eval_key(slot, key);
  }
  int length = index_key_length(slot);
  if (!appended) {
    // A copy: the slot's buffer may move while the B-tree allocates.
    uint8_t old[128];
    std::memcpy(old, index_old_key(slot), size_t(length));
    if (std::memcmp(old, key.text, size_t(length)) == 0) return;
    index_delete_key(slot, old, a.current_record);
  }
  uint8_t entry[128];
  std::memcpy(entry, key.text, size_t(length));
  for (int i = 0; i < 4; ++i) entry[length + i] = uint8_t(uint32_t(a.current_record) >> (24 - 8 * i));
  index_insert_key(slot, entry);
  if (slot == a.controlling_index) moved = 1;
}

void update_indexes(WorkArea& a, bool appended, int& moved) {
  for (int slot = a.first_index; slot >= 0; slot = index_next(slot)) {
    if (!appended && !(a.saved_key_mask & (1u << slot))) continue;
    index_lock(slot);
    try {
      update_index(a, slot, appended, moved);
    } catch (...) {
      // The unlock writes back too and may fail the same way: the first
      // error goes on, and the lock is given up either way.
      try {
        index_unlock();
      } catch (...) {
      }
      throw;
    }
    index_unlock();
  }
}

// Hooks for the modules that reach fields through the areas.
const uint8_t* map_of(int area, int* size) {
  if (area < 0 || area >= MAX_WORK_AREAS) {
    *size = 0;
    return nullptr;
  }
  const WorkArea& a = work_areas[size_t(area)];
  bool open = (a.flags & AREA_OPEN) && a.name_map && a.name_map_size > 0;
  *size = open ? a.name_map_size : 0;
  return open ? a.name_map : nullptr;
}

bool field_hidden(int area, int field) {
  const WorkArea& a = work_areas[size_t(area)];
  return set_fields && field < a.field_count && a.fields[field].out_of_list;
}

char field_text_of(int area, int field, char* buffer, uint32_t* memo_block, int* memo_file) {
  WorkArea& a = work_areas[size_t(area)];
  if (!(a.flags & AREA_OPEN) || field < 0 || field >= a.field_count) {
    buffer[0] = 0;
    return 0;
  }
  const FieldEntry& f = a.fields[field];
  if (f.type == 'M') {
    *memo_block = uint32_t(field_text_to_double(reinterpret_cast<const char*>(a.record + f.offset), f.length));
    *memo_file = a.memo_file;
    return 'M';
  }
  field_display_text(a, field, buffer, 0);
  return char(f.type);
}

bool install_hooks() {
  field_hooks.name_map = map_of;
  field_hooks.field_hidden = field_hidden;
  field_hooks.current_area = [] { return area_current; };
  field_hooks.load = [](ValueSlot& v, int area, int field) { field_load_number(v, area, field); };
  field_hooks.store = [](ValueSlot& v, int area, int field) {
    field_store(v, work_areas[size_t(area)], field);
  };
  field_hooks.write_record = [](int area) { table_write_record(work_areas[size_t(area)]); };
  name_field_map_hook = map_of;
  field_output_hooks.field_text = field_text_of;
  field_output_hooks.sync_relation = rel_sync_child;
  mem_refresh_hook = area_refresh_pointers;
  return true;
}
const bool hooks_installed = install_hooks();

void open_index_file(char* name, bool exclusive) {
  char typed[FILE_NAME_SIZE];
  std::strcpy(typed, name);
  uint16_t flags = uint16_t((exclusive ? FILE_EXCLUSIVE : 0) | FILE_QUIET);
  int file = fname_open(name, "IDX", flags);
  if (file < 0) {
    // Only a missing .IDX sends the search on to .NDX; any other failure
    // (held by another user, denied) is the one reported.
    if (has_extension(typed) || file_open_reason != FILE_REASON_NOT_FOUND) err_raise(ERR_FILE_OPEN);
    std::strcpy(name, typed);
    file = fname_open(name, "NDX", flags);
    if (file < 0) err_raise(ERR_FILE_OPEN);
  }
  if (fname_open_hit) err_raise(ERR_FILE_ALREADY_OPEN);
  int slot;
  try {
    slot = index_alloc_slot();
  } catch (...) {
    file_close(file);
    throw;
  }
  index_open(slot, name, file);
}

}  // namespace

void area_select(int n) {
  if (n < 0 || n >= MAX_WORK_AREAS) err_raise(ERR_AREA_RANGE);
  area_current = n;
  area_current_ptr = &work_areas[size_t(n)];
}

int area_current_number() { return area_current; }

bool area_is_open(int n) {
  return n >= 0 && n < MAX_WORK_AREAS && (work_areas[size_t(n)].flags & AREA_OPEN);
}

void cmd_use() {
  (void)hooks_installed;
  area_close(area_current);
  code_need(1);
  if (*code_ptr == CODE_LINE_END) {
    area_show_position(1, 0);
    return;
  }
  char typed[FILE_NAME_SIZE];
  if (!read_text(typed, sizeof typed)) err_raise(ERR_SYNTAX);
  bool exclusive = set_exclusive || line_has(KW_EXCLUSIVE);
  uint16_t flags = uint16_t((exclusive ? FILE_EXCLUSIVE : 0) | FILE_QUIET);
  char name[FILE_NAME_SIZE];
  std::strcpy(name, typed);
  int file = fname_open(name, "DBF", flags);
  if (file < 0) {
    std::strcpy(name, typed);
    file = fname_open(name, "DBF", uint16_t(flags | FILE_READ_ONLY));
    if (file < 0) err_raise(ERR_FILE_OPEN);
  }
  set_fields = false;
  table_open(area_current, name, 0, file, flags);
  int alias;
  bool given = code_take(KW_ALIAS);
  if (given) {
    char text[FILE_NAME_SIZE];
    if (!read_text(text, sizeof text)) err_raise(ERR_SYNTAX);
    upper_latin(text);
    text[NAME_TEXT_LENGTH] = 0;
    alias = name_lookup(text, 1);
  } else {
    alias = area_alias_from_file(name);
  }
  if (area_register_alias(alias, given)) {
    if (!given || area_register_alias(area_alias_from_file(name), false)) area_close(area_current);
    area_show_position(1, 0);
    err_raise(ERR_BAD_ALIAS);
  }
  if (code_take(KW_INDEXES)) index_open_list();
  code_take(KW_EXCLUSIVE);
  table_set_cache_mode(area_current);
  area_go_top();
  area_show_position(1, 0);
}

void index_open_list() {
  WorkArea& a = area_require_table();
  index_close_area(area_current);
  code_take(KW_TO);
  bool exclusive = a.lock_state == LOCK_EXCLUSIVE;
  for (int count = 0; count < MAX_AREA_INDEXES; ++count) {
    char name[FILE_NAME_SIZE];
    if (!read_text(name, sizeof name)) {
      if (count == 0) return;  // an empty list only closes the indexes
      err_raise(ERR_SYNTAX);
    }
    open_index_file(name, exclusive);
    if (count == 0) area_current_ptr->controlling_index = area_current_ptr->first_index;
    if (!code_take(KW_COMMA)) return;
  }
}

void area_close(int n) {
  format_close();
  WorkArea& a = work_areas[size_t(n)];
  if (a.flags & AREA_OPEN) {
    if (a.alias < MAX_VARIABLE_NAMES && (name_table[a.alias].flags & NAME_ALIAS_MASK) == n)
      name_table[a.alias].flags &= uint8_t(~NAME_ALIAS_MASK);
  }
  rel_close_area(n);
  a.filter_active = 0;
  // The indexes close after the table even when its close fails; then the
  // table's error is the one reported, else an index's.
  struct CloseIndexes {
    int n;
    bool unwinding = true;
    ~CloseIndexes() {
      if (!unwinding) return;
      try {
        index_close_area(n);
      } catch (...) {
      }
    }
  } indexes{n};
  table_close(n);
  indexes.unwinding = false;
  index_close_area(n);
}

void area_close_all() {
  for (int n = 0; n < MAX_WORK_AREAS; ++n) {
    try {
      area_close(n);
    } catch (...) {
    }
  }
}

void index_close_area(int n) {
  WorkArea& a = work_areas[size_t(n)];
  // A chain longer than the slots there are is damaged: stop there.
  for (int guard = 0; a.first_index >= 0 && guard < 32; ++guard) {
    int slot = a.first_index;
    a.first_index = int16_t(index_next(slot));
    index_close(slot);
  }
  a.first_index = -1;
  a.controlling_index = -1;
}

void table_set_cache_mode(int n) {
  WorkArea& a = work_areas[size_t(n)];
  if ((a.flags & AREA_OPEN) && a.lock_state != LOCK_EXCLUSIVE) cache_set_mode(a.table_file, CACHE_DIRECT, 0);
}

void area_show_position(int flags, int32_t record) {
  const WorkArea& a = *area_current_ptr;
  bool open = a.flags & AREA_OPEN;
  int32_t n = (flags & 2) ? record : a.current_record;
  bool deleted = open && a.record_count > 0 && n <= a.record_count && a.record && a.record[0] == '*';
  // The lock text follows the area shown (on the status line or the
  // scoreboard), and under a record lock the record shown.
  bool record_lock = open && (a.lock_state == LOCK_RECORD || a.lock_state == LOCK_RECORD_AUTO);
  if (record_lock || (flags & 1)) status_show_lock();
  if (!set_status) {
    if (set_scoreboard) status_show_deleted(deleted);
    return;
  }
  if (flags & 1) {
    file_text[0] = 0;
    if (open) {
      char alias[11];
      name_text(a.alias, alias);
      std::snprintf(file_text, sizeof file_text, "%s", alias);
    }
    status_line.file = file_text;
    status_redraw(STATUS_FILE);
  }
  if (!open)
    record_text[0] = 0;
  else if (a.record_count == 0)
    std::snprintf(record_text, sizeof record_text, "%sНет "_cp, "Зап: "_cp);
  else if (n > a.record_count)
    std::snprintf(record_text, sizeof record_text, "%sEOF/%ld", "Зап: "_cp, long(a.record_count));
  else
    std::snprintf(record_text, sizeof record_text, "%s%ld/%ld", "Зап: "_cp, long(n), long(a.record_count));
  status_line.record = record_text;
  status_line.del = deleted ? "Del" : "   ";
  status_redraw(STATUS_RECORD | STATUS_DEL);
}

void area_show_position() { area_show_position(0, 0); }

WorkArea& area_require_table() {
  if (area_current_ptr->flags & AREA_OPEN) return *area_current_ptr;
  if (!set_console) err_raise(ERR_NO_DATABASE);
  out_line_feed();
  out_text("Файл закрыт. Введите имя файла      "_cp);
  char answer[FILE_NAME_SIZE];
  int key = out_read_line(answer, sizeof answer);
  char* end = std::strchr(answer, '\n');
  if (end) *end = 0;
  if (key == 27 || key < 0 || !answer[0]) err_raise(ERR_INTERRUPTED);
  char name[FILE_NAME_SIZE];
  std::strcpy(name, answer);
  int file = fname_open(name, "DBF", uint16_t((set_exclusive ? FILE_EXCLUSIVE : 0) | FILE_QUIET));
  if (file < 0) err_raise(ERR_FILE_OPEN);
  int r = area_open_named(name, file, nullptr);
  if (r) err_raise(r);
  area_show_position(1, 0);
  return *area_current_ptr;
}

int area_open_named(char* name, int file, const char* alias) {
  area_close(area_current);
  try {
    ErrorGuard guard;
    table_open(area_current, name, 0, file, file >= 0 ? file_entry(file).flags : 0);
    int id;
    if (alias) {
      char text[FILE_NAME_SIZE];
      std::snprintf(text, sizeof text, "%s", alias);
      upper_latin(text);
      text[NAME_TEXT_LENGTH] = 0;
      id = name_lookup(text, 1);
    } else {
      id = area_alias_from_file(name);
    }
    if (area_register_alias(id, alias != nullptr)) return ERR_BAD_ALIAS;
    area_go_top();
    table_set_cache_mode(area_current);
  } catch (const ErrorRaised& e) {
    return e.number;
  }
  return 0;
}

int area_alias_from_file(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') base = p + 1;
  char text[NAME_TEXT_LENGTH + 1];
  int n = 0;
  for (; base[n] && base[n] != '.' && n < NAME_TEXT_LENGTH; ++n) text[n] = base[n];
  text[n] = 0;
  upper_latin(text);
  return name_lookup(text, 1);
}

int area_register_alias(int name_id, bool given) {
  if (name_id < 0 || name_id >= MAX_VARIABLE_NAMES) return 1;
  char text[11];
  name_text(name_id, text);
  if (text[0] >= 'A' && text[0] <= 'J' && text[1] == 0) {
    if (!given || text[0] - 'A' + 1 != area_current) return 1;
  }
  if (name_table[size_t(name_id)].flags & NAME_ALIAS_MASK) return 1;
  name_table[size_t(name_id)].flags = uint8_t((name_table[size_t(name_id)].flags & ~NAME_ALIAS_MASK) | area_current);
  area_current_ptr->alias = uint16_t(name_id);
  return 0;
}

int area_commit_record(WorkArea& a) {
  if (!(a.flags & AREA_OPEN)) return 0;
  if (!(a.flags & AREA_RECORD_CHANGED)) {
    // Nothing reaches the file, so no index may move: keys saved for a
    // change that was never marked are dropped with it.
    a.saved_key_mask = 0;
    a.flags2 &= uint8_t(~AREA_FIELD_STORED);
    return 0;
  }
  file_seek(a.table_file, table_record_offset(a, a.current_record));
  if (file_write_from_block(a.table_file, a.record_handle, a.record_length) != a.record_length)
    err_raise(ERR_DISK_FULL);
  a.flags &= uint8_t(~AREA_RECORD_CHANGED);
  bool appended = a.flags & AREA_APPENDED;
  // Shared: an appended record is counted in the header before any index
  // holds it, so a write that fails on the way never leaves a key for a
  // record past the count (the next append would reuse the number).
  if (appended && a.lock_state != LOCK_EXCLUSIVE) write_count(a);
  int moved = 0;
  if (appended || a.saved_key_mask) update_indexes(a, appended, moved);
  a.saved_key_mask = 0;
  a.flags &= uint8_t(~AREA_APPENDED);
  a.flags2 &= uint8_t(~AREA_FIELD_STORED);
  return moved;
}

void area_refresh_pointers() {
  for (WorkArea& a : work_areas) {
    if (a.record_handle) a.record = mem_deref(a.record_handle);
    if (a.fields_handle) a.fields = reinterpret_cast<FieldEntry*>(mem_deref(a.fields_handle));
    if (a.name_map_handle) a.name_map = mem_deref(a.name_map_handle);
  }
}

// Format files are not kept, so closing one does nothing.
void format_close() {}
