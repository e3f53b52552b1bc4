// Status line: with SET STATUS ON rows 22 to 24 (the status line with mode,
// drive, file, lock state, record position and the Ins/Del/Num/Caps
// indicators; two centred message rows); with STATUS OFF and SCOREBOARD ON
// the indicators, Del mark and lock text on row 0.
#pragma once
#include <cstdint>

// The seven words of the status area, saved and restored as one block by the
// full-screen commands. Only texts that outlive every saved copy go here.
struct StatusLineState {
  uint16_t shown;  // indicators as last drawn: 0x20 Num, 0x40 Caps, 0x80 Ins
  const char* mode;
  const char* file;
  const char* record;
  const char* message23;
  const char* message24;
  const char* del;  // "Del" or three blanks
};
extern StatusLineState status_line;

// SET COLOR's standard and enhanced attributes (placeholders answer 0x07 and
// 0x70 until SET COLOR lands).
extern uint8_t colour_standard, colour_enhanced;

enum StatusMask : int {
  STATUS_MODE = 0x01,
  STATUS_FILE = 0x02,
  STATUS_RECORD = 0x04,
  STATUS_ROW23 = 0x08,
  STATUS_ROW24 = 0x10,
  STATUS_DEL = 0x20,
  STATUS_FULL = 0x80,
};

void status_redraw(int mask);
// Draws a message row (23 or 24) in its colours whatever SET STATUS says:
// the dialogs show their texts there with the status area off too.
void status_put_message(int row, const char* text);
void status_show_key_indicators(uint16_t changed, uint16_t state, int row, int column);
uint16_t status_shown_keys();
// Draws the shift-key indicators that changed (the console's hook).
void status_show_shift_state();
void status_show_deleted(int flag);
void status_show_lock();
const char* status_lock_text();
