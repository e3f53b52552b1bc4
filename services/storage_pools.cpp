// Storage pools: the history, GET and MENU lists.
#include "services/storage_pools.h"

#include <algorithm>
#include <cstdlib>

#include "platform/backend.h"
#include "platform/cp866.h"
#include "services/blocks.h"
#include "services/output.h"

namespace {

// Word offsets inside an entry header (and the anchor).
constexpr uint16_t NEXT = 0, PREV = 2, LENGTH = 4;

// Offsets count from the start of the block and the anchor sits at offset 0, so entry 0 reads and
// writes the list's own first and last links.
inline uint16_t word(const PoolList& l, uint16_t entry, uint16_t field) {
  return blk_get_u16_le(l.block + entry + field);
}
inline void set_word(PoolList& l, uint16_t entry, uint16_t field, uint16_t v) {
  blk_put_u16_le(l.block + entry + field, v);
}
inline uint16_t first(const PoolList& l) { return word(l, 0, NEXT); }
inline uint16_t last(const PoolList& l) { return word(l, 0, PREV); }
inline uint16_t padded(uint16_t n) { return uint16_t((n + 1u) & ~1u); }

// An entry offset that lies with its header and data inside the block. A
// cursor left on a dropped entry can lead anywhere; it reads as no entry.
bool entry_sound(const PoolList& l, uint16_t e) {
  // The header has to fit before its length word may be read. The sums are taken in 32 bits
  // because a 16-bit sum could wrap back inside the block.
  if (e < POOL_ENTRY_HEADER || (e & 1) || uint32_t(e) + POOL_ENTRY_HEADER > l.capacity) return false;
  return uint32_t(e) + POOL_ENTRY_HEADER + word(l, e, LENGTH) <= l.capacity;
}

// End of the newest entry, padded; 6 for an empty list.
uint16_t end_of_newest(const PoolList& l) {
  uint16_t L = last(l);
  if (L == 0) return POOL_ENTRY_HEADER;
  return uint16_t(L + POOL_ENTRY_HEADER + padded(word(l, L, LENGTH)));
}

int copy_out(const PoolList& l, uint16_t e, void* dest, uint16_t* length) {
  uint16_t n = std::min(word(l, e, LENGTH), l.limit);
  blk_copy_from_far(dest, l.block + e + POOL_ENTRY_HEADER, n);
  *length = n;
  return 1;
}

// Moves the cursor along `link` (NEXT or PREV); from the rest position to
// the entry the anchor names along it.
int step(PoolList& l, uint16_t link, void* dest, uint16_t* length) {
  uint16_t from = l.cursor;
  if (from != 0 && !entry_sound(l, from)) return 0;
  uint16_t to = word(l, from, link);
  // Refusing here leaves the cursor, dest and length as they were, so a walk past either end stays
  // on the entry it reached.
  if (to == 0 || !entry_sound(l, to)) return 0;
  l.cursor = to;
  return copy_out(l, to, dest, length);
}

}  // namespace

void pool_check_alloc(const void* block, const char* name) {
  if (block) return;
  out_line_feed();
  out_text("Ошибка распределения памяти: "_cp);
  out_text(name);
  out_line_feed();
  plat_exit(1);
}

void pool_create(PoolList& list, uint16_t capacity, uint16_t limit, uint16_t evict, const char* name) {
  // At least 6 bytes, so that the anchor pool_clear writes fits even when the capacity is smaller.
  list.block = static_cast<uint8_t*>(std::calloc(std::max<uint16_t>(capacity, 6), 1));
  pool_check_alloc(list.block, name);
  // A capacity of 100 allows at most 88; a capacity below 12 gives a limit of 0.
  list.limit = uint16_t(std::min<int>(limit, std::max(0, capacity - 2 * POOL_ENTRY_HEADER)));
  list.capacity = capacity;
  list.evict = evict;
  list.cursor = 0;
  pool_clear(list);
}

void pool_destroy(PoolList& list) {
  std::free(list.block);
  list = PoolList{};
}

void pool_clear(PoolList& list) {
  set_word(list, 0, NEXT, 0);
  set_word(list, 0, PREV, 0);
  set_word(list, 0, LENGTH, 0);
}

uint16_t pool_free_space(const PoolList& list) {
  int F = first(list), L = last(list), E = end_of_newest(list);
  int room;
  // With the newest entry below the oldest, the gap between them is free. With the oldest at
  // offset 6, or no entry, the room lies behind the newest: 100 - 6 - 6 = 88 for an empty list of
  // 100 bytes. Otherwise it is the front that dropped entries left.
  if (F > L) room = F - E - POOL_ENTRY_HEADER;
  else if (F <= POOL_ENTRY_HEADER) room = list.capacity - E - POOL_ENTRY_HEADER;
  else room = F - 2 * POOL_ENTRY_HEADER;
  return uint16_t(std::max(room, 0));
}

int pool_add(PoolList& list, const void* data, uint16_t n) {
  if (n > list.limit) return 0;
  uint16_t need = padded(n);
  while (pool_free_space(list) < need) {
    uint16_t oldest = first(list);
    if (!list.evict || oldest == 0) return 0;
    // The newest entry's next link is 0, which is also the anchor's offset, so dropping the only
    // entry zeroes both anchor links and leaves an empty list.
    uint16_t newer = word(list, oldest, NEXT);
    set_word(list, 0, NEXT, newer);
    set_word(list, newer, PREV, 0);
  }
  uint16_t F = first(list), L = last(list);
  // This must pick the same gap that pool_free_space measured, or the entry would run over live
  // ones.
  uint16_t at = (F <= L && F > POOL_ENTRY_HEADER) ? POOL_ENTRY_HEADER : end_of_newest(list);
  set_word(list, at, NEXT, 0);
  set_word(list, at, PREV, L);
  set_word(list, at, LENGTH, n);
  set_word(list, 0, PREV, at);
  // For an empty list L is 0, and this sets the anchor's first link.
  set_word(list, L, NEXT, at);
  blk_copy_to_far(list.block + at + POOL_ENTRY_HEADER, data, n);
  return 1;
}

void pool_rewind(PoolList& list) { list.cursor = 0; }

int pool_next(PoolList& list, void* dest, uint16_t* length) { return step(list, NEXT, dest, length); }

int pool_prev(PoolList& list, void* dest, uint16_t* length) { return step(list, PREV, dest, length); }

int pool_current(const PoolList& list, void* dest, uint16_t* length) {
  // The rest position still answers 1, with length 0 and dest untouched.
  if (list.cursor == 0 || !entry_sound(list, list.cursor)) {
    *length = 0;
    return 1;
  }
  return copy_out(list, list.cursor, dest, length);
}
