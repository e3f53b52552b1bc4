// BIOS stand-in: text video memory (25 x 80 cells) with the int 10h calls,
// the int 16h keyboard, the tick counter and data-area values, and the
// parallel and serial ports (int 17h, int 14h).
//
// Video memory is the truth; the backend (terminal or headless, backend.h)
// shows it. Code here never knows which backend runs. Writing straight into
// `bios_video` is the "direct video" path; the backend picks the change up
// at its next refresh (every key wait or poll, bios_refresh).
#pragma once
#include <atomic>
#include <cstdint>

inline constexpr int BIOS_ROWS = 25;
inline constexpr int BIOS_COLS = 80;
inline constexpr int BIOS_VIDEO_SIZE = BIOS_ROWS * BIOS_COLS * 2;  // 4000 bytes

// Cell (row, col) is bios_video[(row * 80 + col) * 2] (character, CP866) and
// [.. + 1] (attribute).
extern uint8_t bios_video[BIOS_VIDEO_SIZE];

// BIOS data-area values.
struct BiosData {
  uint16_t equipment;     // 0040:0010; bits 4-5 = 11 for monochrome
  uint8_t video_mode;     // 0040:0049; 3 colour, 7 mono
  uint16_t columns;       // 0040:004A
  uint8_t cursor_row;     // 0040:0051 (page 0), stored as given
  uint8_t cursor_col;     // 0040:0050
  uint16_t cursor_shape;  // 0040:0060; start line << 8 | end line; bit 13 hides
  uint8_t page;           // 0040:0062
};
extern BiosData bios_data;

// Sets colour (mode 3) or monochrome (mode 7), with the equipment bits.
void bios_set_mono(bool mono);
// Clears video memory to blanks with attribute 7 and homes the cursor.
void bios_video_reset();

// --- int 10h -------------------------------------------------------------------
void bios_get_mode(uint8_t* mode, uint8_t* columns, uint8_t* page);  // 0Fh
void bios_set_cursor_shape(uint16_t shape);                          // 01h
void bios_set_cursor(uint8_t row, uint8_t col);                      // 02h
void bios_get_cursor(uint8_t* row, uint8_t* col, uint16_t* shape);   // 03h
// 06h / 07h: scroll the rectangle up or down by `lines`, new lines filled with
// blanks of `attr`; 0 lines (or at least the height) clears it. Coordinates
// are clipped to the screen.
void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
void bios_scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
// 08h: character and attribute at the cursor.
uint16_t bios_read_char_attr();
// 09h / 0Ah: `count` copies at the cursor (cursor not moved, clipped at the
// last cell); 0Ah keeps the cells' attributes.
void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count);
void bios_write_char(uint8_t ch, uint16_t count);
// 0Eh: 7 rings the bell, 8 back one column, 13 column 0, 10 next row (the
// whole screen scrolls at row 24); other characters keep the cell's
// attribute in text modes and advance the cursor.
void bios_teletype(uint8_t ch);
void bios_bell();
void bios_set_border(uint8_t colour);  // no terminal equivalent: kept only

// --- int 16h -----------------------------------------------------------------
// Key word = scan code << 8 | character (CP866); character 0 for keys without
// one (F1 = 0x3B00). The headless and terminal backends feed the queue.
// 01h: the next key word without taking it, 0 when none (never blocks; shows
// pending video changes first).
uint16_t bios_key_peek();
// 00h: waits for and takes a key. When input has ended (headless end of
// input, SIGTERM, SIGHUP) it calls the end-of-input handler of backend.h and
// does not return to the caller unless that handler returns; it then
// returns 0.
uint16_t bios_read_key();
// 02h: shift state; bit 7 Insert (kept from bios_set_insert), bits 5 and 6
// Num and Caps Lock on a Linux text console, else 0 (terminal emulators do
// not report them).
uint8_t bios_shift_state();
void bios_set_insert(bool on);

// --- Timer -------------------------------------------------------------------
// Ticks since midnight at 1193182/65536 Hz (0040:006C), from the local clock
// or the fixed test clock. While the local clock runs, a timer keeps the
// tick word as the BIOS did, and a read is one load: the break check reads
// it before every program line and record.
extern std::atomic<uint32_t> bios_tick_word;
extern bool bios_tick_word_live;
uint32_t bios_ticks_from_clock();
inline uint32_t bios_ticks() {
  return bios_tick_word_live ? bios_tick_word.load(std::memory_order_relaxed) : bios_ticks_from_clock();
}
// Returns once the tick counter has changed (sleeps, never spins; under a
// fixed clock it advances the counter by one).
void bios_wait_tick();
// Waits up to `ticks` ticks for a key (0 = no wait); true when one is
// pending. Used where DOS code would spin on 16h/01h.
bool bios_wait_key(uint32_t ticks);
// Shows pending video changes now.
void bios_refresh();

// --- Ports (int 17h, int 14h) -------------------------------------------------------
// Port 0..2 = LPT1..3 / COM1..3, each mapped to VARNO_LPTn / VARNO_COMn or a
// file named after the device in the working directory; never a shell.
// Printer status: 0x90 (selected, not busy) when the target can be written,
// 0x08 | 0x01 (I/O error, time-out) otherwise; 0x01 alone after a failed
// write. bios_lpt_write returns the status after sending the byte.
uint8_t bios_lpt_status(int port);               // 17h/02h
uint8_t bios_lpt_write(int port, uint8_t byte);  // 17h/00h
// Serial: 14h/03h gives line status << 8 | modem status; modem bits 0x30
// (CTS, DSR) when the target can be written. 14h/01h gives line status
// << 8 | byte, bit 15 on time-out.
uint16_t bios_com_status(int port);
uint16_t bios_com_write(int port, uint8_t byte);
// Closes the port targets (at exit and when a test resets).
void bios_ports_close();
