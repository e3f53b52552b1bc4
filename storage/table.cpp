// Table file engine: opening (DBF and the older read-only format) with the
// header checked before anything is trusted, creating, ZAP, closing,
// positioning, marking records for writing, the header update and the
// shared record count.
#include "storage/table.h"

#include <algorithm>
#include <cstring>

#include "storage/guards.h"
#include "storage/locking.h"
#include "services/dates.h"
#include "services/dictionary.h"
#include "base/error_raise.h"
#include "platform/backend.h"
#include "platform/dos.h"
#include "services/block_cache.h"
#include "services/blocks.h"
#include "services/file_names.h"
#include "services/file_table.h"

namespace {

uint32_t get_u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t get_u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_u16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

bool latin_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The exit path closes every table in order, so counts and cached records
// reach the files on QUIT, end of input, SIGTERM and SIGHUP alike.
bool exit_registered = false;
void register_exit_close() {
  if (exit_registered) return;
  exit_registered = true;
  plat_on_exit(area_close_all_files);
}

void free_block(MemHandle& h) {
  if (h) mem_free(h);
  h = 0;
}

// Writes back what the cache holds and closes the file; the file is closed
// even when the write-back fails, whose error is then raised.
void close_table_file(int file) {
  FirstError first;
  first.step([file] { cache_release(file); });
  first.step([file] { file_close(file); });
  first.raise();
}

// Everything an open may have taken, given back; the area is left closed.
void abandon_open(WorkArea& a) {
  // Already on an error's way: a failure here is dropped, and the rest is
  // given back all the same.
  if (a.table_file >= 0 && file_entry(a.table_file).in_use)
    run_dropping_errors([&a] { close_table_file(a.table_file); });
  if (a.memo_file >= 0 && file_entry(a.memo_file).in_use)
    run_dropping_errors([&a] { close_table_file(a.memo_file); });
  free_block(a.record_handle);
  free_block(a.fields_handle);
  free_block(a.name_map_handle);
  a.record = nullptr;
  a.fields = nullptr;
  a.name_map = nullptr;
  a.name_map_size = -1;
  a.flags = 0;
  a.flags2 = 0;
  a.field_count = 0;
  a.table_file = -1;
  a.memo_file = -1;
  a.first_index = -1;
  a.controlling_index = -1;
  a.lock_state = LOCK_NONE;
}

// Reads exactly n bytes at pos, else the table is damaged (123).
void read_exact(int file, uint32_t pos, void* buf, uint32_t n) {
  if (file_read_at(file, pos, buf, n) != n) err_raise(ERR_NOT_DATABASE);
}

void write_exact(int file, uint32_t pos, const void* buf, uint32_t n) {
  if (file_write_at(file, pos, buf, n) != n) err_raise(ERR_DISK_FULL);
}

void blank_record(WorkArea& a) { std::memset(a.record, ' ', a.record_length); }

void read_record(WorkArea& a, int32_t n) {
  file_seek(a.table_file, table_record_offset(a, n));
  uint32_t got = file_read_to_block(a.table_file, a.record_handle, a.record_length);
  // A file cut short behind its count reads as blanks, never as stale bytes.
  if (got < a.record_length) std::memset(a.record + got, ' ', a.record_length - got);
}

void fill_area_common(WorkArea& a, int file, bool exclusive) {
  a.table_file = int16_t(file);
  a.lock_state = exclusive ? LOCK_EXCLUSIVE : LOCK_NONE;
  a.current_record = 0;
  a.flags = AREA_OPEN;
  a.flags2 = 0;
  a.saved_key_mask = 0;
  a.locked_offset = 0;
  a.first_index = -1;
  a.controlling_index = -1;
  a.filter_active = 0;
  a.relation_parent = 0;
  a.relation_expr = nullptr;
}

// One descriptor into the next FieldEntry; the offset runs from 1.
void add_field(WorkArea& a, const char* name, uint8_t type, uint8_t length, uint8_t decimals, int n) {
  // Other programs write names in lower or mixed case; a typed name comes in
  // capitals, so the field is entered that way (the file stays as it is).
  char upper[11];
  std::size_t k = 0;
  for (; k < sizeof upper - 1 && name[k]; ++k)
    upper[k] = name[k] >= 'a' && name[k] <= 'z' ? char(name[k] - 32) : name[k];
  upper[k] = 0;
  int id = name_lookup(upper, 1);  // may move blocks: a.fields is fetched after it
  FieldEntry& f = a.fields[a.field_count];
  f.name = uint16_t(id);
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  f.out_of_list = n == 0 ? 0 : 1;
  f.index_mask = 0;
  f.offset = uint16_t(
      a.field_count == 0 ? 1 : a.fields[a.field_count - 1].offset + a.fields[a.field_count - 1].length);
  ++a.field_count;
}

int record_length_of_fields(const WorkArea& a) {
  int sum = 1;
  for (int i = 0; i < a.field_count; ++i) sum += a.fields[i].length;
  return sum;
}

// Whether a file of `size` bytes can hold `count` records: the last one
// must at least begin inside it (other programs leave the end mark out and
// may cut the last record short), and count + 1 must stay a record number.
bool count_fits(const WorkArea& a, int64_t count, uint32_t size) {
  if (count < 0 || count >= INT32_MAX) return false;
  if (count == 0) return true;
  return a.header_length + (count - 1) * int64_t{a.record_length} < int64_t{size};
}

// The rest of an open: name map, record buffer and the first record.
int finish_open(WorkArea& a, int mode) {
  if (a.field_count == 0) err_raise(ERR_STRUCTURE_TOO_BIG);
  // A count the file cannot hold would walk phantom records. The length is
  // taken again after the header: another user may have appended since the
  // open, and writes the record before the count.
  if (mode != TABLE_OPEN_STRUCTURE && !count_fits(a, a.record_count, file_size(a.table_file)) &&
      !count_fits(a, a.record_count, file_length(a.table_file)))
    err_raise(ERR_NOT_DATABASE);
  table_build_name_map(a);
  a.locked_offset = 0;
  if (mode == TABLE_OPEN_STRUCTURE) return 0;
  table_alloc_record(a);
  // A shared table is read past the cache from the start: what another
  // user wrote is seen, and what is written here reaches the file at once.
  if (a.lock_state != LOCK_EXCLUSIVE) cache_set_mode(a.table_file, CACHE_DIRECT, 0);
  table_goto(a, 1);
  return 0;
}

int open_dbf(WorkArea& a, int n, int mode, const uint8_t* head) {
  int32_t header_length = get_u16(head + 8);
  uint16_t record_length = get_u16(head + 10);
  a.header_length = header_length;
  // Kept in range here; whether the file holds it is checked at the end.
  a.record_count = int32_t(std::min<uint32_t>(get_u32(head + 4), INT32_MAX));
  a.record_length = record_length;
  a.year = head[1];
  a.month = head[2];
  a.day = head[3];
  bool read_only = file_entry(a.table_file).flags & FILE_READ_ONLY;
  a.table_kind = read_only ? TABLE_DBF_READONLY : TABLE_DBF;
  int room = std::max(0, (header_length - DBF_HEADER_SIZE) / DBF_DESCRIPTOR_SIZE);
  table_alloc_fields(a, std::min(room, MAX_FIELDS));
  bool ended_early = false;
  for (int i = 0; i < room && i < MAX_FIELDS; ++i) {
    uint8_t d[DBF_DESCRIPTOR_SIZE];
    read_exact(a.table_file, DBF_HEADER_SIZE + uint32_t(i) * DBF_DESCRIPTOR_SIZE, d, sizeof d);
    if (!latin_letter(d[0])) {
      ended_early = true;
      break;
    }
    char name[11];
    std::memcpy(name, d, 10);
    name[10] = 0;
    add_field(a, name, d[11], d[16], d[17], n);
  }
  // The stored lengths must describe the records the fields occupy, and the
  // header must hold the descriptors read, so no field reaches past the
  // record buffer. A list that ended at a descriptor that names no field
  // leaves the rest of the record unused.
  int used = record_length_of_fields(a);
  bool lengths_bad = ended_early ? record_length < used : record_length != used;
  bool header_short = header_length < DBF_HEADER_SIZE + DBF_DESCRIPTOR_SIZE * a.field_count + 1;
  if (a.field_count > 0 && (lengths_bad || header_short)) err_raise(ERR_NOT_DATABASE);
  return finish_open(a, mode);
}

bool open_memo(WorkArea& a, const char* name, uint16_t flags) {
  char memo[FILE_NAME_SIZE];
  if (!table_memo_name(memo, name)) return false;
  int file = file_open(memo, uint16_t((flags & ~FILE_CREATE) | FILE_QUIET));
  if (file < 0) return false;
  a.memo_file = int16_t(file);
  if (!(flags & FILE_EXCLUSIVE)) cache_set_mode(file, CACHE_DIRECT, 0);
  return true;
}

}  // namespace

void table_exit_reset() { exit_registered = false; }

bool table_memo_name(char* out, const char* table_name) {
  std::size_t len = strnlen(table_name, FILE_NAME_SIZE);
  bool dbf = len >= 3 && std::memcmp(table_name + len - 3, "DBF", 3) == 0;
  if (!fname_replace_ext(out, table_name, dbf ? "DBT" : "TBK")) return false;
  // X.TBK would be its own memo file.
  return std::strcmp(out, table_name) != 0;
}

void table_alloc_record(WorkArea& a) {
  free_block(a.record_handle);
  a.record = nullptr;
  a.record_handle = mem_alloc(a.record_length, MEM_CLASS_BUFFER);
  if (!a.record_handle) err_raise(ERR_STRUCTURE_TOO_BIG);
  a.record = mem_deref(a.record_handle);
}

void table_alloc_fields(WorkArea& a, int count) {
  free_block(a.fields_handle);
  a.fields = nullptr;
  a.field_count = 0;
  if (count <= 0) err_raise(ERR_STRUCTURE_TOO_BIG);
  a.fields_handle = mem_alloc(uint16_t(count * sizeof(FieldEntry)), MEM_CLASS_FIELDS);
  if (!a.fields_handle) err_raise(ERR_STRUCTURE_TOO_BIG);
  a.fields = reinterpret_cast<FieldEntry*>(mem_deref(a.fields_handle));
}

void table_build_name_map(WorkArea& a) {
  uint8_t map[MAX_VARIABLE_NAMES] = {};
  int size = 0;
  for (int i = 0; i < a.field_count; ++i) {
    int id = a.fields[i].name;
    if (id >= MAX_VARIABLE_NAMES) err_raise(ERR_INVALID_OPERATION);
    if (!map[id]) map[id] = uint8_t(i + 1);  // a repeated name finds its first field
    size = std::max(size, id + 1);
  }
  free_block(a.name_map_handle);
  a.name_map = nullptr;
  a.name_map_size = -1;
  a.name_map_handle = mem_alloc(uint16_t(std::max(size, 1)), MEM_CLASS_BUFFER);
  if (!a.name_map_handle) err_raise(ERR_STRUCTURE_TOO_BIG);
  a.name_map = mem_deref(a.name_map_handle);
  std::memcpy(a.name_map, map, size_t(size));
  a.name_map_size = int16_t(size);
}

int table_open(int n, const char* name, int mode, int file, uint16_t open_flags) {
  WorkArea& a = work_areas[size_t(n)];
  if (file < 0) {
    if (mode != TABLE_OPEN_STRUCTURE && file_find_open(name)) err_raise(ERR_FILE_ALREADY_OPEN);
    file = file_open(name, open_flags);
    if (file < 0) err_raise(ERR_FILE_OPEN);
  } else if (fname_open_hit && mode != TABLE_OPEN_STRUCTURE) {
    err_raise(ERR_FILE_ALREADY_OPEN);
  }
  register_exit_close();
  a = WorkArea{};
  a.table_file = int16_t(file);
  a.memo_file = -1;
  a.name_map_size = -1;
  uint16_t flags = file_entry(file).flags;
  {
    OnFailure abandon{[&a] { abandon_open(a); }};
    uint8_t head[DBF_HEADER_SIZE] = {};
    uint32_t got = file_read_at(file, 0, head, DBF_HEADER_SIZE);
    uint8_t version = got ? head[0] : 0;
    if (version == 2 || version == 0xFB) {
      fill_area_common(a, file, flags & FILE_EXCLUSIVE);
      a.flags = 0;  // open only once the table is whole
      int r = table_open_older(n, mode);
      return r;
    }
    if ((version != DBF_VERSION && version != DBF_VERSION_MEMO) || got != DBF_HEADER_SIZE) {
      if (mode == TABLE_OPEN_STRUCTURE) {
        close_table_file(file);
        a.table_file = -1;
        return -1;
      }
      err_raise(ERR_NOT_DATABASE);
    }
    if (version == DBF_VERSION_MEMO && mode != TABLE_OPEN_STRUCTURE) {
      char full[FILE_NAME_SIZE];
      file_name(file, full);
      if (!open_memo(a, full[0] ? full : name, flags)) err_raise(ERR_MEMO_OPEN);
    }
    int16_t memo = a.memo_file;
    fill_area_common(a, file, flags & FILE_EXCLUSIVE);
    a.memo_file = memo;
    a.flags = 0;
    int r = open_dbf(a, n, mode, head);
    a.flags |= AREA_OPEN;
    return r;
  }
}

int table_open_older(int n, int mode) {
  WorkArea& a = work_areas[size_t(n)];
  uint8_t head[8];
  read_exact(a.table_file, 0, head, sizeof head);
  a.memo_file = -1;
  a.header_length = head[0] == 2 ? 521 : 777;
  // Read unsigned: tables of more than 32,767 records stay usable.
  a.record_count = get_u16(head + 1);
  a.month = head[3];
  a.day = head[4];
  a.year = head[5];
  a.table_kind = TABLE_OLDER;
  table_alloc_fields(a, OLDER_MAX_FIELDS);
  for (int i = 0; i < OLDER_MAX_FIELDS; ++i) {
    uint8_t d[16];
    uint32_t pos = 8 + uint32_t(i) * 16;
    if (pos + 16 > uint32_t(a.header_length)) break;
    read_exact(a.table_file, pos, d, sizeof d);
    for (int k = 0; k < 11; ++k)
      if (d[k] == ':') d[k] = '_';
    if (!latin_letter(d[0])) break;
    char name[11];
    std::memcpy(name, d, 10);
    name[10] = 0;
    add_field(a, name, d[11], d[12], d[15], n);
  }
  a.record_length = uint16_t(record_length_of_fields(a));
  int r = finish_open(a, mode);
  a.flags |= AREA_OPEN;
  return r;
}

void table_create(int n, const char* name) {
  WorkArea& a = work_areas[size_t(n)];
  if (file_find_open(name)) err_raise(ERR_FILE_ALREADY_OPEN);
  bool memo = false;
  for (int i = 0; i < a.field_count; ++i) memo |= a.fields[i].type == 'M';
  char memo_name[FILE_NAME_SIZE] = {};
  if (memo && !table_memo_name(memo_name, name)) err_raise(ERR_FILE_CREATE);
  if (a.field_count <= 0 || a.field_count > MAX_FIELDS) err_raise(ERR_STRUCTURE_TOO_BIG);
  int file = file_open(name, FILE_CREATE | FILE_EXCLUSIVE | FILE_QUIET);
  if (file < 0) err_raise(ERR_FILE_CREATE);
  register_exit_close();
  a.table_file = int16_t(file);
  a.memo_file = -1;
  a.lock_state = LOCK_EXCLUSIVE;
  a.locked_offset = 0;
  a.record_count = 0;
  a.current_record = 0;
  a.flags = AREA_HEADER_DIRTY;
  a.flags2 = 0;
  a.saved_key_mask = 0;
  a.first_index = a.controlling_index = -1;
  a.table_kind = TABLE_DBF;
  a.header_length = DBF_DESCRIPTOR_SIZE * a.field_count + DBF_HEADER_SIZE + 1;
  a.year = a.month = a.day = 0;
  {
    OnFailure abandon{[&a] { abandon_open(a); }};
    uint8_t header[DBF_HEADER_SIZE + DBF_DESCRIPTOR_SIZE * MAX_FIELDS + 1] = {};
    uint32_t length = 1;
    for (int i = 0; i < a.field_count; ++i) {
      FieldEntry& f = a.fields[i];
      uint8_t* d = header + DBF_HEADER_SIZE + i * DBF_DESCRIPTOR_SIZE;
      char text[11];
      name_text(f.name, text);
      std::memcpy(d, text, strnlen(text, 10));
      d[11] = f.type;
      put_u32(d + 12, length);
      d[16] = f.length;
      d[17] = f.decimals;
      f.offset = uint16_t(length);
      f.index_mask = 0;
      length += f.length;
    }
    if (length > 0xFFFF) err_raise(ERR_STRUCTURE_TOO_BIG);
    a.record_length = uint16_t(length);
    header[0] = memo ? DBF_VERSION_MEMO : DBF_VERSION;
    put_u16(header + 8, uint16_t(a.header_length));
    put_u16(header + 10, a.record_length);
    header[a.header_length - 1] = 0x0D;
    write_exact(file, 0, header, uint32_t(a.header_length));
    cache_release(file);
    file_set_size(file, uint32_t(a.header_length));
    if (memo) {
      dos_delete(memo_name);
      int m = file_open(memo_name, FILE_CREATE | FILE_EXCLUSIVE | FILE_QUIET);
      if (m < 0) err_raise(ERR_FILE_CREATE);
      a.memo_file = int16_t(m);
      uint8_t block[MEMO_BLOCK_SIZE] = {1};
      write_exact(m, 0, block, sizeof block);
    }
    a.flags |= AREA_OPEN;
    table_alloc_record(a);
    blank_record(a);
    table_build_name_map(a);
  }
}

void table_zap(int n) {
  WorkArea& a = work_areas[size_t(n)];
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  cache_release(a.table_file);
  file_set_size(a.table_file, uint32_t(a.header_length));
  a.record_count = 0;
  a.current_record = 0;
  a.flags &= uint8_t(~(AREA_RECORD_CHANGED | AREA_APPENDED));
  a.flags |= AREA_HEADER_DIRTY | AREA_COUNT_CHANGED;
  if (a.memo_file >= 0) {
    uint8_t block[MEMO_BLOCK_SIZE] = {1};
    write_exact(a.memo_file, 0, block, sizeof block);
    cache_release(a.memo_file);
    file_set_size(a.memo_file, MEMO_BLOCK_SIZE);
  }
}

void table_close(int n) {
  WorkArea& a = work_areas[size_t(n)];
  if (!(a.flags & AREA_OPEN)) return;
  // Whatever fails on the way, the files are closed and the area ends
  // closed; the first error is reported afterwards.
  FirstError first;
  first.step([&] { table_update_header(n); });
  first.step([&] { lock_release(a, LOCK_CLASS_ALL); });
  a.lock_state = LOCK_NONE;
  first.step([&] { close_table_file(a.table_file); });
  if (a.memo_file >= 0) first.step([&] { close_table_file(a.memo_file); });
  a.memo_file = -1;
  a.table_file = -1;
  a.flags = 0;
  a.flags2 = 0;
  free_block(a.record_handle);
  a.record = nullptr;
  free_block(a.fields_handle);
  a.fields = nullptr;
  a.field_count = 0;
  free_block(a.name_map_handle);
  a.name_map = nullptr;
  a.name_map_size = -1;
  first.step([] { name_collect_garbage(); });
  first.raise();
}

int table_goto(WorkArea& a, int32_t record) {
  rel_moved = true;
  if (record == a.current_record) return 0;
  area_commit_record(a);
  int32_t count = table_record_count(a);
  if (record >= 1 && record <= count) {
    a.current_record = record;
    read_record(a, record);
    a.flags &= uint8_t(~(AREA_EOF | AREA_FOUND));
  } else if (record == count + 1) {
    a.flags |= AREA_EOF;
    blank_record(a);
    a.current_record = record;
  } else {
    err_raise(ERR_RECORD_RANGE);
  }
  a.saved_key_mask = 0;
  return 0;
}

void table_reread(WorkArea& a) {
  if (a.current_record > table_record_count(a) || a.current_record < 1) blank_record(a);
  else read_record(a, a.current_record);
  a.saved_key_mask = 0;
  a.flags &= uint8_t(~(AREA_RECORD_CHANGED | AREA_APPENDED));
  a.flags2 &= uint8_t(~AREA_FIELD_STORED);
}

void table_write_record(WorkArea& a) {
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  uint8_t s = a.lock_state;
  if (a.current_record > a.record_count) {
    if (s != LOCK_EXCLUSIVE && s != LOCK_FILE && s != LOCK_FILE_AUTO && s != LOCK_APPEND_AUTO)
      err_raise(ERR_LOCK_REQUIRED);
    // Appending is marked once: a second store into the new record is a
    // change of it, not another append.
    if (!(a.flags & AREA_APPENDED)) {
      a.flags |= AREA_COUNT_CHANGED | AREA_APPENDED;
      a.record_count += 1;
      a.current_record = a.record_count;
    }
  } else {
    bool held = s == LOCK_EXCLUSIVE || s == LOCK_FILE_AUTO || s == LOCK_FILE ||
                ((s == LOCK_RECORD_AUTO || s == LOCK_RECORD) &&
                 uint32_t(a.locked_offset) == table_record_offset(a, a.current_record)) ||
                (s == LOCK_APPEND_AUTO && (a.flags & AREA_APPENDED));
    if (!held) err_raise(ERR_LOCK_REQUIRED);
  }
  a.flags |= AREA_HEADER_DIRTY | AREA_RECORD_CHANGED;
  a.flags &= uint8_t(~(AREA_EOF | AREA_BOF));
}

void table_update_header(int n) {
  WorkArea& a = work_areas[size_t(n)];
  if (!(a.flags & AREA_HEADER_DIRTY) || a.lock_state == LOCK_NONE) return;
  area_commit_record(a);
  if (a.lock_state == LOCK_RECORD || a.lock_state == LOCK_RECORD_AUTO) return;
  uint8_t head[DBF_HEADER_SIZE];
  read_exact(a.table_file, 0, head, sizeof head);
  int year, month, day;
  date_dos_today(year, month, day);
  a.year = uint8_t(year - 1900);
  a.month = uint8_t(month);
  a.day = uint8_t(day);
  head[1] = a.year;
  head[2] = a.month;
  head[3] = a.day;
  if (a.flags & AREA_COUNT_CHANGED) {
    put_u32(head + 4, uint32_t(a.record_count));
    uint8_t end = 0x1A;
    write_exact(a.table_file, table_record_offset(a, a.record_count + 1), &end, 1);
  }
  write_exact(a.table_file, 0, head, sizeof head);
  a.flags &= uint8_t(~(AREA_HEADER_DIRTY | AREA_COUNT_CHANGED));
}

int32_t table_record_count_shared(WorkArea& a) {
  uint8_t count[4];
  if (file_read_at(a.table_file, 4, count, 4) != 4) return a.record_count;
  int64_t now = get_u32(count);
  // Another user appended: the records are written before the count, so a
  // count the file does not hold is damage.
  if (now > a.record_count && !count_fits(a, now, file_length(a.table_file))) err_raise(ERR_NOT_DATABASE);
  a.record_count = int32_t(now);
  return a.record_count;
}
