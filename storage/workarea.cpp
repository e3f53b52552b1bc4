// Work areas: the area records and the current area, aliases, closing an
// area's files, the record write-back with the index updates, and the
// re-derivation of the areas' direct pointers after blocks moved.
#include "storage/workarea.h"

#include <cstring>

#include "base/error_raise.h"
#include "storage/guards.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "services/block_cache.h"
#include "services/blocks.h"
#include "services/dictionary.h"
#include "services/file_table.h"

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

bool rel_moved = false;
StorageHooks storage_hooks{};

namespace {

void upper_latin(char* s) {
  for (; *s; ++s)
    if (*s >= 'a' && *s <= 'z') *s = char(*s - 32);
}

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
    // The unlock writes back too and may fail the same way: the first error
    // goes on, and the lock is given up either way.
    IndexLock lock(slot);
    update_index(a, slot, appended, moved);
  }
}

}  // namespace

void area_select(int n) {
  if (n < 0 || n >= MAX_WORK_AREAS) err_raise(ERR_AREA_RANGE);
  area_current = n;
  area_current_ptr = &work_areas[size_t(n)];
}

int area_current_number() { return area_current; }

bool area_is_open(int n) { return n >= 0 && n < MAX_WORK_AREAS && (work_areas[size_t(n)].flags & AREA_OPEN); }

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

void area_close_files(int n) {
  // The indexes close after the table even when its close fails; then the
  // table's error is the one reported, else an index's.
  AtExit indexes{[n] { index_close_area(n); }};
  table_close(n);
}

void area_close_all_files() {
  for (int n = 0; n < MAX_WORK_AREAS; ++n) run_reporting_errors([n] { area_close_files(n); });
}

void table_set_cache_mode(int n) {
  WorkArea& a = work_areas[size_t(n)];
  if ((a.flags & AREA_OPEN) && a.lock_state != LOCK_EXCLUSIVE) cache_set_mode(a.table_file, CACHE_DIRECT, 0);
}

int area_alias_id(const char* text) {
  char name[NAME_TEXT_LENGTH + 1];
  std::size_t n = strnlen(text, NAME_TEXT_LENGTH);
  std::memcpy(name, text, n);
  name[n] = 0;
  upper_latin(name);
  return name_lookup(name, 1);
}

int area_alias_from_file(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') base = p + 1;
  char text[NAME_TEXT_LENGTH + 1];
  int n = 0;
  for (; base[n] && base[n] != '.' && n < NAME_TEXT_LENGTH; ++n) text[n] = base[n];
  text[n] = 0;
  return area_alias_id(text);
}

int area_register_alias(int name_id, bool given) {
  if (name_id < 0 || name_id >= MAX_VARIABLE_NAMES) return 1;
  char text[11];
  name_text(name_id, text);
  if (text[0] >= 'A' && text[0] <= 'J' && text[1] == 0) {
    if (!given || text[0] - 'A' + 1 != area_current) return 1;
  }
  if (name_table[size_t(name_id)].flags & NAME_ALIAS_MASK) return 1;
  name_table[size_t(name_id)].flags =
      uint8_t((name_table[size_t(name_id)].flags & ~NAME_ALIAS_MASK) | area_current);
  area_current_ptr->alias = uint16_t(name_id);
  return 0;
}

int area_commit_changed(WorkArea& a) {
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
