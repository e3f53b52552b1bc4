// SAVE and RESTORE: memory variables to and from memory files (MEM), and
// the text screen to and from a screen variable or one anonymous buffer.
// The handlers cmd_save and cmd_restore are declared in interp/handlers.h.
#pragma once
#include <cstdint>

#include "services/memory.h"

struct TextStream;

inline constexpr int SCREEN_IMAGE_SIZE = 4000;
inline constexpr int MEM_RECORD_SIZE = 32;

// One record header of a memory file; numbers little-endian.
struct MemFileRecord {
  char name[11];  // zero-filled
  uint8_t type;   // C N D L S A; bit 7 ignored on reading
  uint8_t zero1[4];
  uint8_t length;  // text length + 1, or display width
  uint8_t decimals;
  uint8_t zero2[14];
};
static_assert(sizeof(MemFileRecord) == MEM_RECORD_SIZE);

// The anonymous screen image of SAVE SCREEN without TO, 0 when none is held.
extern MemHandle screen_save_buffer;

void var_save_to_file();
// Writes the name's newest variable (element 0) or element k of the array
// whose element block is the current table.
void var_save_one(int name_id, TextStream* stream, int element);
void var_restore_from_file();
void var_save_screen();
void var_restore_screen();
