// File table: the fixed table of open files, opening with sharing modes,
// closing, the plain DOS read/write/seek/truncate calls, commit, region locks
// for shared use, the one-tick wait of lock retries, and the program's
// temporary files. Every other module names an open file only by its index
// here; the cached transfers on the same entries are in block_cache.h.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "services/memory.h"

inline constexpr int FILE_TABLE_SIZE = 48;          // room in the table
inline constexpr int FILE_COUNT_DEFAULT = 16;       // FILES when start-up sets none
inline constexpr std::size_t FILE_NAME_SIZE = 130;  // 129 characters and the NUL

// Open flags.
enum FileOpenFlags : uint16_t {
  FILE_READ_ONLY = 1,
  FILE_WRITE_ONLY = 2,
  FILE_EXCLUSIVE = 4,
  FILE_CREATE = 8,
  FILE_QUIET = 0x1000,  // a failed open returns -1 instead of raising 101
};

// Reasons of a failed open, shown by the error service in place of 101.
enum FileOpenReason : uint16_t {
  FILE_REASON_NONE = 0,
  FILE_REASON_TOO_MANY = 100,
  FILE_REASON_NOT_FOUND = 120,
  FILE_REASON_OTHER = 702,
  FILE_REASON_DENIED = 705,
};

// Region locks lie above every offset a table can have.
inline constexpr uint32_t FILE_LOCK_BASE = 0x40000000;
inline constexpr uint32_t FILE_LOCK_SPACE = 0x3FFFFFFF;

struct FileEntry {
  uint32_t size;      // logical size
  uint32_t position;  // position of the cached transfers
  // What reads find: the length at open, grown by writes. A seek past the
  // end lengthens the logical size but never makes reads find bytes there.
  uint32_t held;
  uint16_t reserved;
  uint16_t flags;        // open flags
  int32_t sys_file;      // the platform's handle of the open file
  MemHandle name_block;  // FILE_NAME_SIZE bytes: the full name, 0 = none
  uint8_t in_use;
  uint8_t cache_mode;      // CACHE_NORMAL, CACHE_DIRECT, CACHE_MINIMUM
  MemHandle extent_list;   // CacheExtent array, 0 = none
  int16_t current_extent;  // -1 = none
  int16_t extent_capacity;
  int16_t extent_count;
  uint16_t min_extent;  // smallest new extent in CACHE_MINIMUM
  // Where the last read served from the page cache without an extent ended:
  // a read that starts there goes on reading in order and takes an extent.
  uint32_t direct_end;
};

extern std::array<FileEntry, FILE_TABLE_SIZE> file_table;
extern int file_count;             // FILES: entries in use, at most 48
extern uint16_t file_open_reason;  // reason of the last failed open, 0 after success
extern uint16_t dos_last_error;    // DOS code of the last failing DOS call here

// Shown by the exit path when cached data cannot be written back; the default
// writes a line to stderr. Exit processing never raises.
using FileExitReport = void (*)(const char* name, int error);
extern FileExitReport file_exit_report;

int file_alloc_entry();
int file_open(const char* name, uint16_t flags);
// Raises 111 for an index outside the table, 113 for a closed entry.
[[noreturn]] void file_entry_fail(int index);
// Inline: every cached transfer looks its entry up.
inline FileEntry& file_entry(int index) {
  if (index < 0 || index >= file_count || !file_table[size_t(index)].in_use) [[unlikely]]
    file_entry_fail(index);
  return file_table[size_t(index)];
}
void file_close(int index);
void file_close_all();

uint32_t file_read_direct(int index, void* buf, uint32_t count);
uint32_t file_write_direct(int index, const void* buf, uint32_t count);
int64_t file_dos_read_far(int handle, void* buf, uint32_t count);
int64_t file_dos_write_far(int handle, const void* buf, uint32_t count);
// The same at a position, in one positioned call, for the block cache: a file
// held alone (opened exclusively) is read through the page cache, and what
// is written to it reaches the pages too. Errors as the calls above.
uint32_t file_dos_read_at(int index, uint32_t position, void* buf, uint32_t count);
void file_dos_write_at(int index, uint32_t position, const void* buf, uint32_t count);
inline uint32_t file_read_direct_far(int index, void* buf, uint32_t count) {
  return file_read_direct(index, buf, count);
}
inline uint32_t file_write_direct_far(int index, const void* buf, uint32_t count) {
  return file_write_direct(index, buf, count);
}
uint32_t file_seek_direct(int index, int64_t offset, int origin);
uint32_t file_size(int index);
void file_set_size(int index, uint32_t size);
uint32_t file_length(int index);
void file_commit(int index);

const char* file_newline_text();  // "\r\n"
const char* file_eof_text();      // Ctrl-Z
// Copy the kept full name (FILE_NAME_SIZE bytes), "" when none is kept.
void file_name(int index, char* out);
void file_entry_name(const FileEntry& entry, char* out);
// The full name kept for an open file, after the file was renamed while open.
void file_set_name(int index, const char* name);

int file_dos_create(const char* name, unsigned mode);
int file_dos_open(const char* name, unsigned mode);
int file_dos_close(int handle);
int64_t file_dos_seek(int handle, int64_t offset, int origin);
int64_t file_dos_tell(int handle);

// DOS delete and rename of a full name: 0, or the DOS error code (also left
// in dos_last_error). Rename never replaces an existing file.
int file_dos_delete(const char* name);
int file_dos_rename(const char* from, const char* to);

void file_wait_tick();
int file_lock_region(int index, uint32_t offset, uint32_t length);
int file_unlock_region(int index, uint32_t offset, uint32_t length);

// Temporary files made for the program are removed when it ends. With
// `only_if_empty` the file is kept when something was written to it (a
// unique name handed to the user who then used it for a real file).
void file_temp_register(const char* name, bool only_if_empty);
void file_temp_unregister(const char* name);
// Exit processing: writes back every cache (failures reported, never
// raised), closes every file, removes the temporary files. Registered with
// the platform's exit path by file_table_init.
void file_at_exit();
// Points the table at FILES entries and registers the exit processing once.
void file_table_init(int files);
// Tests: forget every entry without closing, and the exit registration
// (after the platform reset).
void file_table_reset();
