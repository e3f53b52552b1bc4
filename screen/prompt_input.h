// Line-mode input: ACCEPT, INPUT and WAIT, the one-key read that also gives
// the listings their page pause, and the TEXT ... ENDTEXT blocks of programs.
// The command handlers are declared in interp/handlers.h.
#pragma once
#include <cstdint>

// The default prompt of WAIT and of the page pause.
extern const char* const wait_default_prompt;

// Writes the prompt (nullptr: the default one; empty: nothing) and waits for
// one key. Esc under SET ESCAPE sets break_flag. F1..F10 come back as
// (59 - scan code) mod 256: F1 0, F2 255, ... F10 247.
uint16_t wait_read_key(const char* prompt);

// Adds `lines` to *counter; when that takes it above 20 it pauses with the
// default prompt and starts again from 0. Returns break_flag.
int wait_page_pause(int* counter, int lines);
