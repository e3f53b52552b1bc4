// Table file engine: the DBF file on disk (and the older read-only format),
// opening a table with its memo file into a work area, creating and
// emptying tables, closing, positioning and reading records, marking the
// record buffer for writing or appending, the header's date and count, and
// the record count under shared use.
#pragma once
#include <cstdint>
#include <cstring>

#include "services/dictionary.h"
#include "storage/workarea.h"

inline constexpr int TABLE_OPEN_STRUCTURE = 2;
inline constexpr int DBF_HEADER_SIZE = 32;
inline constexpr int DBF_DESCRIPTOR_SIZE = 32;
inline constexpr int OLDER_MAX_FIELDS = 48;
inline constexpr int MEMO_BLOCK_SIZE = 512;
// Memo block numbers below this have an offset that fits in 32 bits.
inline constexpr uint32_t MEMO_BLOCK_LIMIT = 0x800000;
inline constexpr uint8_t DBF_VERSION = 0x03;
inline constexpr uint8_t DBF_VERSION_MEMO = 0x83;

// A field as a structure describes it, by the text of its name.
struct FieldDescription {
  char name[NAME_TEXT_LENGTH + 1];
  uint8_t type;
  int length, decimals;
  bool operator==(const FieldDescription& o) const {
    return std::strcmp(name, o.name) == 0 && type == o.type && length == o.length && decimals == o.decimals;
  }
};

int table_open(int n, const char* name, int mode, int file, uint16_t open_flags);
int table_open_older(int n, int mode);
void table_create(int n, const char* name);
void table_zap(int n);
void table_close(int n);
int table_goto(WorkArea& a, int32_t record);
void table_reread(WorkArea& a);
void table_write_record(WorkArea& a);
void table_update_header(int n);
// The count, read again from the header when others may append; inline for
// a table of one user, whose count is the area's own.
int32_t table_record_count_shared(WorkArea& a);
inline int32_t table_record_count(WorkArea& a) {
  uint8_t s = a.lock_state;
  // A count grown here and not yet in the header is never replaced by the
  // file's older one.
  if (a.table_kind == TABLE_OLDER || s == LOCK_EXCLUSIVE || s == LOCK_FILE_AUTO || s == LOCK_FILE ||
      (a.flags & AREA_COUNT_CHANGED))
    return a.record_count;
  return table_record_count_shared(a);
}
void table_alloc_record(WorkArea& a);
void table_alloc_fields(WorkArea& a, int count);
void table_build_name_map(WorkArea& a);

// Tests: the platform's exit list was emptied, so the next open registers
// the closing of every table again.
void table_exit_reset();

// The memo file name of a table name (DBT beside a .DBF, else TBK); false
// when it would be the table's own name or does not fit.
bool table_memo_name(char* out, const char* table_name);
// Offset of record n in the file.
inline uint32_t table_record_offset(const WorkArea& a, int32_t n) {
  return uint32_t(a.header_length) + uint32_t(n - 1) * a.record_length;
}
// The area's number from its record.
inline int area_number(const WorkArea& a) { return int(&a - work_areas.data()); }
