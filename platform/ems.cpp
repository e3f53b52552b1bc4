// Emulated expanded-memory driver: a 64 KB page frame of four 16 KB pages
// over host memory. Logical pages are copied into and out of the frame as
// they are mapped, so their contents survive while unmapped.
#include "platform/ems.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform_internal.h"

namespace {

// Keeps each handle's pages in a host vector and copies 16 KB blocks between it and a fixed frame
// of four slots. Callers allocate a handle, map its logical pages into slots and work on them
// through the frame pointer. While a page is mapped, the frame holds its current bytes and the
// vector copy may be stale; remapping the slot writes them back. The calls share one state object,
// created on first use.
constexpr int MAX_HANDLES = 32;
// Marks an empty slot, and as the logical argument of ems_map asks for the slot to be unmapped.
constexpr uint16_t NO_PAGE = 0xFFFF;

struct EmsHandle {
  bool used = false;
  std::vector<uint8_t> pages;  // count * 16 KB
};

struct Mapping {
  int handle = -1;
  uint16_t logical = NO_PAGE;
};

struct EmsState {
  bool present = true;
  uint16_t total = 16;
  uint16_t allocated = 0;
  alignas(16) uint8_t frame[EMS_FRAME_PAGES * EMS_PAGE_SIZE];
  std::array<EmsHandle, MAX_HANDLES> handles;
  std::array<Mapping, EMS_FRAME_PAGES> map;
  bool configured = false;
};
EmsState* ems = nullptr;

EmsState& state() {
  if (!ems) {
    ems = new EmsState();
    std::memset(ems->frame, 0, sizeof ems->frame);
  }
  return *ems;
}

uint16_t pages_of(const EmsHandle& h) { return uint16_t(h.pages.size() / EMS_PAGE_SIZE); }

// Writes the page shown in a physical slot back to its owner.
void save_slot(int phys) {
  EmsState& s = state();
  Mapping& m = s.map[phys];
  if (m.handle < 0) return;
  EmsHandle& h = s.handles[m.handle];
  std::memcpy(h.pages.data() + std::size_t(m.logical) * EMS_PAGE_SIZE, s.frame + phys * EMS_PAGE_SIZE,
              EMS_PAGE_SIZE);
}

}  // namespace

void ems_configure(bool present, uint16_t total_pages) {
  EmsState& s = state();
  s.present = present && total_pages > 0;
  s.total = total_pages;
  s.configured = true;
}

bool ems_driver_present() { return state().present; }

int ems_status() { return state().present ? 0 : 0x80; }

int ems_page_frame(uint8_t** frame) {
  EmsState& s = state();
  if (!s.present) return 0x80;
  *frame = s.frame;
  return 0;
}

int ems_page_counts(uint16_t* unallocated, uint16_t* total) {
  EmsState& s = state();
  if (!s.present) return 0x80;
  *unallocated = uint16_t(s.total - s.allocated);
  *total = s.total;
  return 0;
}

int ems_allocate(uint16_t pages, uint16_t* handle) {
  EmsState& s = state();
  if (!s.present) return 0x80;
  if (pages == 0) return 0x89;
  if (pages > s.total) return 0x87;
  // The difference is computed as int. With 16 pages in total and 10 allocated, a request for 7
  // gives 0x88, while 17 has already given 0x87 above.
  if (pages > s.total - s.allocated) return 0x88;
  for (int i = 1; i < MAX_HANDLES; ++i) {  // handle 0 belongs to the system
    if (s.handles[i].used) continue;
    s.handles[i].used = true;
    s.handles[i].pages.assign(std::size_t(pages) * EMS_PAGE_SIZE, 0);
    s.allocated = uint16_t(s.allocated + pages);
    *handle = uint16_t(i);
    return 0;
  }
  return 0x85;
}

int ems_map(uint16_t handle, uint8_t physical, uint16_t logical) {
  EmsState& s = state();
  if (!s.present) return 0x80;
  if (handle >= MAX_HANDLES || !s.handles[handle].used) return 0x83;
  if (physical >= EMS_FRAME_PAGES) return 0x8B;
  // Slot 0 is never marked used, so handle 0 has already failed. A handle of 3 pages accepts
  // logical 0 to 2; page 2 starts at byte 32768 of its vector.
  if (logical != NO_PAGE && logical >= pages_of(s.handles[handle])) return 0x8A;
  Mapping& m = s.map[physical];
  if (m.handle == handle && m.logical == logical) return 0;
  // Must come before the slot is cleared, since save_slot finds the owner through the mapping.
  save_slot(physical);
  m = Mapping{};
  if (logical == NO_PAGE) return 0;  // unmapped
  // A page mapped elsewhere in the frame moves here.
  for (int p = 0; p < EMS_FRAME_PAGES; ++p)
    if (s.map[p].handle == handle && s.map[p].logical == logical) save_slot(p), s.map[p] = Mapping{};
  std::memcpy(s.frame + physical * EMS_PAGE_SIZE,
              s.handles[handle].pages.data() + std::size_t(logical) * EMS_PAGE_SIZE, EMS_PAGE_SIZE);
  m.handle = handle;
  m.logical = logical;
  return 0;
}

int ems_free(uint16_t handle) {
  EmsState& s = state();
  if (!s.present) return 0x80;
  if (handle == 0 || handle >= MAX_HANDLES || !s.handles[handle].used) return 0x83;
  // Nothing is written back, because the storage is about to go; a mapping left behind would make
  // a later save_slot write into an emptied vector.
  for (Mapping& m : s.map)
    if (m.handle == handle) m = Mapping{};
  // Has to precede the clearing of the handle, after which pages_of would return 0.
  s.allocated = uint16_t(s.allocated - pages_of(s.handles[handle]));
  s.handles[handle] = EmsHandle{};
  return 0;
}

void ems_reset() {
  EmsState& s = state();
  // Presence and size outlive the reset; handles, mappings and frame contents do not, and frame
  // pointers handed out earlier become invalid.
  bool present = s.present;
  uint16_t total = s.total;
  delete ems;
  ems = nullptr;
  EmsState& n = state();
  n.present = present;
  n.total = total;
}
