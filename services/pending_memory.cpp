// Placeholders for services that the memory manager and the storage pools
// call and whose owners have not delivered them yet. Weak: the real ones win.
#include <cstdio>
#include <cstdlib>

#include "platform/ems.h"
#include "services/storage_pools.h"

// Expanded-memory driver: absent until the platform's driver lands.
__attribute__((weak)) bool ems_driver_present() { return false; }
__attribute__((weak)) int ems_status() { return 0x80; }
__attribute__((weak)) int ems_page_frame(uint8_t**) { return 0x80; }
__attribute__((weak)) int ems_page_counts(uint16_t*, uint16_t*) { return 0x80; }
__attribute__((weak)) int ems_allocate(uint16_t, uint16_t*) { return 0x80; }
__attribute__((weak)) int ems_map(uint16_t, uint8_t, uint16_t) { return 0x80; }
__attribute__((weak)) int ems_free(uint16_t) { return 0x80; }

// Start-up's allocation check.
__attribute__((weak)) void ovl_check_alloc(const void* block, const char* name) {
  if (block) return;
  std::fprintf(stderr, "memory allocation failed: %s\n", name);
  std::exit(1);
}
