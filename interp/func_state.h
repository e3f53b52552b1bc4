// Built-in functions that report the state of the work areas and locks,
// the keyboard, the screen and printer positions, the last error and the
// environment (their handlers are declared in interp/handlers.h).
#pragma once
#include <cstdint>

// The external number ERROR() reports for an internal error number
// (number + 1000 when the table has none).
int error_external_number(int number);
// INKEY()'s value of a key code.
int inkey_map_key(int key);

// What READ leaves for READKEY() and UPDATED(); READ sets them.
extern int read_last_key;
extern bool read_updated;
