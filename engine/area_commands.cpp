// What the commands do with work areas: USE with its INDEX list and ALIAS,
// closing areas (one by one and all), opening under the error guard, the
// prompt for a missing table, the status line's file and record fields, and
// the hooks through which references, the dictionary, the list printer, the
// memory manager and the storage layer reach the areas.
#include "engine/area_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "engine/relations.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/references.h"
#include "platform/cp866.h"
#include "screen/dialogs.h"
#include "screen/status_line.h"
#include "screen/value_output.h"
#include "services/dictionary.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"
#include "storage/field_codec.h"
#include "storage/index_file.h"
#include "storage/table.h"
#include "storage/guards.h"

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

bool has_extension(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  const char* dot = std::strrchr(name, '.');
  return dot && (!slash || dot > slash);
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
    // A block whose offset would not fit in 32 bits is no memo: an empty one.
    double block = field_text_to_double(reinterpret_cast<const char*>(a.record + f.offset), f.length);
    *memo_block = block >= 1 && block < double(MEMO_BLOCK_LIMIT) ? uint32_t(block) : 0;
    *memo_file = a.memo_file;
    return 'M';
  }
  field_display_text(a, field, buffer, 0);
  return char(f.type);
}

}  // namespace

void area_install_hooks() {
  field_hooks.name_map = map_of;
  field_hooks.field_hidden = field_hidden;
  field_hooks.current_area = [] { return area_current; };
  field_hooks.load = [](ValueSlot& v, int area, int field) { field_load_number(v, area, field); };
  field_hooks.store = [](ValueSlot& v, int area, int field) {
    field_store(v, work_areas[size_t(area)], field);
  };
  field_hooks.write_record = [](int area) { table_write_record(work_areas[size_t(area)]); };
  field_hooks.direct = true;
  name_field_map_hook = map_of;
  field_output_hooks.field_text = field_text_of;
  field_output_hooks.sync_relation = rel_sync_child;
  mem_refresh_hook = area_refresh_pointers;
  storage_hooks.sync_area = rel_sync_child;
  storage_hooks.lock_changed = status_show_lock;
}

namespace {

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
  {
    OnFailure close{[file] { file_close(file); }};
    slot = index_alloc_slot();
  }
  index_open(slot, name, file);
}

}  // namespace

void cmd_use() {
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
    alias = area_alias_id(text);
  } else {
    alias = area_alias_from_file(name);
  }
  if (area_register_alias(alias, given)) {
    if (!given || area_register_alias(area_alias_from_file(name), false)) area_close(area_current);
    area_show_position(1, 0);
    err_raise(ERR_BAD_ALIAS);
  }
  // The table stays open when an index fails to open or to position it:
  // the status line names it from here on.
  area_show_position(1, 0);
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
  format_close(n);
  WorkArea& a = work_areas[size_t(n)];
  if (a.flags & AREA_OPEN) {
    if (a.alias < MAX_VARIABLE_NAMES && (name_table[a.alias].flags & NAME_ALIAS_MASK) == n)
      name_table[a.alias].flags &= uint8_t(~NAME_ALIAS_MASK);
  }
  rel_close_area(n);
  a.filter_active = 0;
  area_close_files(n);
}

void area_close_all() {
  for (int n = 0; n < MAX_WORK_AREAS; ++n) {
    try {
      area_close(n);
    } catch (...) {
    }
  }
}

namespace {

// The decimal digits of v (a minus first) at p; returns the end.
char* put_decimal(char* p, long v) {
  char digits[24];
  int n = 0;
  unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
  do digits[n++] = char('0' + u % 10);
  while (u /= 10);
  if (v < 0) *p++ = '-';
  while (n) *p++ = digits[--n];
  return p;
}

// "Зап: n/count", "Зап: EOF/count" past the end, "Зап: Нет " when empty: on
// every move, so without a formatted print.
void show_record_text(int32_t n, int32_t count) {
  static const char* prefix = "Зап: "_cp;
  char* p = record_text;
  for (const char* q = prefix; *q;) *p++ = *q++;
  if (count == 0) {
    for (const char* q = "Нет "_cp; *q;) *p++ = *q++;
  } else {
    if (n > count) p = std::strcpy(p, "EOF") + 3;
    else p = put_decimal(p, n);
    *p++ = '/';
    p = put_decimal(p, count);
  }
  *p = 0;
}

}  // namespace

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
      size_t length = strnlen(alias, std::min(sizeof alias, sizeof file_text - 1));
      std::memcpy(file_text, alias, length);
      file_text[length] = 0;
    }
    status_line.file = file_text;
    status_redraw(STATUS_FILE);
  }
  if (!open) record_text[0] = 0;
  else show_record_text(n, a.record_count);
  status_line.record = record_text;
  status_line.del = deleted ? "Del" : "   ";
  status_redraw(STATUS_RECORD | STATUS_DEL);
}

void area_show_position() { area_show_position(0, 0); }

WorkArea& area_require_table() {
  if (area_current_ptr->flags & AREA_OPEN) return *area_current_ptr;
  if (!set_console) err_raise(ERR_NO_DATABASE);
  char name[FILE_NAME_SIZE];
  if (!dlg_prompt_line("\nФайл закрыт. Введите имя файла      "_cp, name)) err_raise(ERR_INTERRUPTED);
  name[FILE_NAME_SIZE - 1] = 0;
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
    id = alias ? area_alias_id(alias) : area_alias_from_file(name);
    if (area_register_alias(id, alias != nullptr)) return ERR_BAD_ALIAS;
    area_go_top();
    table_set_cache_mode(area_current);
  } catch (const ErrorRaised& e) {
    return e.number;
  }
  return 0;
}
