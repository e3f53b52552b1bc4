// Page cache: pages in one host buffer taken when first needed, found by
// (file index, page number) through an open-addressed table of slots, and
// given up by a clock sweep: a page read since the hand last passed it is
// passed over once more (least recently used, near enough, without moving
// a list on every read).
#include "services/page_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "platform/host_memory.h"
#include "services/file_table.h"

namespace {

struct PageInfo {
  int16_t file;  // -1: a free slot
  uint8_t used;  // read since the clock hand passed
  uint32_t number;
  uint32_t valid;  // bytes of the page the file holds
};

struct PageCache {
  size_t capacity = PAGE_CACHE_DEFAULT_KB * 1024 / PAGE_SIZE;
  uint8_t* bytes = nullptr;  // capacity pages, taken whole when first used
  size_t bytes_size = 0;
  std::vector<PageInfo> info;  // the slots taken so far, never more than capacity
  std::vector<int32_t> free_slots;
  // Slot of each page held, at its hash or the first free place after it
  // (linear probing); -1 marks a free place. Twice the capacity and more.
  std::vector<int32_t> table;
  int shift = 64;
  size_t pages = 0, hand = 0;
  std::array<uint32_t, FILE_TABLE_SIZE> held{};  // pages per file
};
PageCache pc;

uint8_t* data_of(int32_t slot) { return pc.bytes + size_t(slot) * PAGE_SIZE; }

size_t home_of(int file, uint32_t number) {
  uint64_t key = uint64_t(uint32_t(file)) << 32 | number;
  return size_t((key * 0x9E3779B97F4A7C15ull) >> pc.shift);
}
size_t next_place(size_t i) { return (i + 1) & (pc.table.size() - 1); }

int32_t find(int file, uint32_t number) {
  if (pc.table.empty()) return -1;
  for (size_t i = home_of(file, number);; i = next_place(i)) {
    int32_t slot = pc.table[i];
    if (slot < 0) return -1;
    const PageInfo& p = pc.info[size_t(slot)];
    if (p.number == number && p.file == file) return slot;
  }
}

void enter(int32_t slot) {
  const PageInfo& p = pc.info[size_t(slot)];
  size_t i = home_of(p.file, p.number);
  while (pc.table[i] >= 0) i = next_place(i);
  pc.table[i] = slot;
}

// Takes the slot out of the table, moving back the entries after it that
// would no longer be found past the free place.
void leave(int32_t slot) {
  const PageInfo& p = pc.info[size_t(slot)];
  size_t i = home_of(p.file, p.number);
  while (pc.table[i] != slot) i = next_place(i);
  for (size_t j = next_place(i);; j = next_place(j)) {
    int32_t other = pc.table[j];
    if (other < 0) break;
    const PageInfo& q = pc.info[size_t(other)];
    size_t home = home_of(q.file, q.number);
    // Moves back unless its home lies cyclically in (i, j].
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (!stays) {
      pc.table[i] = other;
      i = j;
    }
  }
  pc.table[i] = -1;
}

void drop(int32_t slot) {
  PageInfo& p = pc.info[size_t(slot)];
  leave(slot);
  --pc.held[size_t(p.file)];
  --pc.pages;
  p.file = -1;
  pc.free_slots.push_back(slot);
}

// A slot for a new page: a free one, a new one, or the one the clock hand
// stops at.
int32_t take_slot() {
  if (!pc.free_slots.empty()) {
    int32_t slot = pc.free_slots.back();
    pc.free_slots.pop_back();
    return slot;
  }
  if (pc.info.size() < pc.capacity) {
    pc.info.push_back(PageInfo{-1, 0, 0, 0});
    return int32_t(pc.info.size() - 1);
  }
  for (;;) {
    PageInfo& p = pc.info[pc.hand];
    int32_t slot = int32_t(pc.hand);
    pc.hand = pc.hand + 1 < pc.info.size() ? pc.hand + 1 : 0;
    if (p.used) {
      p.used = 0;
      continue;
    }
    drop(slot);
    pc.free_slots.pop_back();
    return slot;
  }
}

}  // namespace

void page_cache_set_kilobytes(size_t kilobytes) {
  for (int f = 0; f < FILE_TABLE_SIZE; ++f) page_cache_forget(f);
  host_large_free(pc.bytes, pc.bytes_size);
  pc.bytes = nullptr;
  pc.bytes_size = 0;
  pc.info.clear();
  pc.free_slots.clear();
  pc.table.clear();
  pc.hand = 0;
  pc.capacity = kilobytes * 1024 / PAGE_SIZE;
}

size_t page_cache_kilobytes() { return pc.capacity * PAGE_SIZE / 1024; }

int64_t page_cache_read(int index, int handle, uint32_t position, void* buf, uint32_t count) {
  if (!pc.bytes && pc.capacity) {
    // Room the host will not give means no pages.
    pc.bytes = static_cast<uint8_t*>(host_large_alloc(pc.capacity * PAGE_SIZE));
    pc.bytes_size = pc.bytes ? pc.capacity * PAGE_SIZE : 0;
    if (!pc.bytes) pc.capacity = 0;
    size_t places = 2;
    int bits = 1;
    while (places < 2 * pc.capacity) places *= 2, ++bits;
    pc.table.assign(pc.capacity ? places : 0, -1);
    pc.shift = 64 - bits;
  }
  // A long read (an extent of a table read through) goes to the file, as
  // the host's own cache holds it as well as pages would: pages are for the
  // short reads that come again (index nodes, records fetched by SEEK).
  // Reading around the pages is sound, since every write reaches the file.
  if (pc.capacity == 0 || count > PAGE_SIZE) return dos_read_at(handle, position, buf, count);
  auto* out = static_cast<uint8_t*>(buf);
  uint32_t done = 0;
  while (done < count) {
    uint32_t at = position + done;
    uint32_t number = at / PAGE_SIZE, offset = at % PAGE_SIZE;
    int32_t slot = find(index, number);
    if (slot < 0) {
      slot = take_slot();
      int64_t got = dos_read_at(handle, number * PAGE_SIZE, data_of(slot), PAGE_SIZE);
      if (got < 0) {
        pc.free_slots.push_back(slot);
        return got;
      }
      pc.info[size_t(slot)] = PageInfo{int16_t(index), 1, number, uint32_t(got)};
      enter(slot);
      ++pc.held[size_t(index)];
      ++pc.pages;
    }
    PageInfo& p = pc.info[size_t(slot)];
    p.used = 1;
    uint32_t n = std::min(count - done, PAGE_SIZE - offset);
    uint32_t have = p.valid > offset ? std::min(n, p.valid - offset) : 0;
    std::memcpy(out + done, data_of(slot) + offset, have);
    done += have;
    if (have < n) break;  // the end of the file
  }
  return done;
}

void page_cache_wrote(int index, uint32_t position, const void* buf, uint32_t count) {
  if (pc.held[size_t(index)] == 0) return;
  auto* in = static_cast<const uint8_t*>(buf);
  for (uint32_t done = 0; done < count;) {
    uint32_t at = position + done;
    uint32_t number = at / PAGE_SIZE, offset = at % PAGE_SIZE;
    uint32_t n = std::min(count - done, PAGE_SIZE - offset);
    int32_t slot = find(index, number);
    if (slot >= 0) {
      PageInfo& p = pc.info[size_t(slot)];
      uint8_t* data = data_of(slot);
      // A write past the end leaves zeros in the file between.
      if (offset > p.valid) std::memset(data + p.valid, 0, offset - p.valid);
      std::memcpy(data + offset, in + done, n);
      p.valid = std::max(p.valid, offset + n);
    }
    done += n;
  }
}

void page_cache_forget(int index) {
  if (index < 0 || index >= FILE_TABLE_SIZE || pc.held[size_t(index)] == 0) return;
  for (int32_t slot = 0; slot < int32_t(pc.info.size()) && pc.held[size_t(index)]; ++slot)
    if (pc.info[size_t(slot)].file == index) drop(slot);
}

size_t page_cache_pages() { return pc.pages; }
