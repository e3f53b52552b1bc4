// New output files: the reserved base name beside the target, the work and
// scratch names on it, and putting the finished work files in place.
#include "engine/new_file.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "base/error_raise.h"
#include "storage/table.h"
#include "platform/dos.h"
#include "services/block_cache.h"
#include "services/file_names.h"

namespace {

constexpr int RESERVE_TRIES = 20;

// The directory part of a full name, its last backslash included.
void directory_of(const char* name, char* out) {
  const char* slash = std::strrchr(name, '\\');
  size_t n = slash ? size_t(slash - name + 1) : 0;
  std::memcpy(out, name, n);
  out[n] = 0;
}

const char* extension_of(const char* name) {
  const char* slash = std::strrchr(name, '\\');
  const char* dot = std::strrchr(name, '.');
  return dot && (!slash || dot > slash) ? dot + 1 : "";
}

// out := the texts one after another; false (out empty) when too long.
bool join(char* out, std::initializer_list<const char*> parts) {
  size_t n = 0;
  for (const char* p : parts) {
    size_t k = std::strlen(p);
    if (n + k >= FILE_NAME_SIZE) {
      out[0] = 0;
      return false;
    }
    std::memcpy(out + n, p, k);
    n += k;
  }
  out[n] = 0;
  return true;
}

bool with_extension(char* out, const char* base, const char* ext) { return join(out, {base, ".", ext}); }

bool name_taken(const char* name) { return file_exists(name) || file_find_open(name); }

void remove_quietly(const char* name) {
  if (!name[0]) return;
  // A failed command may have left its work file open, with cached
  // changes that could not be written: they are thrown away with it.
  if (int open = file_find_open(name)) {
    cache_discard(open - 1);
    file_close(open - 1);
  }
  file_temp_unregister(name);
  if (file_exists(name)) file_dos_delete(name);
}

// One reservation: an empty file under a base name no other user of this
// scheme can take, and work names on it that are all free.
bool try_reserve(NewFile& f, const char* dir, bool memo) {
  char base[16];
  int handle = dos_create_unique(dir, base, sizeof base);
  if (handle < 0) err_raise(ERR_TEMP_FILE);
  dos_close(handle);
  if (!join(f.reserve, {dir, base})) err_raise(ERR_TEMP_FILE);
  file_temp_register(f.reserve, false);
  bool ok = with_extension(f.work, f.reserve, extension_of(f.target)) && !name_taken(f.work);
  f.work_memo[0] = f.target_memo[0] = 0;
  if (ok && memo)
    ok = table_memo_name(f.work_memo, f.work) && table_memo_name(f.target_memo, f.target) &&
         !name_taken(f.work_memo);
  if (ok) return true;
  remove_quietly(f.reserve);
  f.reserve[0] = 0;
  return false;
}

// Moves `from` to `to`; 0 when done or when there was nothing to move.
int move_aside(const char* from, const char* to) {
  if (!from[0] || !file_exists(from)) return 0;
  return file_dos_rename(from, to);
}

}  // namespace

NewFile::~NewFile() {
  try {
    ErrorGuard guard;
    if (!placed) {
      remove_quietly(work);
      remove_quietly(work_memo);
    }
    if (reserve[0]) {
      for (int n = 0; n < scratch_used; ++n) {
        char name[FILE_NAME_SIZE];
        new_file_scratch(*this, n, name);
        remove_quietly(name);
      }
      remove_quietly(reserve);
    }
  } catch (...) {
  }
}

void new_file_begin(NewFile& f, const char* target, bool memo) {
  join(f.target, {target});
  char dir[FILE_NAME_SIZE];
  directory_of(target, dir);
  for (int i = 0; i < RESERVE_TRIES; ++i) {
    if (!try_reserve(f, dir, memo)) continue;
    file_temp_register(f.work, false);
    if (f.work_memo[0]) file_temp_register(f.work_memo, false);
    return;
  }
  err_raise(ERR_TEMP_FILE);
}

void new_file_scratch(NewFile& f, int n, char* out) {
  char ext[8];
  std::snprintf(ext, sizeof ext, "$%02d", n % NEW_FILE_SCRATCH_MAX);
  if (!with_extension(out, f.reserve, ext)) err_raise(ERR_TEMP_FILE);
  if (n >= f.scratch_used) f.scratch_used = n + 1;
}

void new_file_check_target(const NewFile& f) {
  for (const char* name : {f.target, f.target_memo}) {
    if (!name[0] || !file_exists(name)) continue;
    int attr = dos_get_attr(name);
    if (attr >= 0 && (attr & DOS_ATTR_READ_ONLY)) err_raise(ERR_FILE_NOT_FOUND);
  }
}

void new_file_place(NewFile& f, bool with_memo) {
  new_file_check_target(f);
  bool memo = with_memo && f.work_memo[0];
  char hold[FILE_NAME_SIZE], hold_memo[FILE_NAME_SIZE];
  if (!with_extension(hold, f.reserve, "$$A") || !with_extension(hold_memo, f.reserve, "$$B"))
    err_raise(ERR_FILE_NOT_FOUND);
  if (move_aside(f.target, hold) != 0) err_raise(ERR_FILE_NOT_FOUND);
  if (memo && move_aside(f.target_memo, hold_memo) != 0) {
    move_aside(hold, f.target);
    err_raise(ERR_FILE_NOT_FOUND);
  }
  bool failed = file_dos_rename(f.work, f.target) != 0;
  if (!failed && memo && file_dos_rename(f.work_memo, f.target_memo) != 0) {
    file_dos_rename(f.target, f.work);
    failed = true;
  }
  if (failed) {
    move_aside(hold, f.target);
    if (memo) move_aside(hold_memo, f.target_memo);
    err_raise(ERR_FILE_DENIED_OR_EXISTS);
  }
  f.placed = true;
  file_temp_unregister(f.work);
  if (f.work_memo[0]) file_temp_unregister(f.work_memo);
  if (!memo) remove_quietly(f.work_memo);
  // The old files are gone only now; one that will not go is left under
  // its hold name rather than in the way.
  remove_quietly(hold);
  remove_quietly(hold_memo);
}
