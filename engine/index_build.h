// The builds of INDEX ON and REINDEX: every record's key goes through the
// record sorter, which sorts the keys in memory while they fit the memory
// setting (MAXMEM) and a larger table's through runs on scratch files beside
// the index and a merge; the tree is written as the keys come out in order,
// the same file either way.
#pragma once
#include <cstdint>

#include "engine/new_file.h"
#include "engine/record_sort.h"
#include "storage/workarea.h"

struct IndexKeys {
  NewFile names;  // the scratch files' names, taken only for a table that does not fit
  RecordSorter sorter;
  uint32_t key_length = 0;
  bool unique = false;
};

// Every record's key of the area into keys, sorted; evaluating the keys is
// all that can fail here, and nothing of the index is written.
void index_keys_collect(IndexKeys& keys, WorkArea& a, int slot);
// The tree of the slot's freshly created, empty file from those keys (UNIQUE:
// the first record of equal keys).
void index_keys_write(IndexKeys& keys, int slot);
