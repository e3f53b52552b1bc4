// Record and file locking for shared tables: the lock state of each work
// area and the DOS region locks behind it, the index-file and memo-file
// locks, releasing locks (explicit, automatic, on error) and the check that
// a record may be written.
#pragma once
#include <cstdint>

#include "storage/workarea.h"

enum LockKind : int {
  LOCK_KIND_FILE = 1,
  LOCK_KIND_RECORD = 2,
  LOCK_KIND_RECORD_AUTO = 3,
  LOCK_KIND_APPEND_AUTO = 4,
  LOCK_KIND_FILE_AUTO = 5,
};
enum LockClass : int { LOCK_CLASS_AUTOMATIC = 1, LOCK_CLASS_EXPLICIT = 2, LOCK_CLASS_ALL = 3 };

inline constexpr int LOCK_RETRIES = 20;

extern int index_locked;       // index slot whose file lock is held, -1 none
extern WorkArea* memo_locked;  // area whose memo file lock is held

int lock_acquire(WorkArea& a, int kind);
void lock_release(WorkArea& a, int lock_class);
void lock_release_automatic();
int lock_record_held(const WorkArea& a);
void lock_require_exclusive(int n);
void index_lock(int slot);
// Writes the header back and unlocks; the file is unlocked even when the
// write-back fails, and the failure is raised.
void index_unlock();
// The same without raising (while an error unwinds): a failed write-back is
// dropped.
void index_release() noexcept;
void memo_lock(WorkArea& a);
void memo_unlock();
