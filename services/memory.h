// Memory manager: movable blocks behind 16-bit handles in up to ten pools
// (DOS memory blocks and the expanded-memory page frame), compaction,
// evacuation, temporary blocks, statistics, and the moving test mode.
//
// A block's data address (mem_deref) is valid only until the next mem_alloc,
// which may compact or evacuate pools; mem_free and mem_deref never move
// blocks. Running out of room is not an error here: mem_alloc returns 0 and
// the caller raises its own error. Damage to the bookkeeping raises 3..12.
//
// Host layout. Every pool keeps the byte accounting of the DOS pool it stands
// for (size, free, used and block offsets in DOS bytes, the figures the memory
// statistics show), but its bytes live in a host buffer owned by the manager
// at four host bytes per pool byte: a block at pool offset o has its header
// at host offset 4*o and its data at 4*o + 16. Block data is therefore always
// 8-byte aligned, and no block can overrun its neighbour. The DOS block or the
// page frame behind a pool is held for the accounting of DOS and expanded
// memory only.
//
// Test mode (VARNO_MEM_MOVE=1 at mem_init, or mem_set_move_test): every
// mem_alloc first moves the blocks of every pool without fixed blocks to
// another host place (three places in turn) and poisons the place they left
// (AddressSanitizer poisoning, else a MEM_POISON fill), so a direct pointer
// kept across an allocation fails at once. The accounting and statistics
// stay exactly as without it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

using MemHandle = uint16_t;

// Class flags of a block header.
enum MemFlags : uint16_t {
  MEM_TEMPORARY = 0x8000,   // freed by the error recovery
  MEM_LIVE = 0x4000,        // cleared when freed or moved away
  MEM_FIXED = 0x2000,       // never moved
  MEM_CLASS_MASK = 0x003F,  // caller's class number, kept as given
};

// Class numbers callers pass in the low bits.
inline constexpr uint16_t MEM_CLASS_EXTENT = 5;   // cache extents
inline constexpr uint16_t MEM_CLASS_BUFFER = 10;  // file names, extent arrays, record buffers
inline constexpr uint16_t MEM_CLASS_FIELDS = 11;  // field tables

inline constexpr int MEM_POOLS = 10;
inline constexpr uint16_t MEM_HEADER_SIZE = 10;   // header bytes counted in a block's size
inline constexpr uint16_t MEM_NO_BLOCK = 0xFFFF;  // last-block offset of a pool without blocks
inline constexpr uint16_t MEM_TABLE_STEP = 100;   // handles added per table growth
inline constexpr uint16_t MEM_TABLE_BYTES = 400;  // pool 0 bytes given up per growth
inline constexpr int MEM_MAX_HANDLES = 16400;     // 65,520 / 400 * 100, rounded up
inline constexpr int MEM_HOST_SCALE = 4;          // host bytes per pool byte
inline constexpr int MEM_HOST_HEADER = 16;        // host bytes in front of a block's data
inline constexpr uint8_t MEM_POISON = 0xDB;       // fill of a place blocks moved away from

// Header in front of a block's data, at its 8-byte aligned host place.
struct MemBlockHeader {
  uint16_t size;   // whole block in pool bytes, header included
  uint16_t check;  // complement of size
  uint16_t handle;
  uint16_t flags;  // MemFlags
  uint16_t pool;   // 0..9
};

enum MemPoolKind : uint8_t { MEM_POOL_AREA = 0, MEM_POOL_DOS = 1, MEM_POOL_EMS = 2 };

struct MemPool {
  uint8_t* base;      // host bytes, MEM_HOST_SCALE per pool byte; nullptr when free
  uint16_t size;      // pool bytes; 0 = record free
  uint16_t free;      // bytes above the topmost placed block
  uint16_t used;      // bytes of live blocks, headers included
  uint16_t last;      // offset of the topmost placed block, MEM_NO_BLOCK when none
  int16_t fixed;      // live fixed blocks
  uint8_t* spare[2];  // test mode: the places the blocks move to next
  void* home;         // the DOS block or page frame the pool stands for
  MemPoolKind kind;   // what `home` is, so release gives back only DOS blocks
};

// Indexes of the statistics counters (mem_stat 0..10).
enum MemStatIndex : int {
  MEM_STAT_POOLS = 0,
  MEM_STAT_POOL_BYTES = 1,
  MEM_STAT_COMPACTIONS = 2,
  MEM_STAT_COMPACT_MOVES = 3,
  MEM_STAT_BYTES_IN_USE = 4,
  MEM_STAT_ALLOCS = 5,
  MEM_STAT_FREES = 6,
  MEM_STAT_DEREFS = 7,
  MEM_STAT_CAPACITY = 8,
  MEM_STAT_POOL_MOVES = 9,
  MEM_STAT_EVACUATIONS = 10,
  MEM_STAT_COUNTERS = 11,
};

struct EmsState {
  uint8_t* frame;   // page frame address
  uint16_t pages;   // allocated pages, 0 = none
  uint16_t handle;  // the driver's handle for them
  bool registered;  // the frame is a pool
};

extern MemPool mem_pools[MEM_POOLS];
extern int mem_last_pool;  // highest record ever filled, -1 before
extern uint32_t mem_stats[MEM_STAT_COUNTERS];
extern uint16_t mem_next_free;  // where the search for a free handle starts
extern EmsState mem_ems;
extern bool mem_move_test;
// Handle table: entry h is the data address of block h, nullptr when free.
extern std::array<uint8_t*, MEM_MAX_HANDLES + 1> mem_table;

// Hooks into other subsystems; nullptr is a no-op.
extern void (*mem_refresh_hook)();                                    // area_refresh_pointers
extern void (*mem_cache_shrink_hook)(uint16_t size, uint16_t flags);  // cache_shrink
extern void (*mem_cache_release_all_hook)();                          // cache_release_all

MemHandle mem_alloc(uint16_t size, uint16_t flags);
MemHandle mem_alloc_try(uint16_t size, uint16_t flags);
// Raises the error of a handle mem_deref refused (4, 5 or 6).
[[noreturn]] void mem_deref_fail(MemHandle handle);
uint16_t mem_free(MemHandle handle);
void mem_compact_pool(int pool);
void mem_compact_all();
int mem_evacuate_pool(int pool);
int mem_move_block(int target, MemBlockHeader* header);
void mem_place_block(int pool, MemHandle handle, uint16_t size, uint16_t flags);
void mem_unlink_block(MemBlockHeader* header);
int32_t mem_stat(int index);
int mem_add_pool(void* home, uint16_t size);
void mem_init();
void mem_acquire_dos_memory();
int mem_release_dos_memory();
void mem_free_temporaries();
int mem_ems_init();
int mem_ems_map();
void mem_ems_release();

// The header of the block whose data starts at `data`.
inline MemBlockHeader* mem_header_of(uint8_t* data) {
  return reinterpret_cast<MemBlockHeader*>(data - MEM_HOST_HEADER);
}
// Every data access goes through here, so it is inline: the handle, the
// table entry and the header's check word are tested on each call.
inline uint8_t* mem_deref(MemHandle handle) {
  uint8_t* data = uint32_t(handle) - 1u < mem_stats[MEM_STAT_CAPACITY] ? mem_table[handle] : nullptr;
  if (!data) [[unlikely]]
    mem_deref_fail(handle);
  const MemBlockHeader* h = mem_header_of(data);
  if (uint16_t(~h->check) != h->size) [[unlikely]]
    mem_deref_fail(handle);
  ++mem_stats[MEM_STAT_DEREFS];
  return data;
}
// Switches the moving test mode.
void mem_set_move_test(bool on);
// Gives back every pool, DOS block and EMS page and clears all state, as
// before mem_init (tests and the end of the program).
void mem_reset();
