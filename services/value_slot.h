// The value slot: one value of any type as evaluation, variables, fields
// and output pass it around.
#pragma once
#include <cstdint>

// Value type letters; 0 = no value.
enum : uint8_t {
  VT_NONE = 0,
  VT_CHAR = 'C',
  VT_NUMBER = 'N',
  VT_INTEGER = 'I',
  VT_DATE = 'D',
  VT_LOGICAL = 'L',
  VT_MEMO = 'M',
  VT_SCREEN = 'S',
};

inline constexpr int MAX_TEXT_LENGTH = 254;

struct ValueSlot {
  uint8_t type;     // value type letter
  int16_t width;    // N, I: display width; S: 4000; M: field index
  uint16_t info;    // N: decimals; C: text length; L: truth; M: work area
  int32_t integer;  // I: the value; S: handle of the screen image
  double real;      // N: the value; D: day number (0 blank); M: first block
  char text[256];   // C: the characters and a zero byte
};

// No value, every field cleared but the characters behind the first: what
// a slot's user reads of it.
inline void val_clear(ValueSlot& slot) {
  slot.type = VT_NONE;
  slot.width = 0;
  slot.info = 0;
  slot.integer = 0;
  slot.real = 0;
  slot.text[0] = 0;
}

// Slot setters. A text is cut to MAX_TEXT_LENGTH.
void val_set_logical(ValueSlot& slot, bool truth);
void val_set_integer(ValueSlot& slot, int32_t value, int width);
void val_set_number(ValueSlot& slot, double value, int width, int decimals);
void val_set_text(ValueSlot& slot, const char* text, int length);
