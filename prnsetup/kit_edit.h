// prnsetup screen kit: numeric entry fields (a real and a 16-bit integer).
#pragma once
#include <cstdint>
#include <string_view>

// Where and how a field is shown: the prompt at (col,row), the field of
// `length` cells right after it.
struct KitField {
  std::string_view prompt;
  int row = 1, col = 1, length = 1;
  unsigned char prompt_attr = 0x07, field_attr = 0x07;
};

// Edits `value` inside [lo, hi]. Enter takes a valid value (and clears
// `abandoned`); a value that is empty, unreadable or out of range is refused
// with a beep and the editing goes on. Esc, or the end of input, sets
// `abandoned` and leaves `value` as it was.
void kit_edit_real(const KitField& f, int decimals, double lo, double hi, bool& abandoned, double& value);
void kit_edit_int(const KitField& f, int16_t lo, int16_t hi, bool& abandoned, int16_t& value);
