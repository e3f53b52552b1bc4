// Scope guards of the work areas and locks: the current area, the index
// lock and the memo lock, each given back on every way out of a scope. With
// them come the guards of every floor (base/guards.h).
#pragma once
#include <exception>

#include "base/guards.h"
#include "storage/locking.h"
#include "storage/workarea.h"

// Makes another area current and puts the old one back on every exit.
struct CurrentArea {
  explicit CurrentArea(int n) { area_select(n); }
  ~CurrentArea() {
    area_current = saved;
    area_current_ptr = saved_ptr;
  }
  CurrentArea(const CurrentArea&) = delete;
  CurrentArea& operator=(const CurrentArea&) = delete;
  int saved = area_current;
  WorkArea* saved_ptr = area_current_ptr;
};

// Holds the index lock of a slot for the scope; a lock already held on the
// same slot is left alone (taking it again would release it). Leaving the
// scope commits: the header is written back and the file unlocked, and a
// failed write-back is raised. While an error unwinds the lock is only
// released: the write-back is tried, and its failure dropped.
struct IndexLock {
  explicit IndexLock(int slot) : taken(index_locked != slot) {
    if (taken) index_lock(slot);
  }
  ~IndexLock() noexcept(false) {
    if (!taken) return;
    if (std::uncaught_exceptions() > unwinding) index_release();
    else index_unlock();
  }
  IndexLock(const IndexLock&) = delete;
  IndexLock& operator=(const IndexLock&) = delete;
  bool taken;
  int unwinding = std::uncaught_exceptions();
};

// Holds the area's memo-file lock for the scope.
struct MemoLock {
  explicit MemoLock(WorkArea& a) { memo_lock(a); }
  ~MemoLock() { memo_unlock(); }
  MemoLock(const MemoLock&) = delete;
  MemoLock& operator=(const MemoLock&) = delete;
};
