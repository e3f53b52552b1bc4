// Emulated expanded-memory driver (int 67h): a page frame of four 16 KB pages
// over host memory; logical pages are copied in and out of the frame when
// mapped, so data lives on while unmapped, as with a real driver.
//
// Status codes are the driver's: 0 success, 0x80 internal error, 0x83 invalid
// handle, 0x85 no free handles, 0x87 more pages than exist, 0x88 more pages
// than are free, 0x89 zero pages, 0x8A logical page out of range,
// 0x8B physical page out of range.
#pragma once
#include <cstdint>

inline constexpr int EMS_PAGE_SIZE = 16384;
inline constexpr int EMS_FRAME_PAGES = 4;

// Start-up switch: the driver is present with `total_pages` pages (default:
// present, 16 pages; VARNO_EMS_PAGES overrides, 0 = absent).
void ems_configure(bool present, uint16_t total_pages);
// The "EMMXXXX0" signature check.
bool ems_driver_present();
int ems_status();                                                  // 40h
int ems_page_frame(uint8_t** frame);                               // 41h
int ems_page_counts(uint16_t* unallocated, uint16_t* total);       // 42h
int ems_allocate(uint16_t pages, uint16_t* handle);                // 43h
int ems_map(uint16_t handle, uint8_t physical, uint16_t logical);  // 44h
int ems_free(uint16_t handle);                                     // 45h
