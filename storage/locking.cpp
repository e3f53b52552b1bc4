// Lock states of the work areas and the region locks behind them (all at
// FILE_LOCK_BASE + offset, so they never block reading the data), the index
// and memo locks and the releases.
#include "storage/locking.h"

#include "storage/guards.h"
#include "storage/table.h"
#include "base/error_raise.h"
#include "services/block_cache.h"
#include "services/file_table.h"

int index_locked = -1;
WorkArea* memo_locked = nullptr;

namespace {

bool whole_file_lock(int file) { return file_lock_region(file, 0, 0) == 0; }
void whole_file_unlock(int file) { file_unlock_region(file, 0, 0); }

uint32_t current_offset(const WorkArea& a) { return table_record_offset(a, a.current_record); }

bool lock_current_record(WorkArea& a) {
  uint32_t offset = current_offset(a);
  if (file_lock_region(a.table_file, offset, a.record_length) != 0) return false;
  a.locked_offset = int32_t(offset);
  return true;
}

bool file_level(uint8_t s) { return s == LOCK_FILE || s == LOCK_FILE_AUTO; }
bool record_level(uint8_t s) { return s == LOCK_RECORD || s == LOCK_RECORD_AUTO; }

bool on_locked_record(const WorkArea& a) {
  return record_level(a.lock_state) && uint32_t(a.locked_offset) == current_offset(a);
}

// The count another user may have grown, read once the whole file is ours.
void reread_count(WorkArea& a) {
  uint8_t s = a.lock_state;
  a.lock_state = LOCK_NONE;
  table_record_count(a);
  a.lock_state = s;
}

bool covers(uint8_t state, int lock_class) {
  bool automatic = state == LOCK_RECORD_AUTO || state == LOCK_APPEND_AUTO || state == LOCK_FILE_AUTO;
  bool explicit_lock = state == LOCK_FILE || state == LOCK_RECORD;
  return (automatic && (lock_class & LOCK_CLASS_AUTOMATIC)) ||
         (explicit_lock && (lock_class & LOCK_CLASS_EXPLICIT));
}

}  // namespace

int lock_acquire(WorkArea& a, int kind) {
  if (a.lock_state == LOCK_EXCLUSIVE) return 1;
  int n = area_number(a);
  switch (kind) {
    case LOCK_KIND_FILE:
      lock_release(a, LOCK_CLASS_AUTOMATIC);
      if (a.lock_state == LOCK_FILE) return 1;
      if (a.lock_state == LOCK_RECORD) lock_release(a, LOCK_CLASS_EXPLICIT);
      if (!whole_file_lock(a.table_file)) return 0;
      reread_count(a);
      a.lock_state = LOCK_FILE;
      break;
    case LOCK_KIND_RECORD:
      lock_release(a, LOCK_CLASS_AUTOMATIC);
      if (a.lock_state == LOCK_FILE) return 1;
      if (a.lock_state == LOCK_RECORD && on_locked_record(a)) return 1;
      lock_release(a, LOCK_CLASS_EXPLICIT);
      if (!lock_current_record(a)) return 0;
      a.lock_state = LOCK_RECORD;
      table_reread(a);
      break;
    case LOCK_KIND_RECORD_AUTO:
      if (file_level(a.lock_state)) return 1;
      if (record_level(a.lock_state)) {
        if (on_locked_record(a)) return 1;
        lock_release(a, LOCK_CLASS_ALL);
      }
      // The append lock goes first, with its header update, so that its
      // byte is never left locked behind a record lock.
      if (a.lock_state == LOCK_APPEND_AUTO) lock_release(a, LOCK_CLASS_ALL);
      if (!lock_current_record(a)) return 0;
      a.lock_state = LOCK_RECORD_AUTO;
      table_reread(a);
      break;
    case LOCK_KIND_APPEND_AUTO:
      if (a.lock_state == LOCK_APPEND_AUTO || file_level(a.lock_state)) return 1;
      lock_release(a, LOCK_CLASS_ALL);
      for (int attempt = 0;; ++attempt) {
        if (file_lock_region(a.table_file, 0, 1) == 0) break;
        if (attempt + 1 >= LOCK_RETRIES) return 0;
        file_wait_tick();
      }
      a.lock_state = LOCK_APPEND_AUTO;
      break;
    case LOCK_KIND_FILE_AUTO:
      if (file_level(a.lock_state)) return 1;
      lock_release(a, LOCK_CLASS_ALL);
      if (!whole_file_lock(a.table_file)) return 0;
      reread_count(a);
      a.lock_state = LOCK_FILE_AUTO;
      break;
    default: return 0;
  }
  if (n == area_current && storage_hooks.lock_changed) storage_hooks.lock_changed();
  return 1;
}

void lock_release(WorkArea& a, int lock_class) {
  uint8_t s = a.lock_state;
  if (s == LOCK_NONE || s == LOCK_EXCLUSIVE || !covers(s, lock_class)) return;
  // The write-back comes before the unlock; when it fails the region is
  // unlocked and the state cleared all the same, and the error goes on.
  bool failed = false;
  ErrorRaised error{0};
  try {
    ErrorGuard guard;  // reported below, once the region is unlocked
    if (record_level(s)) area_commit_record(a);
    else table_update_header(area_number(a));
  } catch (const ErrorRaised& e) {
    failed = true;
    error = e;
  }
  if (a.table_file >= 0) {
    if (file_level(s)) whole_file_unlock(a.table_file);
    else if (s == LOCK_APPEND_AUTO) file_unlock_region(a.table_file, 0, 1);
    else file_unlock_region(a.table_file, uint32_t(a.locked_offset), a.record_length);
  }
  a.lock_state = LOCK_NONE;
  if (area_number(a) == area_current && storage_hooks.lock_changed) storage_hooks.lock_changed();
  if (failed) err_raise(error.number);
}

void lock_release_automatic() {
  // Runs inside the error service: a write-back that fails here is dropped,
  // never thrown into the service again.
  index_release();
  memo_unlock();
  for (WorkArea& a : work_areas) {
    if (!(a.flags & AREA_OPEN)) continue;
    if (!run_dropping_errors([&a] { lock_release(a, LOCK_CLASS_AUTOMATIC); })) a.lock_state = LOCK_NONE;
  }
}

int lock_record_held(const WorkArea& a) {
  uint8_t s = a.lock_state;
  if (s == LOCK_EXCLUSIVE || s == LOCK_FILE || s == LOCK_FILE_AUTO || s == LOCK_APPEND_AUTO) return 1;
  return on_locked_record(a) ? 1 : 0;
}

void lock_require_exclusive(int n) {
  if (work_areas[size_t(n)].lock_state != LOCK_EXCLUSIVE) err_raise(ERR_EXCLUSIVE_REQUIRED);
}

void index_lock(int slot) {
  index_unlock();
  if (index_exclusive(slot)) return;
  int file = index_file(slot);
  cache_release(file);
  while (!whole_file_lock(file)) file_wait_tick();
  index_locked = slot;
  file_length(file);
  index_read_header(slot);
}

void index_unlock() {
  if (index_locked < 0) return;
  int slot = index_locked;
  index_locked = -1;
  int file = index_file(slot);
  // Unlocked whether or not the write-back succeeds; its error goes on.
  AtExit unlock{[file] { whole_file_unlock(file); }};
  index_write_header(slot);
  cache_release(file);
}

void index_release() noexcept {
  run_dropping_errors([] { index_unlock(); });
}

void memo_lock(WorkArea& a) {
  memo_unlock();
  if (a.lock_state == LOCK_EXCLUSIVE || a.memo_file < 0) return;
  while (!whole_file_lock(a.memo_file)) file_wait_tick();
  memo_locked = &a;
}

void memo_unlock() {
  if (!memo_locked) return;
  WorkArea* a = memo_locked;
  memo_locked = nullptr;
  if (a->memo_file >= 0) whole_file_unlock(a->memo_file);
}
