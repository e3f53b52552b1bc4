// File table: open files by index, DOS-level transfers, locks, commit, the
// program's temporary files and the exit processing of files.
#include "services/file_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/error_raise.h"
#include "base/guards.h"
#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "services/block_cache.h"
#include "services/page_cache.h"

// Keeps the open files in a fixed array whose index is the file number callers use, and turns
// negative DOS results into raised errors or return codes. An open finds a free entry, gets a DOS
// handle, checks the file and fills the entry last, so a failure before that leaves the entry
// free. Later calls go from the index to the entry and its handle, and keep the logical size, the
// extents and the cached pages in step with the file. Closing writes cached data back while the
// handle still works, then frees the name, clears the entry and closes the handle; exit processing
// does the same per file and then removes the temporary files.
std::array<FileEntry, FILE_TABLE_SIZE> file_table{};
int file_count = FILE_COUNT_DEFAULT;
uint16_t file_open_reason = 0;
uint16_t dos_last_error = 0;

static void file_exit_report_stderr(const char* name, int error) {
  std::fprintf(stderr, "VARNO_M: cached data of %s not written (error %d)\n", name, error);
}
FileExitReport file_exit_report = file_exit_report_stderr;

namespace {

// Stores the DOS code of a failed platform call; returns the call's result.
int64_t dos_check(int64_t rc) {
  // Success does not clear the code, so dos_last_error may still hold that of an earlier call;
  // test a call's own result first.
  if (rc < 0) dos_last_error = static_cast<uint16_t>(-rc);
  return rc;
}

// Takes the positive DOS code. The default case asks DOS for the extended error of the latest
// failure, so this must run before another DOS call.
uint16_t reason_of(int dos_error) {
  switch (dos_error) {
    case DOS_E_FILE_NOT_FOUND:
    case DOS_E_PATH_NOT_FOUND:
    case DOS_E_INVALID_DRIVE: return FILE_REASON_NOT_FOUND;
    case DOS_E_ACCESS_DENIED: return FILE_REASON_DENIED;
    default: break;
  }
  return dos_extended_error() == DOS_E_TOO_MANY_OPEN ? FILE_REASON_TOO_MANY : FILE_REASON_OTHER;
}

struct TempFile {
  char name[FILE_NAME_SIZE];
  bool used;
  bool only_if_empty;
};
std::array<TempFile, 16> temp_files{};
bool exit_registered = false;

// Ignores case. The loop stops at the shorter name's end, and the last test then rejects a mere
// prefix: "AB" does not match "abc".
bool same_name(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (dos_upper(static_cast<unsigned char>(*a)) != dos_upper(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// Cuts a longer name to 129 characters plus the NUL, so out needs FILE_NAME_SIZE bytes.
void copy_name(char* out, const char* name) {
  std::size_t n = std::strlen(name);
  if (n >= FILE_NAME_SIZE) n = FILE_NAME_SIZE - 1;
  std::memcpy(out, name, n);
  out[n] = '\0';
}

}  // namespace

// Does not reserve the entry: until in_use is set, a second call returns the same index.
int file_alloc_entry() {
  for (int i = 0; i < file_count; ++i)
    if (!file_table[i].in_use) return i;
  err_raise(ERR_TOO_MANY_FILES);
}

void file_entry_fail(int index) {
  if (index < 0 || index >= file_count) err_raise(ERR_BAD_FILE_NUMBER);
  err_raise(ERR_FILE_NOT_OPEN);
}

int file_dos_open(const char* name, unsigned mode) {
  file_open_reason = 0;
  mode |= DOS_NO_INHERIT;
  // DOS before version 3 has no sharing or inheritance bits; the low three bits keep just the
  // access mode.
  if (dos_version().major < 3) mode &= 7;
  int h = static_cast<int>(dos_check(dos_open(name, mode)));
  if (h < 0) file_open_reason = reason_of(-h);
  return h < 0 ? -1 : h;
}

int file_dos_create(const char* name, unsigned mode) {
  // The platform truncates only once the sharing check passed, so a file
  // that another open holds is never emptied.
  file_open_reason = 0;
  mode |= DOS_NO_INHERIT;
  if (dos_version().major < 3) mode &= 7;
  int h = static_cast<int>(dos_check(dos_create(name, mode)));
  if (h < 0) file_open_reason = reason_of(-h);
  return h < 0 ? -1 : h;
}

int file_dos_close(int handle) { return dos_check(dos_close(handle)) < 0 ? -1 : 0; }

// The 64-bit result keeps positions of 2 GiB and more distinct from the negative error codes.
int64_t file_dos_seek(int handle, int64_t offset, int origin) {
  int64_t r = dos_check(dos_seek(handle, offset, origin));
  return r < 0 ? -1 : r;
}

int64_t file_dos_tell(int handle) { return file_dos_seek(handle, 0, DOS_SEEK_CUR); }

int file_open(const char* name, uint16_t flags) {
  // Cached data must reach the files at exit and when memory runs short.
  if (!exit_registered) {
    plat_on_exit(file_at_exit);
    exit_registered = true;
  }
  cache_init();
  // Found before the DOS open, so a full table raises with no handle left open. FILE_QUIET does
  // not suppress this error.
  int index = file_alloc_entry();
  unsigned mode = (flags & FILE_EXCLUSIVE) ? DOS_SHARE_DENY_ALL : DOS_SHARE_DENY_NONE;
  mode |= (flags & FILE_READ_ONLY)    ? DOS_ACCESS_READ
          : (flags & FILE_WRITE_ONLY) ? DOS_ACCESS_WRITE
                                      : DOS_ACCESS_RW;
  // Callers close the handle and set file_open_reason first, because this may leave file_open by
  // raising.
  auto fail = [&]() -> int {
    if (flags & FILE_QUIET) return -1;
    err_raise(ERR_FILE_OPEN);
  };
  int h = (flags & FILE_CREATE) ? file_dos_create(name, mode) : file_dos_open(name, mode);
  if (h < 0) return fail();
  if (!(flags & FILE_READ_ONLY)) {
    int attr = static_cast<int>(dos_check(dos_get_attr(name)));
    // A read-only file is refused for an open that may write, even though DOS gave a handle. If
    // the attributes cannot be read, the open goes on.
    if (attr >= 0 && (attr & DOS_ATTR_READ_ONLY)) {
      dos_close(h);
      file_open_reason = FILE_REASON_DENIED;
      return fail();
    }
  }
  int64_t size = dos_check(dos_file_size(h));
  if (size < 0 || size > 0xFFFFFFFFLL) {  // sizes are 32-bit
    dos_close(h);
    file_open_reason = FILE_REASON_OTHER;
    return fail();
  }
  MemHandle block = 0;
  // Without a name block the file still opens, but file_find_open cannot match it and file_name
  // gives an empty text.
  if (mem_stat(0) > 0) {
    block = mem_alloc(FILE_NAME_SIZE, 10);
    if (block == 0) {
      dos_close(h);
      err_raise(ERR_NO_MEMORY_FOR_NAME);
    }
    copy_name(reinterpret_cast<char*>(mem_deref(block)), name);
  }
  FileEntry& e = file_table[index];
  e = FileEntry{};
  page_cache_forget(index);  // nothing of a file this entry held before
  e.size = e.held = static_cast<uint32_t>(size);
  e.flags = flags;
  e.sys_file = h;
  e.name_block = block;
  e.in_use = 1;
  e.cache_mode = CACHE_NORMAL;
  // The cleared entry holds 0 here, which would be a valid extent index.
  e.current_extent = -1;
  return index;
}

void file_close(int index) {
  FileEntry& e = file_entry(index);
  // Cached data goes to the file before the entry is given up; a failed
  // write-back raises and leaves the file open with its data.
  if (e.extent_list) cache_release(index);
  if (e.name_block) mem_free(e.name_block);
  page_cache_forget(index);
  // Saved because clearing the entry wipes it. A failing DOS close is not raised; it shows just in
  // dos_last_error.
  int h = e.sys_file;
  e = FileEntry{};
  e.current_extent = -1;
  file_dos_close(h);
}

void file_close_all() {
  FirstError first;
  for (int i = 0; i < file_count; ++i)
    if (file_table[i].in_use) first.step([i] { file_close(i); });
  first.raise();
}

// Fewer bytes than asked for is no error: the caller gets the short count, 0 at the end of the
// file.
int64_t file_dos_read_far(int handle, void* buf, uint32_t count) {
  int64_t n = dos_check(dos_read(handle, buf, count));
  if (n < 0) err_raise(ERR_FILE_READ);
  return n;
}

int64_t file_dos_write_far(int handle, const void* buf, uint32_t count) {
  int64_t n = dos_check(dos_write(handle, buf, count));
  if (n < 0) err_raise(ERR_FILE_WRITE);
  if (n < count) err_raise(ERR_DISK_FULL);
  return n;
}

uint32_t file_dos_read_at(int index, uint32_t position, void* buf, uint32_t count) {
  const FileEntry& e = file_entry(index);
  // Pages serve exclusively opened files alone; for a shared file they could be stale once another
  // program writes to it.
  int64_t n = (e.flags & FILE_EXCLUSIVE) ? page_cache_read(index, e.sys_file, position, buf, count)
                                         : dos_read_at(e.sys_file, position, buf, count);
  n = dos_check(n);
  if (n < 0) err_raise(ERR_FILE_READ);
  return static_cast<uint32_t>(n);
}

void file_dos_write_at(int index, uint32_t position, const void* buf, uint32_t count) {
  const FileEntry& e = file_entry(index);
  int64_t n = dos_check(dos_write_at(e.sys_file, position, buf, count));
  if (n < 0) err_raise(ERR_FILE_WRITE);
  // What reached the file reaches the pages, a short write included.
  page_cache_wrote(index, position, buf, static_cast<uint32_t>(n));
  if (n < count) err_raise(ERR_DISK_FULL);
}

uint32_t file_read_direct(int index, void* buf, uint32_t count) {
  return static_cast<uint32_t>(file_dos_read_far(file_entry(index).sys_file, buf, count));
}

uint32_t file_write_direct(int index, const void* buf, uint32_t count) {
  // Written at the DOS pointer, around the pages: they go.
  page_cache_forget(index);
  return static_cast<uint32_t>(file_dos_write_far(file_entry(index).sys_file, buf, count));
}

uint32_t file_seek_direct(int index, int64_t offset, int origin) {
  int64_t r = dos_check(dos_seek(file_entry(index).sys_file, offset, origin));
  if (r < 0) err_raise(ERR_FILE_SEEK);
  return static_cast<uint32_t>(r);
}

// The logical size kept in the entry, without asking DOS; file_length fetches the real length.
uint32_t file_size(int index) { return file_entry(index).size; }

void file_set_size(int index, uint32_t size) {
  FileEntry& e = file_entry(index);
  file_seek_direct(index, size, DOS_SEEK_SET);
  // A DOS write of zero bytes sets the file's length to the pointer, hence the seek before it:
  // size 500 on an 800-byte file leaves 500 bytes. The entry changes after both calls have
  // succeeded.
  file_write_direct(index, nullptr, 0);
  e.size = e.held = size;
}

uint32_t file_length(int index) {
  FileEntry& e = file_entry(index);
  // Changed cached bytes go first, or the DOS length would cut them off.
  if (e.extent_list) cache_flush(index);
  uint32_t len = file_seek_direct(index, 0, DOS_SEEK_END);
  // The cached position moves to the end too, so callers must seek before going on elsewhere. With
  // position 512 and 2000 bytes in the file, the position becomes 2000 and the current extent is
  // dropped.
  if (len != e.position) e.current_extent = -1;
  e.size = e.held = len;
  e.position = len;
  return len;
}

// Commits what DOS already has; changed bytes still in the extents are not flushed here.
void file_commit(int index) {
  if (dos_check(dos_commit(file_entry(index).sys_file)) < 0) err_raise(ERR_FILE_COMMIT);
}

const char* file_newline_text() { return "\r\n"; }
const char* file_eof_text() { return "\x1A"; }

void file_entry_name(const FileEntry& entry, char* out) {
  if (entry.in_use && entry.name_block)
    copy_name(out, reinterpret_cast<const char*>(mem_deref(entry.name_block)));
  else out[0] = '\0';
}

void file_name(int index, char* out) { file_entry_name(file_entry(index), out); }

void file_set_name(int index, const char* name) {
  FileEntry& e = file_entry(index);
  if (e.name_block) copy_name(reinterpret_cast<char*>(mem_deref(e.name_block)), name);
}

// clang-format off
int file_dos_delete(const char* name) { return static_cast<int>(-std::min<int64_t>(0, dos_check(dos_delete(name)))); }
// clang-format on

int file_dos_rename(const char* from, const char* to) {
  // Turns a negative result into the positive code and anything else into 0: -5 gives 5.
  return static_cast<int>(-std::min<int64_t>(0, dos_check(dos_rename(from, to))));
}

void file_wait_tick() { bios_wait_tick(); }

namespace {
// The DOS range of a lock: bit 30 set; length 0 runs to the end of the lock
// space. False when the range would leave the lock space (files of 1 GiB
// and more cannot be locked: refuse rather than wrap).
bool lock_range(uint32_t offset, uint32_t length, uint32_t* start, uint32_t* len) {
  if (offset >= FILE_LOCK_SPACE) return false;
  if (length == 0) length = FILE_LOCK_SPACE - offset;
  // Compared by subtraction, since offset + length could wrap in 32 bits. Offset 100 with length 0
  // gives start 0x40000064 and length 0x3FFFFF9B.
  if (length > FILE_LOCK_SPACE - offset) return false;
  *start = FILE_LOCK_BASE + offset;
  *len = length;
  return true;
}
}  // namespace

int file_lock_region(int index, uint32_t offset, uint32_t length) {
  int h = file_entry(index).sys_file;
  uint32_t start, len;
  // A range that cannot be locked returns 1 like a lock held elsewhere, but leaves dos_last_error
  // alone.
  if (!lock_range(offset, length, &start, &len)) return 1;
  return dos_check(dos_lock(h, start, len)) < 0 ? 1 : 0;
}

// DOS releases a region only for the exact range locked, so pass the same offset and length as to
// file_lock_region, a length of 0 included.
int file_unlock_region(int index, uint32_t offset, uint32_t length) {
  int h = file_entry(index).sys_file;
  uint32_t start, len;
  if (!lock_range(offset, length, &start, &len)) return 1;
  return dos_check(dos_unlock(h, start, len)) < 0 ? 1 : 0;
}

void file_temp_register(const char* name, bool only_if_empty) {
  for (TempFile& t : temp_files) {
    if (t.used) continue;
    // Kept in full: the current directory may change before the end.
    DosPath full;
    copy_name(t.name, dos_map_name(name, DOS_NAME_EXISTING, &full) == 0 ? full.dos.c_str() : name);
    t.used = true;
    t.only_if_empty = only_if_empty;
    return;
  }
}

void file_temp_unregister(const char* name) {
  DosPath full;
  // Mapped as in file_temp_register, so that a relative name can match the full one stored there.
  const char* key = dos_map_name(name, DOS_NAME_EXISTING, &full) == 0 ? full.dos.c_str() : name;
  // Runs through all slots, because a name registered twice occupies two.
  for (TempFile& t : temp_files)
    if (t.used && same_name(t.name, key)) t.used = false;
}

namespace {
void remove_temp_files() {
  for (TempFile& t : temp_files) {
    if (!t.used) continue;
    // Cleared first, so a second run skips this slot whatever happens to the file.
    t.used = false;
    if (t.only_if_empty) {
      int h = dos_open(t.name, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
      if (h < 0) continue;
      int64_t size = dos_file_size(h);
      dos_close(h);
      // A failed size query is negative and so also keeps the file; in doubt nothing is deleted.
      if (size != 0) continue;
    }
    dos_delete(t.name);
  }
}
}  // namespace

void file_at_exit() {
  char name[FILE_NAME_SIZE];
  for (int i = 0; i < file_count; ++i) {
    FileEntry& e = file_table[i];
    if (!e.in_use) continue;
    // Unlike file_close, a failed write-back does not keep the file open: the error is reported,
    // and the entry is still cleared and its handle closed.
    try {
      if (e.extent_list) cache_release(i);
    } catch (const ErrorRaised& err) {
      // The extents stay dirty; report and go on with the other files.
      file_entry_name(e, name);
      file_exit_report(name, err.number);
    }
    try {
      if (e.name_block) mem_free(e.name_block);
    } catch (const ErrorRaised&) {
    }
    int h = e.sys_file;
    e = FileEntry{};
    e.current_extent = -1;
    dos_close(h);
  }
  // Comes last, as a temporary file may itself have been open in the table.
  remove_temp_files();
}

void file_table_init(int files) {
  // 0 or less gives 16 entries, and 60 is limited to 48.
  if (files < 1) files = FILE_COUNT_DEFAULT;
  file_count = files > FILE_TABLE_SIZE ? FILE_TABLE_SIZE : files;
  // file_open tests the same flag, so the exit function is registered once, whichever runs first.
  if (!exit_registered) {
    plat_on_exit(file_at_exit);
    exit_registered = true;
  }
}

void file_table_reset() {
  // Covers the whole table rather than file_count, which may have been larger when the pages were
  // filled.
  for (int i = 0; i < FILE_TABLE_SIZE; ++i) page_cache_forget(i);
  file_table.fill(FileEntry{});
  for (FileEntry& e : file_table) e.current_extent = -1;
  file_count = FILE_COUNT_DEFAULT;
  file_open_reason = 0;
  dos_last_error = 0;
  for (TempFile& t : temp_files) t.used = false;
  exit_registered = false;  // the platform's reset forgot the exit functions
}
