// Loaded machine-code modules: the table of 16 slots, the lookup by name,
// LOAD, RELEASE MODULE and CALL with its argument handed over by address
// (handlers cmd_call and cmd_load are declared in interp/handlers.h,
// module_release in interp/var_commands.h).
#pragma once
#include <array>
#include <cstdint>

inline constexpr int MAX_MODULES = 16;
inline constexpr int MODULE_NAME_SIZE = 10;

struct ModuleSlot {
  char name[MODULE_NAME_SIZE];  // base name, zero-terminated
  uint32_t block;               // linear address of the image; 0 = slot free
  uint32_t entry;               // far address (segment << 16 | offset) of its first byte
  uint32_t size;                // bytes of the image
};
extern std::array<ModuleSlot, MAX_MODULES> module_slots;

// Slot 0..15 of the module loaded under that name, -1 when none. The name
// is cut at its first '.' (in place) and to the slot's length.
int prog_find_module(char* name);
// Runs the module far with DS:BX = argument (a far address, 0 for none).
void prog_call_module(uint32_t entry, uint32_t argument);
// A far address rounded up to a paragraph boundary, as segment:0.
void prog_align_paragraph(uint32_t address, uint32_t& result);
// The slot name of a file name: without drive, directory and extension,
// cut to fit the slot.
void module_base_name(const char* file_name, char* out);
// Frees every slot (tests, and a fresh start).
void module_reset();
