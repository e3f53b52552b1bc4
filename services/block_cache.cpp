// Block cache: per-file sorted extents in movable blocks, sequential growth,
// write-back on release, shrinking under memory pressure, direct mode.
//
// Any allocation may move blocks and may run cache_shrink, which writes back
// and drops extents of any file (this one included) and moves extent lists;
// so no extent address or index is kept across an allocation.
#include "services/block_cache.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "base/error_raise.h"
#include "base/guards.h"
#include "platform/dos.h"
#include "services/page_cache.h"

uint16_t cache_stamp_counter = 0;

namespace {

constexpr uint16_t SHRINK_FIXED = 0x2000;

CacheExtent* list_of(const FileEntry& e) {
  return e.extent_list ? reinterpret_cast<CacheExtent*>(mem_deref(e.extent_list)) : nullptr;
}

uint32_t end_of(const CacheExtent& x) { return x.offset + x.length; }
uint32_t round_up(uint32_t n) { return (n + CACHE_GRANULE - 1) & ~(CACHE_GRANULE - 1); }
uint32_t round_down(uint32_t n) { return n & ~(CACHE_GRANULE - 1); }
void stamp(CacheExtent& x) { x.stamp = ++cache_stamp_counter; }
bool cached(const FileEntry& e) { return e.cache_mode == CACHE_NORMAL || e.cache_mode == CACHE_MINIMUM; }

void check_mode(const FileEntry& e) {
  if (e.cache_mode > CACHE_MINIMUM) err_raise(ERR_ALIAS_NOT_FOUND);
}

// Growth figure of a neighbour: double it when it was used to its end.
uint32_t growth_of(const CacheExtent& x, uint32_t gap) {
  uint32_t g = x.transferred >= x.length ? std::min<uint32_t>(2u * x.length, CACHE_EXTENT_MAX)
                                         : round_up(x.transferred);
  return std::min(g, gap);
}

// Where a transfer reads or writes: a caller's buffer, or the data of a
// memory block looked up again for every piece (a new extent may move it).
struct TransferSide {
  uint8_t* bytes;
  MemHandle block;
  uint8_t* at(uint32_t done) const { return (block ? mem_deref(block) : bytes) + done; }
};

void ensure_list(FileEntry& e) {
  if (e.extent_list) return;
  MemHandle h = mem_alloc(CACHE_LIST_FIRST * sizeof(CacheExtent), MEM_CLASS_BUFFER);
  if (!h) err_raise(ERR_NO_MEMORY_FOR_BUFFER_LIST);
  e.extent_list = h;
  e.extent_capacity = CACHE_LIST_FIRST;
  e.extent_count = 0;
  e.current_extent = -1;
}

void grow_list(FileEntry& e) {
  uint16_t capacity = static_cast<uint16_t>(e.extent_capacity + CACHE_LIST_GROWTH);
  MemHandle h = mem_alloc(static_cast<uint16_t>(capacity * sizeof(CacheExtent)), MEM_CLASS_BUFFER);
  if (!h) err_raise(ERR_NO_MEMORY_FOR_BUFFER_LIST);
  // The allocation may have dropped extents: copy the count as it is now.
  std::memcpy(mem_deref(h), mem_deref(e.extent_list), e.extent_count * sizeof(CacheExtent));
  mem_free(e.extent_list);
  e.extent_list = h;
  e.extent_capacity = static_cast<int16_t>(capacity);
}

// Plans the start and length of a new extent for `wanted` bytes at P.
void plan_extent(const FileEntry& e, uint32_t wanted, uint32_t* start_out, uint32_t* length_out) {
  const CacheExtent* l = list_of(e);
  uint32_t p = e.position;
  int i = cache_find_extent(e, p);
  uint64_t need = uint64_t{wanted} + p % CACHE_GRANULE;
  uint32_t start = round_down(p);
  // One request may need more than the 16-bit length holds: the transfer
  // then takes another extent for the rest.
  uint32_t length = round_up(static_cast<uint32_t>(std::min<uint64_t>(need, CACHE_EXTENT_LIMIT)));
  if (e.cache_mode == CACHE_MINIMUM) length = std::max<uint32_t>(length, e.min_extent);
  bool has_prev = i > 0, has_next = i < e.extent_count;
  uint32_t prev_end = has_prev ? end_of(l[i - 1]) : 0;
  uint32_t next_off = has_next ? l[i].offset : CACHE_NO_NEXT;
  if (has_next) length = std::min(length, next_off - start);
  // Without a next extent nothing bounds the growth (files may pass the
  // 1 GiB that the stand-in offset 0x3FFFFFFF assumes).
  uint32_t gap = has_next ? next_off - prev_end : UINT32_MAX;
  if (has_prev && start == prev_end) {
    length = std::max(length, growth_of(l[i - 1], gap));
  } else if (has_next && start + need >= next_off) {
    uint32_t len = std::max(length, growth_of(l[i], gap));
    // The new extent ends where the next begins; it must still hold P.
    if (next_off - len <= start) {
      length = len;
      start = next_off - len;
    }
  } else if (e.extent_count >= CACHE_GAP_EXTENTS &&
             mem_stat(MEM_STAT_POOL_BYTES) - mem_stat(MEM_STAT_BYTES_IN_USE) > CACHE_GAP_SPARE) {
    uint32_t g = std::min<uint32_t>(gap, CACHE_EXTENT_MAX);
    length = std::max(length, g);
    if (has_next && start + g > next_off) start = next_off - g;
  }
  *start_out = start;
  *length_out = std::min(length, CACHE_EXTENT_LIMIT);
}

// What the extent list always is: granule-aligned extents of whole
// granules, sorted by offset, none overlapping the next, the current one
// inside the list.
[[maybe_unused]] bool extents_sound(const FileEntry& e) {
  const CacheExtent* l = list_of(e);
  if (e.current_extent >= e.extent_count) return false;
  for (int i = 0; i < e.extent_count; ++i) {
    if (l[i].offset % CACHE_GRANULE || l[i].length % CACHE_GRANULE || l[i].length == 0) return false;
    if (i > 0 && end_of(l[i - 1]) > l[i].offset) return false;
  }
  return true;
}

}  // namespace

int cache_find_extent(const FileEntry& e, uint32_t position) {
  const CacheExtent* l = list_of(e);
  int lo = 0, hi = e.extent_count;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (end_of(l[mid]) > position) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

void cache_fill_extent(const FileEntry& e, CacheExtent& x) {
  x.flags &= static_cast<uint8_t>(~EXTENT_DIRTY);
  uint8_t* data = mem_deref(x.block);
  uint32_t got = 0;
  if (x.offset < e.size) got = file_dos_read_at(int(&e - file_table.data()), x.offset, data, x.length);
  if (got < x.length) std::memset(data + got, 0, x.length - got);
}

void cache_write_extent(const FileEntry& e, CacheExtent& x) {
  if (!(x.flags & EXTENT_DIRTY)) return;
  if (x.offset > e.size) err_raise(ERR_INVALID_OPERATION);
  uint32_t n = std::min<uint32_t>(x.length, e.size - x.offset);
  if (n > 0)  // a zero-length DOS write would cut the file
    file_dos_write_at(int(&e - file_table.data()), x.offset, mem_deref(x.block), n);
  x.flags &= static_cast<uint8_t>(~EXTENT_DIRTY);
}

CacheExtent& cache_get_extent(int index, uint32_t wanted) {
  FileEntry& e = file_table[index];
  ensure_list(e);
  int i = cache_find_extent(e, e.position);
  CacheExtent* l = list_of(e);
  if (i < e.extent_count && l[i].offset <= e.position) {
    stamp(l[i]);
    e.current_extent = static_cast<int16_t>(i);
    return l[i];
  }
  uint32_t start, length;
  plan_extent(e, wanted, &start, &length);
  if (e.extent_count >= e.extent_capacity) grow_list(e);
  MemHandle block;
  for (;;) {
    block = mem_alloc(static_cast<uint16_t>(length), MEM_CLASS_EXTENT);
    if (block) break;
    if (length == CACHE_GRANULE) err_raise(ERR_NO_MEMORY_FOR_BUFFER);
    length = CACHE_GRANULE;
    start = round_down(e.position);
  }
  CacheExtent x{};
  x.offset = start;
  x.block = block;
  x.length = static_cast<uint16_t>(length);
  {
    OnFailure free_block{[block] { mem_free(block); }};
    cache_fill_extent(e, x);
  }
  // Allocations are over: take the insertion point afresh.
  i = cache_find_extent(e, start);
  l = list_of(e);
  std::memmove(l + i + 1, l + i, (e.extent_count - i) * sizeof(CacheExtent));
  stamp(x);
  l[i] = x;
  e.extent_count++;
  e.current_extent = static_cast<int16_t>(i);
  assert(extents_sound(e));
  return l[i];
}

void cache_drop_marked(int index, bool free_list) {
  FileEntry& e = file_table[index];
  CacheExtent* l = list_of(e);
  if (!l) return;
  int kept = 0, current = -1;
  for (int i = 0; i < e.extent_count; ++i) {
    if (l[i].flags & EXTENT_DROP) {
      mem_free(l[i].block);
      continue;
    }
    if (i == e.current_extent) current = kept;
    l[kept++] = l[i];
  }
  e.extent_count = static_cast<int16_t>(kept);
  e.current_extent = static_cast<int16_t>(current);
  assert(extents_sound(e));
  if (kept == 0 && free_list) {
    mem_free(e.extent_list);
    e.extent_list = 0;
    e.extent_capacity = 0;
  }
}

CacheExtent* cache_extents(int index, int* count) {
  FileEntry& e = file_entry(index);
  *count = e.extent_list ? e.extent_count : 0;
  return list_of(e);
}

void file_seek(int index, uint32_t position) {
  FileEntry& e = file_entry(index);
  if (e.cache_mode == CACHE_DIRECT) {
    file_seek_direct(index, position, DOS_SEEK_SET);
  } else if (position != e.position && e.current_extent >= 0) {
    const CacheExtent& x = list_of(e)[e.current_extent];
    if (position < x.offset || position >= end_of(x)) e.current_extent = -1;
  }
  e.position = position;
  if (position > e.size) e.size = position;
}

uint32_t file_tell(int index) { return file_entry(index).position; }

namespace {

// A short read of a file held alone, outside every extent, when no pool has
// room at its end for the extent it would take and it goes on from neither an
// extent nor the last such read (a record after a SEEK, a node of a large
// index): a copy from the page cache, which holds the file's bytes as they
// are, rather than dropping extents and compacting a pool for one record.
// In-order reading still takes extents and grows them as before.
bool read_around_extents(int index, FileEntry& e, const TransferSide& side, uint32_t count) {
  if (!(e.flags & FILE_EXCLUSIVE) || count > PAGE_SIZE || e.position == e.direct_end) return false;
  if (page_cache_kilobytes() == 0) return false;
  const CacheExtent* l = list_of(e);
  int i = l ? cache_find_extent(e, e.position) : 0;
  if (l && i < e.extent_count && l[i].offset < e.position + count) return false;
  // Reading on from where an extent ends: in order, the extent grows.
  if (l && i > 0 && end_of(l[i - 1]) == e.position) return false;
  uint32_t start, length;
  plan_extent(e, count, &start, &length);
  bool handle_free = mem_stat(MEM_STAT_ALLOCS) - mem_stat(MEM_STAT_FREES) != mem_stat(MEM_STAT_CAPACITY);
  // Room at the end of a pool: the extent is taken as before. Room only
  // between blocks would cost a compaction of the pool for each record.
  if (handle_free && mem_stat(11) >= int32_t(length)) return false;
  uint8_t* to = side.at(0);
  uint32_t got = e.position < e.size ? file_dos_read_at(index, e.position, to, count) : 0;
  if (got < count) std::memset(to + got, 0, count - got);
  e.position += count;
  e.direct_end = e.position;
  return true;
}

uint32_t transfer_direct(int index, FileEntry& e, const TransferSide& side, uint32_t count, bool writing) {
  // A DOS write of 0 bytes would cut the file at the DOS pointer (an empty
  // memo text in a shared memo file): nothing to move is a no-op, as cached.
  if (count == 0) return 0;
  uint32_t n =
      writing ? file_write_direct(index, side.at(0), count) : file_read_direct(index, side.at(0), count);
  e.position += n;
  if (e.position > e.size) e.size = e.position;
  if (e.position > e.held) e.held = e.position;
  return n;
}

uint32_t transfer(int index, const TransferSide& side, uint32_t count, bool writing) {
  FileEntry& e = file_entry(index);
  if (e.cache_mode == CACHE_DIRECT) return transfer_direct(index, e, side, count, writing);
  check_mode(e);
  if (!writing) {
    // Only bytes the file holds are read: a seek past the end (a memo block
    // number beyond the file) lengthens nothing that a later read finds.
    if (e.position >= e.held) return 0;
    count = std::min(count, e.held - e.position);
  }
  if (e.current_extent >= 0 && count > 0) {
    // The common case of a record or a node inside the current extent,
    // short of its end: what the loop below does for it, in one piece.
    CacheExtent& x = list_of(e)[e.current_extent];
    uint32_t off = e.position - x.offset;
    if (count < uint32_t(x.length) - off) {
      stamp(x);
      uint8_t* data = mem_deref(x.block) + off;
      if (writing) {
        std::memcpy(data, side.at(0), count);
        x.flags |= EXTENT_DIRTY;
      } else {
        std::memcpy(side.at(0), data, count);
      }
      x.transferred += count;
      e.position += count;
      if (writing && e.position > e.size) e.size = e.position;
      if (writing && e.position > e.held) e.held = e.position;
      return count;
    }
  }
  if (!writing && e.current_extent < 0 && read_around_extents(index, e, side, count)) return count;
  uint32_t done = 0;
  while (done < count) {
    uint32_t remaining = count - done;
    CacheExtent* x;
    if (e.current_extent >= 0) {
      x = &list_of(e)[e.current_extent];
      stamp(*x);
    } else {
      x = &cache_get_extent(index, remaining);
    }
    uint32_t off = e.position - x->offset;
    uint32_t room = x->length - off;
    uint32_t n = std::min(remaining, room);
    uint8_t* data = mem_deref(x->block) + off;
    if (writing) {
      std::memcpy(data, side.at(done), n);
      x->flags |= EXTENT_DIRTY;
    } else {
      std::memcpy(side.at(done), data, n);
    }
    if (remaining >= room) e.current_extent = -1;
    x->transferred += n;
    e.position += n;
    done += n;
    if (writing && e.position > e.size) e.size = e.position;
    if (writing && e.position > e.held) e.held = e.position;
  }
  return count;
}

}  // namespace

uint32_t file_read(int index, void* buf, uint32_t count) {
  return transfer(index, TransferSide{static_cast<uint8_t*>(buf), 0}, count, false);
}

uint32_t file_read_to_block(int index, MemHandle block, uint32_t count) {
  return transfer(index, TransferSide{nullptr, block}, count, false);
}

uint32_t file_read_at(int index, uint32_t position, void* buf, uint32_t count) {
  file_seek(index, position);
  return file_read(index, buf, count);
}

uint32_t file_write(int index, const void* buf, uint32_t count) {
  return transfer(index, TransferSide{static_cast<uint8_t*>(const_cast<void*>(buf)), 0}, count, true);
}

uint32_t file_write_from_block(int index, MemHandle block, uint32_t count) {
  return transfer(index, TransferSide{nullptr, block}, count, true);
}

uint32_t file_write_at(int index, uint32_t position, const void* buf, uint32_t count) {
  file_seek(index, position);
  return file_write(index, buf, count);
}

uint8_t* cache_map(int index, uint32_t position, uint32_t count) {
  FileEntry& e = file_entry(index);
  if (!cached(e)) err_raise(ERR_BUFFER_SPLIT);
  file_seek(index, position);
  CacheExtent* x;
  if (e.current_extent >= 0) {
    x = &list_of(e)[e.current_extent];
    stamp(*x);
  } else {
    x = &cache_get_extent(index, count);
  }
  if (uint64_t{position} + count > end_of(*x)) err_raise(ERR_BUFFER_SPLIT);
  x->transferred += count;
  return mem_deref(x->block) + (position - x->offset);
}

void cache_mark_dirty(int index) {
  FileEntry& e = file_entry(index);
  if (!cached(e) || e.current_extent < 0) err_raise(ERR_BUFFER_NO_EXTENT);
  list_of(e)[e.current_extent].flags |= EXTENT_DIRTY;
}

void cache_flush(int index) {
  FileEntry& e = file_entry(index);
  CacheExtent* l = list_of(e);
  // From the end back to the start: a header at the front (a record count,
  // an index root) reaches the file after what it points at, so a disk that
  // fills on the way leaves the old header over data that is there.
  for (int i = e.extent_count - 1; l && i >= 0; --i) cache_write_extent(e, l[i]);
}

void cache_release(int index) {
  FileEntry& e = file_entry(index);
  if (!e.extent_list) return;
  // Everything is written before anything is freed: a failed write leaves
  // the cache as it was.
  cache_flush(index);
  cache_discard(index);
}

void cache_discard(int index) {
  FileEntry& e = file_entry(index);
  if (!e.extent_list) return;
  CacheExtent* l = list_of(e);
  for (int i = 0; i < e.extent_count; ++i) l[i].flags |= EXTENT_DROP;
  cache_drop_marked(index, true);
  if (e.extent_list) {  // only when extents had length 0, which never happens
    mem_free(e.extent_list);
    e.extent_list = 0;
  }
  e.extent_count = 0;
  e.extent_capacity = 0;
  e.current_extent = -1;
}

void cache_release_all() {
  for (int i = 0; i < file_count; ++i)
    if (file_table[i].in_use && file_table[i].extent_list) cache_release(i);
}

void cache_set_mode(int index, int mode, int percent) {
  FileEntry& e = file_entry(index);
  if (mode == CACHE_DIRECT) {
    cache_release(index);
    e.cache_mode = CACHE_DIRECT;
    // Direct transfers go at the DOS file pointer: bring it to the position.
    file_seek_direct(index, e.position, DOS_SEEK_SET);
    return;
  }
  if (mode == CACHE_MINIMUM) {
    uint32_t minimum = round_down(static_cast<uint32_t>(percent) * 64512u / 100u);
    e.min_extent = static_cast<uint16_t>(std::min(minimum, CACHE_EXTENT_LIMIT));
  }
  e.cache_mode = static_cast<uint8_t>(mode);
}

void cache_shrink(uint16_t request, uint16_t flags) {
  uint32_t in_use = static_cast<uint32_t>(mem_stat(MEM_STAT_BYTES_IN_USE));
  uint32_t passes = in_use / std::max<uint32_t>(request, CACHE_SHRINK_STEP) + 1;
  for (uint32_t k = passes; k >= 1; --k) {
    int32_t room = mem_stat((flags & SHRINK_FIXED) ? 14 : 12);
    bool handle_free = mem_stat(MEM_STAT_ALLOCS) - mem_stat(MEM_STAT_FREES) != mem_stat(MEM_STAT_CAPACITY);
    if (room >= request && handle_free) return;
    uint16_t step = static_cast<uint16_t>(cache_stamp_counter / k);
    if (step == 0) continue;
    for (int f = 0; f < file_count; ++f) {
      FileEntry& e = file_table[f];
      if (!e.in_use || !e.extent_list) continue;
      CacheExtent* l = list_of(e);
      for (int i = 0; i < e.extent_count; ++i) {
        CacheExtent& x = l[i];
        if (i > 0 && x.offset < end_of(l[i - 1])) err_raise(ERR_INVALID_OPERATION);
        bool old = x.stamp <= step || x.stamp > cache_stamp_counter;
        if (old || (e.cache_mode == CACHE_MINIMUM && i != e.current_extent)) {
          cache_write_extent(e, x);
          x.flags |= EXTENT_DROP;
        } else {
          x.stamp = static_cast<uint16_t>(x.stamp - step);
        }
      }
      cache_drop_marked(f, false);
    }
    cache_stamp_counter = static_cast<uint16_t>(cache_stamp_counter - step);
  }
}

void cache_init() {
  mem_cache_shrink_hook = cache_shrink;
  mem_cache_release_all_hook = cache_release_all;
}
