// Terminal backend internals (used by backend.cpp only): raw mode, the
// alternate screen, the renderer of the video memory and the key input.
#pragma once
#include <string>

bool term_start();              // false when the terminal cannot be set up
void term_stop();               // restores the terminal (idempotent)
void term_emergency_restore();  // async-signal-safe restore
void term_flush();              // draws what changed
void term_poll_input(int timeout_ms, bool* ended);
void term_suspend();
void term_resume();
void term_bell();
void term_size(int* rows, int* cols);
int term_lock_keys();                          // Num Lock 0x20, Caps Lock 0x40 (Linux console)
void term_note_resize();                       // from SIGWINCH
void term_note_continue();                     // from SIGCONT
void term_set_exit_message(std::string utf8);  // shown once the terminal is given back
unsigned long long term_bytes_written();       // to the terminal since the start

// What a terminal named by TERM can do.
struct TermKind {
  bool alt_screen;    // an alternate screen that leaves the user's as it was
  bool cursor_shape;  // the cursor-shape sequence (CSI n SP q)
};
TermKind term_kind_of(const char* term);
