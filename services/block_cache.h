// Block cache: byte-level reads and writes of open files through cached,
// 512-byte aligned stretches (extents) held in movable memory blocks; the
// position and logical size live in the file's FileEntry. Index nodes are
// mapped straight into the cache. Changed extents are written back when they
// are released, when memory runs short (cache_shrink) and at program exit.
// A file in direct mode goes straight to DOS (shared tables and memo files).
#pragma once
#include <cstdint>

#include "services/file_table.h"
#include "services/memory.h"

enum CacheMode : uint8_t { CACHE_NORMAL = 0, CACHE_DIRECT = 1, CACHE_MINIMUM = 2 };
enum ExtentFlags : uint8_t { EXTENT_DIRTY = 1, EXTENT_DROP = 2 };

inline constexpr uint32_t CACHE_GRANULE = 512;
inline constexpr uint32_t CACHE_EXTENT_MAX = 16384;
// Largest extent one request or the mode-2 minimum may make: the 16-bit
// length must not wrap.
inline constexpr uint32_t CACHE_EXTENT_LIMIT = 65024;
inline constexpr int CACHE_GAP_EXTENTS = 50;
inline constexpr int32_t CACHE_GAP_SPARE = 300000;
inline constexpr uint32_t CACHE_SHRINK_STEP = 30000;
inline constexpr uint32_t CACHE_NO_NEXT = 0x3FFFFFFF;
inline constexpr uint16_t CACHE_LIST_FIRST = 10;  // descriptors in a new list
inline constexpr uint16_t CACHE_LIST_GROWTH = 20;

// An extent's descriptor: 16 bytes, fields ordered for alignment.
struct CacheExtent {
  uint32_t offset;       // file offset, a multiple of 512
  uint32_t transferred;  // bytes moved through it since it was loaded
  MemHandle block;       // its bytes (class 5)
  uint16_t length;       // a multiple of 512
  uint16_t stamp;        // cache_stamp_counter at its last use
  uint8_t flags;         // ExtentFlags
  uint8_t spare;
};

extern uint16_t cache_stamp_counter;

void file_seek(int index, uint32_t position);
uint32_t file_tell(int index);
uint32_t file_read(int index, void* buf, uint32_t count);
uint32_t file_read_to_block(int index, MemHandle block, uint32_t count);
uint32_t file_read_at(int index, uint32_t position, void* buf, uint32_t count);
uint32_t file_write(int index, const void* buf, uint32_t count);
uint32_t file_write_from_block(int index, MemHandle block, uint32_t count);
uint32_t file_write_at(int index, uint32_t position, const void* buf, uint32_t count);

// Valid only until the next memory allocation.
uint8_t* cache_map(int index, uint32_t position, uint32_t count);
void cache_mark_dirty(int index);
void cache_set_mode(int index, int mode, int percent);
void cache_flush(int index);
void cache_release(int index);
// Gives the cached extents up without writing them: for a file about to be
// thrown away, whose changes nobody wants.
void cache_discard(int index);
void cache_release_all();
// Called by mem_alloc before its last attempt; flags 0x2000 ask for room
// for a fixed block.
void cache_shrink(uint16_t request, uint16_t flags);

// Internal steps, open to the tests.
int cache_find_extent(const FileEntry& entry, uint32_t position);
CacheExtent& cache_get_extent(int index, uint32_t wanted);
void cache_fill_extent(const FileEntry& entry, CacheExtent& extent);
void cache_write_extent(const FileEntry& entry, CacheExtent& extent);
void cache_drop_marked(int index, bool free_list);
// The extents of a file (nullptr when it has none); valid until the next
// allocation.
CacheExtent* cache_extents(int index, int* count);
// Hooks the cache into the memory manager (shrink and give-back).
void cache_init();
