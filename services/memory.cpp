// Memory manager: pools, handle table, allocation, compaction, evacuation,
// DOS and expanded memory, statistics and the moving test mode.
#include "services/memory.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "base/error_raise.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "services/blocks.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MEM_ASAN 1
#endif

MemPool mem_pools[MEM_POOLS];
int mem_last_pool = -1;
uint32_t mem_stats[MEM_STAT_COUNTERS];
uint16_t mem_next_free = 1;
EmsState mem_ems;
bool mem_move_test = false;

void (*mem_refresh_hook)() = nullptr;
void (*mem_cache_shrink_hook)(uint16_t, uint16_t) = nullptr;
void (*mem_cache_release_all_hook)() = nullptr;

std::array<uint8_t*, MEM_MAX_HANDLES + 1> mem_table;

namespace {

// The counter doubles as the table's real limit: handles 1..capacity are usable, and it stays 0
// until grow_table has run.
inline uint16_t capacity() { return uint16_t(mem_stats[MEM_STAT_CAPACITY]); }

inline MemBlockHeader* header_at(const MemPool& p, uint32_t offset) {
  return reinterpret_cast<MemBlockHeader*>(p.base + offset * MEM_HOST_SCALE);
}
inline uint8_t* data_at(const MemPool& p, uint32_t offset) {
  return p.base + offset * MEM_HOST_SCALE + MEM_HOST_HEADER;
}
inline bool header_sound(const MemBlockHeader* h) { return uint16_t(~h->check) == h->size; }
// Host bytes a block occupies: its header place and its data.
inline size_t host_bytes(const MemBlockHeader* h) {
  // The part of a block that has to be copied, not its spacing in the host buffer. A 14-byte block
  // holds 16 + 4 = 20 host bytes, although the next block starts 56 host bytes further on.
  return MEM_HOST_HEADER + size_t(h->size - MEM_HEADER_SIZE);
}

void refresh_pointers() {
  if (mem_refresh_hook) mem_refresh_hook();
}

uint8_t* new_host_buffer(uint16_t size) { return new uint8_t[size_t(size) * MEM_HOST_SCALE](); }

// Calls fn(header) for every placed block of pool p, lowest first; checks
// the header and the pool index as compaction requires.
template <typename Fn> void walk_blocks(int pool, Fn fn) {
  MemPool& p = mem_pools[pool];
  if (p.last == MEM_NO_BLOCK) return;
  uint32_t last = p.last;
  for (uint32_t off = 0; off <= last;) {
    MemBlockHeader* h = header_at(p, off);
    // A size below the smallest block would stall the walk.
    if (!header_sound(h) || h->size < MEM_HEADER_SIZE + 4) err_raise(ERR_MEM_BAD_MARK);
    if (h->pool != pool) err_raise(ERR_MEM_WRONG_POOL);
    // Read before fn runs, because compaction may copy the block down over its own header.
    uint16_t size = h->size;
    if (off + size > p.size) err_raise(ERR_MEM_OUTSIDE_POOL);
    fn(h, off);
    off += size;
  }
}

bool table_entry_matches(const MemPool& p, const MemBlockHeader* h, uint32_t off) {
  // The range test comes first so that a damaged handle never indexes outside the table.
  return h->handle >= 1 && h->handle <= capacity() && mem_table[h->handle] == data_at(p, off);
}

size_t host_size(const MemPool& p) { return size_t(p.size) * MEM_HOST_SCALE; }

void poison(uint8_t* place, size_t bytes) {
#ifdef MEM_ASAN
  ASAN_POISON_MEMORY_REGION(place, bytes);
#else
  std::memset(place, MEM_POISON, bytes);
#endif
}

void unpoison([[maybe_unused]] uint8_t* place, [[maybe_unused]] size_t bytes) {
#ifdef MEM_ASAN
  ASAN_UNPOISON_MEMORY_REGION(place, bytes);
#endif
}

// Frees a pool's host places (unpoisoned first).
void free_host_places(MemPool& p) {
  // The byte count comes from p.size, so this must run before the record is reset.
  for (uint8_t** place : {&p.base, &p.spare[0], &p.spare[1]}) {
    if (*place) unpoison(*place, host_size(p));
    delete[] * place;
    *place = nullptr;
  }
}

// Moves pool p's blocks to its next host place and poisons the one left.
void move_pool_for_test(int pool) {
  MemPool& p = mem_pools[pool];
  if (p.size == 0 || p.fixed > 0 || p.last == MEM_NO_BLOCK) return;
  // The two spare places are made on the first move and stay poisoned until blocks move in.
  for (uint8_t*& place : p.spare)
    if (!place) {
      place = new uint8_t[host_size(p)];
      poison(place, host_size(p));
    }
  uint8_t* next = p.spare[0];
  uint8_t* old = p.base;
  unpoison(next, host_size(p));
  // Copies everything below the free top, gaps of freed blocks included, so every offset stays as
  // it was and the accounting needs no change.
  std::memcpy(next, old, size_t(p.size - p.free) * MEM_HOST_SCALE);
  p.base = next;
  walk_blocks(pool, [&](MemBlockHeader* h, uint32_t off) {
    // Dead headers are skipped, since their handle may already belong to another block.
    if (h->flags & MEM_LIVE) mem_table[h->handle] = data_at(p, off);
  });
  poison(old, host_size(p));
  // The places rotate: with base A and spares B, C, the next state is base B and spares C, A. A
  // place is reused only on the third move.
  p.spare[0] = p.spare[1];
  p.spare[1] = old;
}

void move_all_for_test() {
  bool moved = false;
  for (int i = 0; i <= mem_last_pool; ++i)
    if (mem_pools[i].size && !mem_pools[i].fixed && mem_pools[i].last != MEM_NO_BLOCK) {
      move_pool_for_test(i);
      moved = true;
    }
  if (moved) refresh_pointers();
}

// Gives up 400 bytes of pool 0 for 100 more handles; false when it cannot.
bool grow_table() {
  MemPool& p0 = mem_pools[0];
  // Tries the cheapest way first: room already free, then room that compaction alone can gather,
  // and last moving blocks to other pools. A partial evacuation can still help, as the compaction
  // after it closes the gaps left behind.
  if (p0.free < MEM_TABLE_BYTES) {
    if (p0.size - p0.used >= MEM_TABLE_BYTES) {
      mem_compact_pool(0);
    } else if (p0.size >= MEM_TABLE_BYTES) {
      mem_evacuate_pool(0);
      mem_compact_pool(0);
    }
  }
  if (p0.free < MEM_TABLE_BYTES) return false;
  if (capacity() + MEM_TABLE_STEP > MEM_MAX_HANDLES) return false;
  // Size and free shrink together, so the top of the placed blocks (size - free) stays put. With
  // size 4000 and free 1000 the pool becomes 3600 and 600, and the top is still at 3000.
  p0.size -= MEM_TABLE_BYTES;
  p0.free -= MEM_TABLE_BYTES;
  uint16_t cap = capacity();
  std::fill(mem_table.begin() + cap + 1, mem_table.begin() + cap + 1 + MEM_TABLE_STEP, nullptr);
  mem_stats[MEM_STAT_CAPACITY] = cap + MEM_TABLE_STEP;
  return true;
}

// The pool that takes a block of `size` bytes (compacted when that makes the
// room), or -1.
int choose_pool(uint16_t size, bool fixed) {
  // Fixed blocks start at pool 1. One in pool 0 would stop its compaction, which grow_table relies
  // on to gain room.
  int start = fixed ? 1 : 0;
  // The first pass takes a pool with room at its top, so that no block moves unless it has to.
  // Only the second pass compacts.
  for (int i = start; i <= mem_last_pool; ++i)
    if (mem_pools[i].size && mem_pools[i].free >= size) return i;
  for (int i = start; i <= mem_last_pool; ++i) {
    MemPool& p = mem_pools[i];
    if (p.size && p.size - p.used >= size && p.fixed == 0) {
      mem_compact_pool(i);
      return i;
    }
  }
  return -1;
}

void clear_pool_record(MemPool& p) {
  free_host_places(p);
  p = MemPool{nullptr, 0, 0, 0, MEM_NO_BLOCK, 0, {nullptr, nullptr}, nullptr, MEM_POOL_AREA};
}

}  // namespace

MemHandle mem_alloc(uint16_t size, uint16_t flags) {
  // A request for 0 bytes is a command to tidy up: caches are released, pools are compacted, and 0
  // comes back although nothing failed.
  if (size == 0) {
    if (mem_cache_release_all_hook) mem_cache_release_all_hook();
    mem_compact_all();
    return 0;
  }
  if (mem_move_test) move_all_for_test();
  MemHandle h = mem_alloc_try(size, flags);
  if (h) return h;
  // The cache gets one chance to give up memory, then a second failure is final and the caller
  // receives 0.
  if (mem_cache_shrink_hook) mem_cache_shrink_hook(size, flags);
  return mem_alloc_try(size, flags);
}

MemHandle mem_alloc_try(uint16_t n, uint16_t flags) {
  flags = uint16_t((flags & (MEM_TEMPORARY | MEM_FIXED | MEM_CLASS_MASK)) | MEM_LIVE);
  // Rounds up to a multiple of 4: 5 bytes become 8, and the block takes 18. Requests of 65533 and
  // more wrap to 0 and are refused below. The limit of 0xFFF0 keeps the size with its header
  // within 16 bits.
  uint16_t rounded = uint16_t((n + 3u) & ~3u);
  if (rounded == 0 || rounded > 0xFFF0) return 0;
  uint16_t block = uint16_t(rounded + MEM_HEADER_SIZE);

  // Allocations less frees is the number of handles in use. The very first allocation also lands
  // here, with 0 equal to 0, and builds the table.
  if (mem_stats[MEM_STAT_ALLOCS] - mem_stats[MEM_STAT_FREES] == mem_stats[MEM_STAT_CAPACITY] && !grow_table())
    return 0;

  // No handle below mem_next_free is free, because mem_free lowers it whenever a smaller one is
  // returned, so the search may start there.
  uint32_t handle = mem_next_free;
  while (handle <= capacity() && mem_table[handle] != nullptr) ++handle;
  if (handle > capacity()) err_raise(ERR_MEM_NO_HANDLES);

  bool fixed = flags & MEM_FIXED;
  int pool = choose_pool(block, fixed);
  if (pool < 0) return 0;
  // Gaps must be closed before the first fixed block arrives, since the pool cannot be compacted
  // again while it holds one.
  if (fixed && mem_pools[pool].fixed == 0) mem_compact_pool(pool);
  mem_place_block(pool, MemHandle(handle), block, flags);

  ++mem_stats[MEM_STAT_ALLOCS];
  mem_stats[MEM_STAT_BYTES_IN_USE] += block;
  mem_next_free = uint16_t(handle + 1);
  return MemHandle(handle);
}

void mem_deref_fail(MemHandle handle) {
  // Repeats the tests of mem_deref in the same order. What passes the first two can only have
  // failed on the header's check word.
  if (handle == 0 || handle > capacity()) err_raise(ERR_MEM_BAD_HANDLE);
  if (!mem_table[handle]) err_raise(ERR_MEM_ALREADY_FREE);
  err_raise(ERR_MEM_BAD_HEADER);
}

// Returns the block's size in pool bytes, header included. The room is not reusable at once: used
// falls but free does not, until the pool is compacted or emptied.
uint16_t mem_free(MemHandle handle) {
  MemBlockHeader* h = mem_header_of(mem_deref(handle));
  assert(h->handle == handle && (h->flags & MEM_LIVE));  // the table and the header agree
  uint16_t size = h->size;
  mem_unlink_block(h);
  mem_table[handle] = nullptr;
  if (handle < mem_next_free) mem_next_free = handle;
  ++mem_stats[MEM_STAT_FREES];
  mem_stats[MEM_STAT_BYTES_IN_USE] -= size;
  return size;
}

void mem_place_block(int pool, MemHandle handle, uint16_t size, uint16_t flags) {
  MemPool& p = mem_pools[pool];
  if (p.free < size) err_raise(ERR_MEM_POOL_FULL);
  // Blocks are stacked upward, so the new one starts where the free top begins. Gaps lower down
  // are never filled here.
  uint32_t off = uint32_t(p.size - p.free);
  MemBlockHeader* h = header_at(p, off);
  *h = MemBlockHeader{size, uint16_t(~size), handle, flags, uint16_t(pool)};
  mem_table[handle] = data_at(p, off);
  // Block sizes are a multiple of 4 plus 10, hence even, and an even offset times 4 is a multiple
  // of 8. After a 14-byte block the next data lies at 56 + 16 = 72.
  assert(reinterpret_cast<uintptr_t>(mem_table[handle]) % 8 == 0);  // block data is 8-byte aligned
  p.free -= size;
  p.used += size;
  p.last = uint16_t(off);
  if (flags & MEM_FIXED) ++p.fixed;
  // What is missing between free + used and size is the bytes of dead blocks.
  assert(p.free + p.used <= p.size);
}

void mem_unlink_block(MemBlockHeader* h) {
  if (h->pool >= MEM_POOLS) err_raise(ERR_MEM_WRONG_POOL);
  MemPool& p = mem_pools[h->pool];
  assert(p.used >= h->size);
  p.used -= h->size;
  // Only the flag changes. The size and check word must stay intact, because walk_blocks steps
  // over dead blocks by them.
  h->flags &= uint16_t(~MEM_LIVE);
  if (h->flags & MEM_FIXED) --p.fixed;
  assert(p.fixed >= 0);
}

void mem_compact_pool(int pool) {
  MemPool& p = mem_pools[pool];
  // No dead bytes, so nothing would move, and the refresh hook is not called either.
  if (p.free + p.used == p.size) return;
  // Fixed blocks never move; a pool that holds one keeps its layout.
  if (p.fixed > 0) return;
  uint32_t dest = 0;
  uint32_t last_live = MEM_NO_BLOCK;
  // Live blocks slide down in ascending order, so a copy never reaches a block not yet visited.
  // With a dead block of 14 at offset 0 and a live one of 18 at 14, the live one moves to 0, and
  // last becomes 0 and used 18.
  walk_blocks(pool, [&](MemBlockHeader* h, uint32_t off) {
    if (h->flags & MEM_LIVE) {
      if (!table_entry_matches(p, h, off)) err_raise(ERR_MEM_HANDLE_MISMATCH);
      uint16_t size = h->size;
      if (off != dest) {
        MemHandle handle = h->handle;
        blk_copy_far(header_at(p, dest), h, host_bytes(h));
        mem_table[handle] = data_at(p, dest);
        ++mem_stats[MEM_STAT_COMPACT_MOVES];
      }
      last_live = dest;
      dest += size;
    }
    if (dest > p.size) err_raise(ERR_MEM_OUTSIDE_POOL);
  });
  // Stays MEM_NO_BLOCK when no live block was met, which marks the pool as empty.
  p.last = uint16_t(last_live);
  p.used = uint16_t(dest);
  p.free = uint16_t(p.size - dest);
  ++mem_stats[MEM_STAT_COMPACTIONS];
  refresh_pointers();
}

void mem_compact_all() {
  for (int i = 0; i <= mem_last_pool; ++i)
    if (mem_pools[i].size && mem_pools[i].fixed == 0) mem_compact_pool(i);
}

// Returns 1 when the block is in the target afterwards, 0 when it does not fit and stays where it
// was. The handle is kept, so only direct pointers go stale. The refresh hook is left to the
// caller, as mem_evacuate_pool does after its walk.
int mem_move_block(int target, MemBlockHeader* h) {
  if (h->pool == target) return 1;
  MemPool& t = mem_pools[target];
  if (t.free < h->size && t.fixed == 0 && t.size - t.used >= h->size) mem_compact_pool(target);
  if (t.free < h->size) return 0;
  MemHandle handle = h->handle;
  uint16_t size = h->size;
  uint16_t flags = uint16_t(h->flags | MEM_LIVE);
  // Saved first, because mem_place_block overwrites the table entry. The old bytes stay readable
  // after the unlink, which only changes flags and counts.
  uint8_t* old_data = mem_table[handle];
  mem_unlink_block(h);
  mem_place_block(target, handle, size, flags);
  blk_copy_far(mem_table[handle], old_data, size - MEM_HEADER_SIZE);
  ++mem_stats[MEM_STAT_POOL_MOVES];
  return 1;
}

int mem_evacuate_pool(int pool) {
  ++mem_stats[MEM_STAT_EVACUATIONS];
  MemPool& p = mem_pools[pool];
  if (p.last == MEM_NO_BLOCK) return 1;
  // Fixed blocks never move: such a pool is kept as it is.
  if (p.fixed > 0) {
    refresh_pointers();
    return 0;
  }
  bool all_moved = true;
  walk_blocks(pool, [&](MemBlockHeader* h, uint32_t) {
    // After the first block that fits nowhere the rest are left alone. Those already moved stay
    // moved, and their old places are dead blocks here.
    if (!all_moved || !(h->flags & MEM_LIVE)) return;
    bool moved = false;
    for (int t = 0; t <= mem_last_pool && !moved; ++t)
      if (t != pool && mem_pools[t].size) moved = mem_move_block(t, h);
    if (!moved) all_moved = false;
  });
  if (all_moved) {
    // Unlinking brought used down but left free and last alone, so the emptied pool is reset by
    // hand and needs no compaction.
    p.last = MEM_NO_BLOCK;
    p.free = p.size;
    p.used = 0;
  }
  refresh_pointers();
  return all_moved ? 1 : 0;
}

int32_t mem_stat(int index) {
  if (index >= 0 && index < MEM_STAT_COUNTERS) return int32_t(mem_stats[index]);
  // What a pool could offer in one piece: all but its live bytes if it can be compacted, else only
  // the room at its top.
  auto can_give = [](const MemPool& p) -> uint32_t {
    return p.fixed == 0 ? uint32_t(p.size - p.used) : p.free;
  };
  // Starting at 12 keeps the result from going below 0 after the subtraction. A best pool of 100
  // bytes reports 88.
  uint32_t best = 12;
  switch (index) {
    case 11:
      for (int i = 0; i <= mem_last_pool; ++i) best = std::max<uint32_t>(best, mem_pools[i].free);
      return int32_t(best - 12);
    case 12:
    case 14:
      for (int i = index == 12 ? 0 : 1; i <= mem_last_pool; ++i)
        best = std::max(best, can_give(mem_pools[i]));
      return int32_t(best - 12);
    case 13: {
      int32_t sum = 0;
      for (int i = 1; i <= mem_last_pool; ++i) {
        const MemPool& p = mem_pools[i];
        if (p.size && p.size - p.used >= 12) sum += p.size - p.used - 12;
      }
      return sum;
    }
    default: return 0;
  }
}

// Fills the first free pool record; its index, or -1 when all are taken.
static int add_pool(void* home, uint16_t size, MemPoolKind kind) {
  for (int i = 0; i < MEM_POOLS; ++i) {
    MemPool& p = mem_pools[i];
    if (p.size != 0) continue;
    clear_pool_record(p);
    p = MemPool{new_host_buffer(size), size, size, 0, MEM_NO_BLOCK, 0, {nullptr, nullptr}, home, kind};
    // The handle table is paid for out of pool 0, so a new pool 0 starts with capacity 0 and
    // grow_table takes its bytes again.
    if (i == 0) {
      mem_stats[MEM_STAT_CAPACITY] = 0;
      mem_next_free = 1;
    }
    // Releasing a pool does not lower this, so records up to it may be free. That is why loops
    // over the pools test size.
    mem_last_pool = std::max(mem_last_pool, i);
    ++mem_stats[MEM_STAT_POOLS];
    mem_stats[MEM_STAT_POOL_BYTES] += size;
    return i;
  }
  return -1;
}

int mem_add_pool(void* home, uint16_t size) { return add_pool(home, size, MEM_POOL_AREA) >= 0; }

void mem_init() {
  // An unset variable leaves the mode as it is. An empty value or one starting with 0 turns it
  // off, anything else turns it on.
  if (const char* v = std::getenv("VARNO_MEM_MOVE")) mem_move_test = v[0] && v[0] != '0';
  for (MemPool& p : mem_pools) clear_pool_record(p);
  mem_acquire_dos_memory();
}

static bool free_pool_record() {
  for (const MemPool& p : mem_pools)
    if (p.size == 0) return true;
  return false;
}

void mem_acquire_dos_memory() {
  // Testing for a record first means no DOS block is taken that could not be entered.
  while (free_pool_record()) {
    void* block = nullptr;
    uint16_t largest = 0;
    // 4095 paragraphs are 65520 bytes, the most whole paragraphs a 16-bit pool size can hold.
    uint16_t paragraphs = 0xFFF;
    int rc = dos_alloc_mem(paragraphs, &block, &largest);
    if (rc < 0) {
      if (rc != -DOS_E_NO_MEMORY) err_raise(ERR_MEM_DOS_REFUSED);
      // A refused request reports the largest block left, which is then asked for exactly. 250
      // paragraphs (4000 bytes) are still taken, 249 (3984) end the loop.
      if (uint32_t(largest) * 16 < 4000) break;
      paragraphs = largest;
      if (dos_alloc_mem(paragraphs, &block, &largest) < 0) err_raise(ERR_MEM_DOS_REFUSED);
    }
    add_pool(block, uint16_t(paragraphs * 16), MEM_POOL_DOS);
  }
  // Needs mem_ems_init to have run before, as pages is 0 otherwise. The registered flag keeps a
  // later call from adding the frame twice.
  if (mem_ems.pages && !mem_ems.registered && mem_ems_map() == 0) {
    uint32_t bytes = std::min<uint32_t>(uint32_t(mem_ems.pages) * EMS_PAGE_SIZE, 65520);
    if (add_pool(mem_ems.frame, uint16_t(bytes), MEM_POOL_EMS) >= 0) mem_ems.registered = true;
  }
}

int mem_release_dos_memory() {
  bool none_live = mem_stats[MEM_STAT_ALLOCS] == mem_stats[MEM_STAT_FREES];
  // Pool 0 carries the handle table, so it goes only when no block is live and no expanded memory
  // pages are held.
  int lowest = none_live && mem_ems.pages == 0 ? 0 : 1;
  int given_back = 0;
  for (int i = mem_last_pool; i >= lowest; --i) {
    MemPool& p = mem_pools[i];
    if (p.size == 0 || p.kind == MEM_POOL_EMS) continue;
    if (!mem_evacuate_pool(i)) continue;
    if (p.kind == MEM_POOL_DOS) dos_free_mem(p.home);
    // The handle table's bytes of pool 0 stayed counted; they go with it.
    uint32_t table = i == 0 ? uint32_t(capacity()) / MEM_TABLE_STEP * MEM_TABLE_BYTES : 0;
    mem_stats[MEM_STAT_POOL_BYTES] -= p.size + table;
    clear_pool_record(p);
    ++given_back;
  }
  mem_stats[MEM_STAT_POOLS] -= given_back;
  return given_back;
}

void mem_free_temporaries() {
  // Goes through mem_free so that counters and mem_next_free stay right. The header is read
  // directly, so looking at a block does not count as a dereference.
  for (uint32_t h = capacity(); h >= 1; --h) {
    uint8_t* data = mem_table[h];
    if (data && (mem_header_of(data)->flags & MEM_TEMPORARY)) mem_free(MemHandle(h));
  }
}

int mem_ems_init() {
  // Pages stays 0 until every step has succeeded, so after a failure the other functions see no
  // expanded memory. The result is the page count, -1 without a driver, or the status of the step
  // that failed.
  mem_ems.pages = 0;
  if (!ems_driver_present()) return -1;
  if (int st = ems_status()) return st;
  uint8_t* frame = nullptr;
  if (int st = ems_page_frame(&frame)) return st;
  uint16_t unallocated = 0, total = 0;
  if (int st = ems_page_counts(&unallocated, &total)) return st;
  uint16_t want = std::min<uint16_t>(unallocated, EMS_FRAME_PAGES);
  uint16_t handle = 0;
  if (int st = ems_allocate(want, &handle)) return st;
  mem_ems.frame = frame;
  mem_ems.handle = handle;
  mem_ems.pages = want;
  return want;
}

int mem_ems_map() {
  for (uint16_t i = 0; i < mem_ems.pages; ++i)
    if (int st = ems_map(mem_ems.handle, uint8_t(i), i)) return st;
  return 0;
}

void mem_ems_release() {
  // Makes a second call harmless, since pages is cleared after the handle is given back.
  if (mem_ems.pages == 0) return;
  ems_free(mem_ems.handle);
  mem_ems.pages = 0;
}

void mem_set_move_test(bool on) { mem_move_test = on; }

void mem_reset() {
  for (MemPool& p : mem_pools) {
    // The DOS block goes back first, because clearing the record wipes home.
    if (p.size && p.kind == MEM_POOL_DOS) dos_free_mem(p.home);
    clear_pool_record(p);
  }
  // Must come before the state is wiped, as it needs the driver's handle. The hooks and the test
  // mode keep their settings.
  mem_ems_release();
  mem_ems = EmsState{};
  mem_last_pool = -1;
  std::fill(std::begin(mem_stats), std::end(mem_stats), 0u);
  mem_table.fill(nullptr);
  mem_next_free = 1;
}
