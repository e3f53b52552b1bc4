// Low-level console: the program's only contact with the keyboard and the
// text screen. Owns the type-ahead ring (Esc counted, Ctrl-S/Ctrl-Q pause,
// function-key texts), the break check between commands, character output
// into video memory or through the BIOS inside the scrolling window, and the
// critical-error hook.
#pragma once
#include <array>
#include <cstdint>

#include "platform/bios.h"
#include "services/memory.h"

// --- Key codes ---------------------------------------------------------------
// The character (1..255, CP866) or 256 + the BIOS scan code for keys without
// one. 0 = no key (con_get_key also gives 0 once input has ended).
enum KeyCode : uint16_t {
  KEY_NONE = 0,
  KEY_CTRL_P = 16,
  KEY_CTRL_Q = 17,
  KEY_CTRL_S = 19,
  KEY_ENTER = 13,
  KEY_ESC = 27,
  KEY_F1 = 315,
  KEY_F10 = 324,
  KEY_HOME = 327,
  KEY_UP = 328,
  KEY_PGUP = 329,
  KEY_LEFT = 331,
  KEY_RIGHT = 333,
  KEY_END = 335,
  KEY_DOWN = 336,
  KEY_PGDN = 337,
  KEY_INS = 338,
  KEY_DEL = 339,
};

inline constexpr int KEYRING_SIZE = 128;  // holds at most 127 keys

struct KeyRing {
  std::array<uint16_t, KEYRING_SIZE> slots;
  uint16_t read;  // equal to write: empty
  uint16_t write;
  uint16_t esc_count;  // Esc is counted, never queued
  uint16_t last_tick;  // low word of the tick counter at the last poll
};
extern KeyRing con_ring;

// Keyboard flags.
extern uint16_t con_paused;          // output paused by Ctrl-S
extern uint16_t con_raw_keys;        // full-screen editors: Ctrl-S a key, F1 not expanded
extern int& con_typeahead;           // SET TYPEAHEAD (set_typeahead); 0 = keys are thrown away before reads
extern uint16_t con_cmdline_active;  // command-line editor reading: F1 always expands
extern uint16_t con_f10_raw;         // F10 returned as 324

// A command took an Esc under SET ESCAPE; the break check hands it on.
extern bool break_flag;

// Function-key texts: user texts (handles of zero-terminated texts, 0 = the
// default applies) and the running macro.
inline constexpr int FKEY_COUNT = 10;
struct FunctionKeyMacros {
  std::array<MemHandle, FKEY_COUNT> user;
  int running;        // -1 none, else the key 0..9 whose text plays
  bool from_user;     // the text is the user's block (dereferenced per key)
  uint16_t position;  // next byte of the text
};
extern FunctionKeyMacros con_fkeys;
extern const char* const con_fkey_defaults[FKEY_COUNT];

// --- Video state ---------------------------------------------------------------
struct VideoState {
  uint8_t attribute;  // current attribute
  uint8_t columns;
  uint8_t output_rows;  // rows output fills before it scrolls (22 with the status area)
  uint16_t screen_rows;
  uint16_t segment;  // B800h colour, B000h monochrome
  uint8_t mode;
  uint8_t page;
  uint16_t bios_output;  // write through the BIOS teletype instead of video memory
  uint8_t win_top, win_left, win_bottom, win_right;  // the scrolling window
  uint8_t window_colour;                             // SET COLOR standard colour; fills scrolled lines
};
extern VideoState con_video;

// --- Keyboard --------------------------------------------------------------------
void con_poll_keyboard();
void con_accept_bios_key(uint16_t key_word);
void con_ring_push(uint16_t key);
int con_key_waiting();
uint16_t con_ring_pop();
uint16_t con_get_key();
uint16_t con_wait_key();
int con_key_pressed();
// Takes a counted Esc (polling at a new tick); inline, a few loads while the
// tick stands and none was counted.
int con_take_escape_now();
inline int con_take_escape() {
  if (uint16_t(bios_ticks()) == con_ring.last_tick && !con_ring.esc_count) return 0;
  return con_take_escape_now();
}
void con_flush_ring();
void con_flush_input();
void con_stuff_keys(const char* text);
// The break check: polls at a new tick, then hands on a waiting Esc (SET
// ESCAPE) or a typed key (ON KEY). Inline, it costs a few loads while the tick
// stands and nothing waits.
void con_check_break_now();
inline void con_check_break() {
  if (uint16_t(bios_ticks()) == con_ring.last_tick && con_ring.read == con_ring.write &&
      !con_ring.esc_count && !break_flag)
    return;
  con_check_break_now();
}
void con_show_shift_state();
void con_poll_pause();

// --- Screen ----------------------------------------------------------------------
void con_set_cursor(int row, int column);
void con_get_cursor(int* row, int* column);
void con_write_char(uint8_t ch);
void con_write_text(const char* text);
void con_write_cell(uint8_t ch);
void con_put_char(uint8_t ch);
void con_write_text_attr(const char* text);
void con_put_text(const char* text);
void con_set_attribute(uint8_t attribute);
void con_detect_video();
void con_clear_window();
void con_clear_screen();
void con_clear_to_eol();
// Rectangle corners packed as row << 8 | column; direction 0 up, 1 down;
// 0 lines clears it.
void con_scroll(int lines, int direction, uint16_t top_left, uint16_t bottom_right);
void con_cursor_off();
void con_cursor_on();
void con_bell();
void con_teletype(uint8_t ch);

// --- DOS ---------------------------------------------------------------------------
// Critical-error handler: (error code, device information) -> 0 Ignore,
// 1 Retry, 2 Abort, 3 Fail. The stand-in calls the installed hook where DOS
// would raise interrupt 24h.
using Int24Handler = int (*)(int error, int device);
extern Int24Handler con_int24_previous;  // what the hook asks; default: what DOS asks
extern Int24Handler con_int24_active;    // the installed handler (0 until installed)
void con_install_int24();
int con_int24_hook(int error, int device);
int con_dos_extended_error();
void con_nop();

// Back to the state of a fresh start (tests).
void con_reset();

extern uint16_t get_insert_flag;  // the editors' insert mode, shown as Ins
// Shows the shift-key indicators (Ins, Caps, Num) where the screen keeps
// them: installed by the status line; empty, nothing is shown.
extern void (*con_shift_state_hook)();
