// Placeholder for the start-up routine's allocation check, which the storage
// pools call; weak, so the real one wins when it lands.
#include <cstdio>
#include <cstdlib>

#include "services/storage_pools.h"

__attribute__((weak)) void ovl_check_alloc(const void* block, const char* name) {
  if (block) return;
  std::fprintf(stderr, "memory allocation failed: %s\n", name);
  std::exit(1);
}
