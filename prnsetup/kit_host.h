// prnsetup screen kit: the two host backends of the real program. The
// terminal backend runs when standard input and output are a terminal; the
// stdio backend, without a terminal, reads keys from standard input and prints
// the final screen as text at the end.
#pragma once
#include "prnsetup/kit_screen.h"

extern const KitBackend kit_terminal_backend;
extern const KitBackend kit_stdio_backend;

// Raw mode, alternate screen, and the restore on exit and on signals; false
// when standard input or output is not a terminal.
bool kit_terminal_start();
// Puts the terminal back as it was (also run at exit).
void kit_terminal_stop();

// Prints the screen model as UTF-8 lines without trailing blanks, leaving out
// blank lines before the first and after the last written one.
void kit_stdio_dump();

// A real sleep, resumed after signals.
void kit_host_sleep_ms(int ms);
