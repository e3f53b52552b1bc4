// Large buffers: anonymous mappings, advised to use huge pages.
#include "platform/host_memory.h"

#include <sys/mman.h>

void* host_large_alloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(block, bytes, MADV_HUGEPAGE);  // advice only: refused, the pages stay small
#endif
  return block;
}

void host_large_free(void* block, size_t bytes) {
  if (block) munmap(block, bytes);
}
