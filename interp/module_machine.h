// The machine loaded modules run on: one emulated 1 MB real-mode address
// space (interrupt vectors, BIOS data, the argument, the stack, the module
// images, the text video memory) and the far call that runs a module on the
// 8086 interpreter until its far return, serving the DOS and BIOS
// interrupts such modules use from the platform stand-in. A module that does
// anything else is stopped with an error; the system goes on.
#pragma once
#include <cstdint>

// Where things lie in the address space.
inline constexpr uint32_t MODULE_ARG_LINEAR = 0x00600;  // 0060:0000, the argument's bytes
inline constexpr uint32_t MODULE_ARG_SIZE = 0x200;
inline constexpr uint32_t MODULE_ARENA_START = 0x10000;  // module images
inline constexpr uint32_t MODULE_ARENA_END = 0xA0000;
inline constexpr uint32_t MODULE_MAX_IMAGE = 0x10000;  // 64 KB

// Instructions one CALL may run: VARNO_MODULE_STEPS, else 100 million.
inline constexpr int64_t MODULE_DEFAULT_STEPS = 100000000;
int64_t module_step_limit();

// The address space (CPU_MEMORY_SIZE bytes), made on first use.
uint8_t* module_memory();

// Runs the image [base, base + size) from its first byte (base is a
// paragraph boundary) as a far call with DS:BX = argument (a far address,
// 0 for none), until the module's far return. Raises the ERR_MODULE_ stop
// errors when the module is stopped. The text screen is shared with the module: its
// writes to video memory reach the platform's screen.
void module_run(uint32_t base, uint32_t size, uint32_t argument);
