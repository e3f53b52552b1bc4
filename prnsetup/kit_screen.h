// prnsetup screen kit: the 80x25 screen model, cursor, console text, and the
// backend that shows the screen, reads keys, sounds the speaker and waits.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int KIT_COLS = 80;
inline constexpr int KIT_ROWS = 25;

struct KitCell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
};

// Coordinates are 1-based (column, row) everywhere in the kit.
struct KitScreen {
  std::array<KitCell, KIT_COLS * KIT_ROWS> cells{};
  int col = 1, row = 1;
  bool cursor_on = true;
  unsigned char attr = 0x07;  // attribute of console text
};

// What a host offers the kit. key_waiting: 1 a key is waiting, 0 none yet,
// -1 end of input (no keyboard any more). key_read blocks; it returns a key
// code of kit_keys.h or KIT_KEY_EOF.
struct KitBackend {
  int (*key_waiting)();
  int (*key_read)();
  void (*present)(const KitScreen& screen);
  void (*sound_on)(int hz);
  void (*sound_off)();
  void (*delay_ms)(int ms);
};

extern KitScreen kit_screen;
extern const KitBackend* kit_backend;

// Installs a backend and starts from an empty screen with the cursor at (1,1).
void kit_use_backend(const KitBackend* backend);

KitCell& kit_cell(int col, int row);
void kit_screen_clear();
void kit_cursor_goto(int col, int row);
void kit_cursor_show_normal();
void kit_cursor_hide();
// Text at the cursor in the console attribute: CR, LF, wrap after column 80,
// scroll at the bottom row.
void kit_console_write(std::string_view text);
// Text at a place, clipped at the right edge; the cursor does not move.
void kit_put_text(int col, int row, std::string_view text, unsigned char attr);
void kit_fill(int col, int row, int width, int height, unsigned char ch, unsigned char attr);
// One row as CP866 text without its trailing blanks.
std::string kit_row_text(int row);

// A key is waiting, or input has ended (then kit_key_read gives KIT_KEY_EOF).
bool kit_key_waiting();
int kit_key_read();
void kit_sound_on(int hz);
void kit_sound_off();
void kit_delay_ms(int ms);
// The short tone that refuses a value.
void kit_beep();
