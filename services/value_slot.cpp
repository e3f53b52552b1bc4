// The slot setters.
#include "services/value_slot.h"

#include <cstddef>
#include <cstring>

// Each setter writes the type and just the members that type uses, so the others keep what an
// earlier value left and a reader must go by the type first.
void val_set_logical(ValueSlot& slot, bool truth) {
  slot.type = VT_LOGICAL;
  slot.info = truth ? 1 : 0;
  slot.width = 0;
}

void val_set_integer(ValueSlot& slot, int32_t value, int width) {
  slot.type = VT_INTEGER;
  slot.integer = value;
  slot.info = 0;
  slot.width = static_cast<int16_t>(width);
}

void val_set_number(ValueSlot& slot, double value, int width, int decimals) {
  slot.type = VT_NUMBER;
  slot.real = value;
  slot.width = static_cast<int16_t>(width);
  slot.info = static_cast<uint16_t>(decimals);
}

void val_set_text(ValueSlot& slot, const char* text, int length) {
  if (length > MAX_TEXT_LENGTH) length = MAX_TEXT_LENGTH;
  if (length < 0) length = 0;
  // The source may lie inside this slot's own text, so the copy must allow overlap.
  std::memmove(slot.text, text, static_cast<size_t>(length));
  slot.text[length] = 0;
  slot.type = VT_CHAR;
  slot.info = static_cast<uint16_t>(length);
}
