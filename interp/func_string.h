// String built-in functions: the opcode handlers func_asc ... func_soundex
// (declared in interp/handlers.h) and the switch that INDEX uses to keep
// TRIM, RTRIM and LTRIM from changing a key's length.
#pragma once
#include <cstdint>

// While set, TRIM, RTRIM and LTRIM return their argument unchanged.
extern uint16_t trim_suppressed;

// The four-character phonetic code of text (length bytes) into out (5 bytes
// with the zero byte).
void str_soundex(const char* text, int length, char* out);
