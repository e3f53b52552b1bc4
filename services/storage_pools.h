// Storage pools: bounded lists of variable-length entries, oldest to newest,
// in one fixed block, with a cursor that walks both ways (command history,
// GET list, MENU list). The history drops its oldest entries to make room;
// the GET and MENU lists refuse what does not fit.
//
// Block layout (16-bit little-endian words): offset 0 is the anchor, laid out
// as an entry header: next = first (oldest) entry, prev = last (newest),
// length 0. Entries start at offset 6 at even offsets: next, prev, length,
// then the data, padded to even. Links are offsets in the block.
#pragma once
#include <cstdint>

struct PoolList {
  uint8_t* block;     // storage block, never moved
  uint16_t limit;     // longest entry accepted
  uint16_t cursor;    // offset of the current entry, 0 = rest position
  uint16_t capacity;  // usable bytes of the block
  uint16_t evict;     // non-zero: drop the oldest entries to make room
};

inline constexpr uint16_t POOL_ENTRY_HEADER = 6;

// Creates the list. The limit is cut to what an empty list can hold
// (capacity - 12), so a destination of `limit` bytes always takes an entry.
// A failed allocation goes to pool_check_alloc under `name`.
void pool_create(PoolList& list, uint16_t capacity, uint16_t limit, uint16_t evict, const char* name);
// Frees the block (end of the program, tests).
void pool_destroy(PoolList& list);
void pool_clear(PoolList& list);
// 1 stored, 0 refused (longer than the limit, or no room without eviction).
int pool_add(PoolList& list, const void* data, uint16_t length);
uint16_t pool_free_space(const PoolList& list);
void pool_rewind(PoolList& list);
// Copy the entry into dest (at least `limit` bytes) and its length into *length.
int pool_next(PoolList& list, void* dest, uint16_t* length);
int pool_prev(PoolList& list, void* dest, uint16_t* length);
int pool_current(const PoolList& list, void* dest, uint16_t* length);

// Start-up's check of a new block: reports a failed allocation (block
// nullptr) under the pool's name and ends the program.
void pool_check_alloc(const void* block, const char* name);
