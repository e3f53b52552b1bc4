// Sorting records by a key of bytes, for SORT: each entry is the key, a
// sequence number that keeps entries with equal keys in the order they
// came, and the record. Entries stay in memory up to `sort_memory` bytes;
// beyond that each full load is sorted into a run of a scratch file, and
// the runs are merged, as many at a time as the memory holds buffers for,
// through a second scratch file until one merge gives the records in order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/new_file.h"

inline constexpr size_t SORT_MEMORY_DEFAULT = size_t(16) << 20;
inline constexpr uint32_t SORT_SEQUENCE_BYTES = 4;
// Bytes of entries held in memory before a run is written (MAXMEM in
// config.vn, in kilobytes).
extern size_t sort_memory;

struct SortSlot {
  uint64_t prefix;  // the entry's first 8 bytes, most significant first
  uint32_t offset;  // of the entry in the arena
};

struct SortRun {
  uint64_t offset;  // in the scratch file
  uint32_t count;   // entries
};

// One run being merged: its buffered entries and what is still on disk.
struct SortReader {
  uint64_t next;  // file offset of the first entry not yet buffered
  uint32_t left;  // entries not yet buffered
  std::vector<uint8_t> buffer;
  uint32_t at = 0, held = 0;  // bytes taken and bytes buffered
};

struct RecordSorter {
  NewFile* names = nullptr;  // gives the scratch files their names
  uint32_t key_length = 0, record_length = 0, entry_length = 0;
  size_t memory = 0;
  std::unique_ptr<uint8_t[]> arena;  // the entries in memory
  size_t capacity = 0, used = 0, expected = 0;
  std::vector<SortSlot> slots;
  uint32_t sequence = 0;
  int files[2] = {-1, -1};  // scratch file indexes; the runs are in files[from]
  int from = 0;
  std::vector<SortRun> runs;
  size_t taken = 0;  // in memory: slots handed out
  std::vector<SortReader> readers;
  std::vector<int> heap;  // readers by their first entry, smallest on top
  int pending = -1;       // the reader whose entry was handed out last
  RecordSorter() = default;
  RecordSorter(const RecordSorter&) = delete;
  RecordSorter& operator=(const RecordSorter&) = delete;
  // Closes the scratch files; `names` removes them.
  ~RecordSorter();
};

// `expected`: about how many records will come (room is made for them at
// once, as far as the memory setting allows).
void sorter_begin(RecordSorter& s, NewFile& names, uint32_t key_length, uint32_t record_length,
                  size_t expected);
// Room for one more entry: the key (key_length bytes) to fill, and behind
// its sequence number the record (sorter_record). Valid until the next call.
uint8_t* sorter_add(RecordSorter& s);
inline uint8_t* sorter_record(const RecordSorter& s, uint8_t* entry) {
  return entry + s.key_length + SORT_SEQUENCE_BYTES;
}
// Every entry is in; the records come out in order from sorter_next.
void sorter_finish(RecordSorter& s);
// The next record in key order, nullptr after the last. Valid until the
// next call.
const uint8_t* sorter_next(RecordSorter& s);
