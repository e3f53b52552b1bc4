// UNLOCK, LOGOUT and FLUSH.
#include "engine/lock_commands.h"

#include "interp/code.h"
#include "services/block_cache.h"
#include "services/file_table.h"
#include "storage/index_file.h"
#include "storage/locking.h"
#include "storage/table.h"

// Gives back explicit locks only; the automatic class is released by the command that took it, as
// cmd_update does.
void cmd_unlock() {
  if (*code_ptr == KW_ALL) {
    ++code_ptr;
    for (WorkArea& a : work_areas)
      if (a.flags & AREA_OPEN) lock_release(a, LOCK_CLASS_EXPLICIT);
    return;
  }
  if (area_current_ptr->flags & AREA_OPEN) lock_release(*area_current_ptr, LOCK_CLASS_EXPLICIT);
}

void cmd_logout() {}

void cmd_flush() {
  // Area 0 is the scratch area for tables being written, so it is left out.
  for (int n = 1; n < MAX_WORK_AREAS; ++n) {
    WorkArea& a = work_areas[size_t(n)];
    if (!(a.flags & AREA_OPEN)) continue;
    // The header is updated first so that the flush and commit below carry it to disk with the
    // records.
    table_update_header(n);
    cache_flush(a.table_file);
    file_commit(a.table_file);
    if (a.memo_file >= 0) {
      cache_flush(a.memo_file);
      file_commit(a.memo_file);
    }
  }
  for (int slot = 0; slot < MAX_INDEX_SLOTS; ++slot) {
    if (!index_in_use(slot)) continue;
    index_lock(slot);
    index_write_header(slot);
    cache_release(index_file(slot));
    file_commit(index_file(slot));
    index_unlock();
  }
}
