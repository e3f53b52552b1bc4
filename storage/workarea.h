// Work areas: the eleven WorkArea records (area 0 is the commands' scratch
// area, 1..10 the user's A..J), their field tables and field-name maps,
// aliases, closing an area's files, the write-back of a changed record with
// its index updates and the re-derivation of the areas' direct pointers
// after blocks moved. USE and the rest of what the commands do with areas
// are in engine/area_commands.h.
#pragma once
#include <array>
#include <cstdint>

#include "services/value_slot.h"
#include "services/memory.h"

inline constexpr int MAX_WORK_AREAS = 11;
inline constexpr int MAX_AREA_INDEXES = 7;
inline constexpr int MAX_FIELDS = 128;
inline constexpr int FILTER_CODE_SIZE = 160;

enum AreaFlags : uint8_t {
  AREA_OPEN = 0x01,
  AREA_EOF = 0x02,
  AREA_BOF = 0x04,
  AREA_HEADER_DIRTY = 0x08,
  AREA_FOUND = 0x10,
  AREA_COUNT_CHANGED = 0x20,
  AREA_RECORD_CHANGED = 0x40,
  AREA_APPENDED = 0x80,
};
enum AreaFlags2 : uint8_t { AREA_FIELD_STORED = 0x01 };

enum LockState : uint8_t {
  LOCK_NONE = 0,
  LOCK_FILE = 1,
  LOCK_RECORD = 2,
  LOCK_RECORD_AUTO = 3,
  LOCK_APPEND_AUTO = 4,
  LOCK_FILE_AUTO = 5,
  LOCK_EXCLUSIVE = 255,
};

enum TableKind : uint8_t { TABLE_OLDER = 2, TABLE_DBF = 3, TABLE_DBF_READONLY = 4 };

struct FieldEntry {
  uint16_t name;    // name id
  uint16_t offset;  // in the record; the first field at 1
  uint8_t type;     // C N D L M
  uint8_t length;
  uint8_t decimals;
  uint8_t out_of_list;  // 1 = not in the SET FIELDS list
  uint32_t index_mask;  // bit i: the key of index slot i uses this field
};

// The defaults are those of a closed area.
struct WorkArea {
  int16_t table_file = -1;
  int32_t header_length;
  uint8_t flags;
  uint8_t flags2;
  uint8_t lock_state;
  int32_t locked_offset;
  int32_t record_count;
  int32_t current_record;
  uint16_t record_length;
  uint16_t field_count;
  uint8_t month, day, year;  // header bytes; year counts from 1900
  uint8_t table_kind;
  FieldEntry* fields;
  uint8_t* record;
  MemHandle record_handle;
  MemHandle fields_handle;
  uint32_t saved_key_mask;
  int16_t name_map_size = -1;  // -1 after close
  uint8_t* name_map;
  MemHandle name_map_handle;
  int16_t first_index = -1;        // index slot, -1 none
  int16_t controlling_index = -1;  // index slot, -1 = natural order
  int16_t memo_file = -1;          // -1 none
  uint16_t filter_active;
  uint16_t alias;  // name id
  uint16_t relation_parent;
  const uint8_t* relation_expr;
  uint8_t filter_code[FILTER_CODE_SIZE];
};

extern std::array<WorkArea, MAX_WORK_AREAS> work_areas;
extern int area_current;  // 0..10
extern WorkArea* area_current_ptr;
extern int area_selected;  // the area chosen with SELECT

// Makes area n current (0..10).
void area_select(int n);
int area_current_number();
bool area_is_open(int n);

void index_close_area(int n);
// Closes the area's table, memo and index files; the index files are
// closed even when the table's close fails (whose error is then the one
// reported).
void area_close_files(int n);
// Closes every area's files, each even when another fails (the exit path).
void area_close_all_files();
void table_set_cache_mode(int n);
// The name id of an alias as typed (Latin letters upper-cased, cut to ten).
int area_alias_id(const char* text);
int area_alias_from_file(const char* name);
int area_register_alias(int name_id, bool given);
// Writes a changed record back (with its index updates); inline, it costs a
// test when the record is unchanged, as on every move of a scan.
int area_commit_changed(WorkArea& a);
inline int area_commit_record(WorkArea& a) {
  if (!(a.flags & AREA_OPEN)) return 0;
  if (!(a.flags & AREA_RECORD_CHANGED)) {
    // Nothing reaches the file, so no index may move: keys saved for a
    // change that was never marked are dropped with it.
    a.saved_key_mask = 0;
    a.flags2 &= uint8_t(~AREA_FIELD_STORED);
    return 0;
  }
  return area_commit_changed(a);
}
void area_refresh_pointers();

extern bool rel_moved;  // a record moved since the last full sync of the relations

// What the storage asks of the commands above it, installed at start; each
// may be empty.
struct StorageHooks {
  void (*sync_area)(int area);  // brings a related area in step before its fields are read
  void (*lock_changed)();       // the current area's lock state changed
};
extern StorageHooks storage_hooks;

// Index files: slots are numbered 0..20; -1 is none.
int index_alloc_slot();
void index_open(int slot, const char* name, int file);
void index_close(int slot);
int index_next(int slot);  // next index of the same area
bool index_in_use(int slot);
int index_owner(int slot);
int index_file(int slot);
bool index_exclusive(int slot);
int index_key_length(int slot);
uint8_t* index_old_key(int slot);  // valid until the next allocation
void index_read_header(int slot);
void index_write_header(int slot);
void index_eval_key(int slot, ValueSlot& key);
int index_delete_key(int slot, const uint8_t* key, int32_t record);
int index_insert_key(int slot, const uint8_t* entry);  // key, then the record big-endian
