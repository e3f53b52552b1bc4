// Placeholders for services the evaluator calls that other modules have not
// built yet. Weak: the real definitions win at link time. To be removed
// when they land.
#include "interp/value_stack.h"

#if !__has_include("interp/set_words.h")
__attribute__((weak)) uint16_t set_exact = 0;
__attribute__((weak)) uint16_t set_decimals = 2;
#endif

// Variable table: no arrays yet.
__attribute__((weak)) int var_array_info(int, int& columns) {
  columns = 0;
  return 0;
}
__attribute__((weak)) void var_load_element(int, int, ValueSlot& value) {
  val_set_integer(value, 0, 1);
}

// Identifier dictionary.
__attribute__((weak)) const char* name_text(int, char* buffer) {
  buffer[0] = 0;
  return buffer;
}

// Work areas: area 1 is current; no relations.
__attribute__((weak)) int area_current_number() { return 1; }
__attribute__((weak)) void rel_sync_child(int) {}
