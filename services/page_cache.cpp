// Page cache: pages in one host buffer taken when first needed, found by
// (file index, page number) through a hash map and given up least recently
// used first.
#include "services/page_cache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"
#include "services/file_table.h"

namespace {

struct PageInfo {
  int16_t file;
  uint32_t number;
  uint32_t valid;  // bytes of the page the file holds
  int32_t newer, older;
};

struct PageCache {
  size_t capacity = PAGE_CACHE_DEFAULT_KB * 1024 / PAGE_SIZE;
  std::unique_ptr<uint8_t[]> bytes;  // capacity pages, taken whole when first used
  std::vector<PageInfo> info;        // the pages in use, never more than capacity
  std::vector<int32_t> free_slots;
  std::unordered_map<uint64_t, int32_t> where;
  int32_t newest = -1, oldest = -1;
  std::array<uint32_t, FILE_TABLE_SIZE> held{};  // pages per file
};
PageCache pc;

uint64_t key_of(int file, uint32_t number) { return uint64_t(uint32_t(file)) << 32 | number; }
uint8_t* data_of(int32_t slot) { return pc.bytes.get() + size_t(slot) * PAGE_SIZE; }

void unlink(int32_t slot) {
  PageInfo& p = pc.info[size_t(slot)];
  if (p.newer >= 0) pc.info[size_t(p.newer)].older = p.older;
  else pc.newest = p.older;
  if (p.older >= 0) pc.info[size_t(p.older)].newer = p.newer;
  else pc.oldest = p.newer;
}

void link_newest(int32_t slot) {
  PageInfo& p = pc.info[size_t(slot)];
  p.newer = -1;
  p.older = pc.newest;
  if (pc.newest >= 0) pc.info[size_t(pc.newest)].newer = slot;
  pc.newest = slot;
  if (pc.oldest < 0) pc.oldest = slot;
}

void drop(int32_t slot) {
  PageInfo& p = pc.info[size_t(slot)];
  unlink(slot);
  pc.where.erase(key_of(p.file, p.number));
  --pc.held[size_t(p.file)];
  p.file = -1;
  pc.free_slots.push_back(slot);
}

// A slot for a new page: a free one, a new one, or the oldest page's.
int32_t take_slot() {
  if (!pc.free_slots.empty()) {
    int32_t slot = pc.free_slots.back();
    pc.free_slots.pop_back();
    return slot;
  }
  if (pc.info.size() < pc.capacity) {
    pc.info.push_back(PageInfo{-1, 0, 0, -1, -1});
    return int32_t(pc.info.size() - 1);
  }
  int32_t slot = pc.oldest;
  drop(slot);
  pc.free_slots.pop_back();
  return slot;
}

int32_t find(int file, uint32_t number) {
  auto it = pc.where.find(key_of(file, number));
  return it == pc.where.end() ? -1 : it->second;
}

}  // namespace

void page_cache_set_kilobytes(size_t kilobytes) {
  for (int f = 0; f < FILE_TABLE_SIZE; ++f) page_cache_forget(f);
  pc.bytes.reset();
  pc.info.clear();
  pc.free_slots.clear();
  pc.capacity = kilobytes * 1024 / PAGE_SIZE;
}

size_t page_cache_kilobytes() { return pc.capacity * PAGE_SIZE / 1024; }

int64_t page_cache_read(int index, int handle, uint32_t position, void* buf, uint32_t count) {
  if (!pc.bytes && pc.capacity) {
    // Room the host will not give means no pages.
    pc.bytes.reset(new (std::nothrow) uint8_t[pc.capacity * PAGE_SIZE]);
    if (!pc.bytes) pc.capacity = 0;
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
      pc.info[size_t(slot)] = PageInfo{int16_t(index), number, uint32_t(got), -1, -1};
      pc.where.emplace(key_of(index, number), slot);
      ++pc.held[size_t(index)];
      link_newest(slot);
    } else if (slot != pc.newest) {
      unlink(slot);
      link_newest(slot);
    }
    const PageInfo& p = pc.info[size_t(slot)];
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

size_t page_cache_pages() { return pc.where.size(); }
