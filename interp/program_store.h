// Program store: the compiled lines of every loaded program, one behind the
// other in the work file from STORE_START, read through a 2 KB window; the
// list of loaded programs (ProgramEntry); the line stepping of the program
// loop; and the store reset that keeps the names kept code still uses.
#pragma once
#include <cstdint>

#include "interp/code.h"
#include "interp/loop.h"
#include "services/memory.h"

inline constexpr uint32_t STORE_START = 0x8000;
inline constexpr uint32_t STORE_LIMIT = 0x3E800;
inline constexpr int PROGRAM_NAME_SIZE = 130;

struct ProgramEntry {
  char file_name[PROGRAM_NAME_SIZE];     // full name of the file it came from
  char program_name[PROGRAM_NAME_SIZE];  // the DO name, qualified
  uint32_t start;                        // store position of its first line
  MemHandle next;                        // next entry, 0 = last
  uint16_t from_procedure;               // loaded from the procedure file
};

extern uint32_t store_write_position;
extern uint32_t store_limit;
extern uint32_t window_start;
extern uint8_t* window_end;  // store_window + 2046
extern bool window_dirty;
extern uint32_t line_position;  // store position of the current line's length byte
extern MemHandle loaded_programs;
extern MemHandle current_program;
extern int store_file;  // file index of the store, -1 before the first use

// Extra names kept across a reset by code the interpreter's core does not
// know (saved LOCATE conditions, filters, relations, index keys): the table
// engine installs this; it marks with expr_mark_names.
extern void (*prog_relink_hook)();

void prog_store_init();
void prog_store_reset();
uint32_t prog_store_free_space();
// Position of n reserved bytes, or 0 after the store was reset because it
// held n bytes or fewer.
uint32_t prog_store_reserve(uint32_t n, int sync);
void prog_store_sync();
// 0 on success, 1 when the store was full (and has been reset).
int prog_store_append_line(const uint8_t* code, int n);
// Writes bytes at a reserved store position, keeping the window in step.
void prog_store_write(uint32_t position, const void* bytes, uint32_t n);

ProgramEntry* prog_entry(MemHandle handle);  // valid until the next allocation
MemHandle prog_find_loaded(const char* name);
MemHandle prog_add_loaded(const char* program_name, const char* file_name);
void prog_link_loaded(MemHandle handle);

void prog_window_load(uint32_t position);
void prog_next_line();
// The program loop's step to the next line (prog_next_line), inline: the
// window is reloaded only when the line would cross its end.
inline void prog_advance_line() {
  uint8_t* p = store_window + (line_position - window_start);
  line_position += uint32_t(*p) + 1;
  p += *p + 1;
  if (p + *p >= window_end) {
    prog_window_load(line_position);
    p = store_window;
  }
  code_set(p + 1, p + 1, p + 1 + *p);
}
void prog_next_line_expanded();
void prog_seek_line();
void prog_copy_line_to_command_area();
// The current line's bytes (behind its length byte) and their count.
const uint8_t* prog_line_bytes(int* length);

const uint8_t* expr_mark_names(const uint8_t* code);
// Marks every name id of the element run [p, end) (a compiled line or a part).
void prog_mark_code_names(const uint8_t* p, const uint8_t* end);
void prog_relink_names();
