// DISPLAY MEMORY and LIST MEMORY [TO PRINTER]: every memory variable,
// public ones first, then the private ones from the oldest level (name,
// Pub or Priv, the hidden mark, type and value, or an array's dimensions),
// and the totals of the variable table and the string heap.
#include <cstdio>
#include <cstring>

#include "services/dictionary.h"
#include "interp/variables.h"
#include "platform/cp866.h"
#include "screen/listing.h"
#include "screen/value_output.h"

namespace {

// What a slot shows: the type letter, and the value's text or the array's
// dimensions.
void value_part(int index, char* out, std::size_t size) {
  const VariableSlot& target = var_table[var_resolve_slot(index)];
  if (target.type == VAR_ARRAY) {
    int rows = slot_word(target, 1), columns = slot_word(target, 2);
    if (columns) std::snprintf(out, size, "%c  (%4d,%4d)     ", 'A', rows, columns);
    else std::snprintf(out, size, "%c       (%4d)     ", 'A', rows);
    return;
  }
  ValueSlot value{};
  var_load_slot(index + 1, value, 0);
  char text[PRINT_LINE_SIZE];
  print_value_text(value, text);
  char type = value.type == VT_INTEGER ? 'N' : char(value.type);
  if (value.type == VT_CHAR) {
    std::snprintf(out, size, "%c  \"%s\"", type, text);
    return;
  }
  const char* shown = text;
  while (*shown == ' ') ++shown;  // a number without its display width's blanks
  std::snprintf(out, size, "%c  %s", type, shown);
}

bool variable_line(ListPage& page, int index) {
  const VariableSlot& s = var_table[index];
  char name[11];
  name_text(s.name, name);
  char value[PRINT_LINE_SIZE + 32];
  value_part(index, value, sizeof value);
  char line[PRINT_LINE_SIZE + 64];
  std::snprintf(line, sizeof line, "%-12s%s%s%s", name, (s.owner & VAR_PUBLIC) ? "Pub   " : "Priv  ",
                s.hidden ? "(hidden)  " : "", value);
  return list_line(page, line);
}

// Bytes in the string heap's free ring.
unsigned heap_free_bytes() {
  unsigned total = 0;
  uint16_t start = var_heap_free_head;
  if (!start) return 0;
  uint16_t x = start;
  int guard = var_heap_size;
  do {
    total += var_heap_size_of(x);
    x = var_heap_next(x);
  } while (x != start && --guard > 0);
  return total;
}

void memory_lines(int display) {
  ListPage page{display};
  int active = 0;
  for (int i = 0; i < var_public_count; ++i) {
    if (var_table[i].type == VAR_FREE) continue;
    ++active;
    if (!variable_line(page, i)) return;
  }
  for (int i = var_capacity - 1; i >= var_private_base; --i) {
    if (var_table[i].type == VAR_FREE) continue;
    ++active;
    if (!variable_line(page, i)) return;
  }
  unsigned free_bytes = heap_free_bytes();
  unsigned used_bytes = unsigned(var_heap_size) > free_bytes ? unsigned(var_heap_size) - free_bytes : 0;
  char line[128];
  std::snprintf(line, sizeof line, "%5d активных переменных   %5u бт занято "_cp, active, used_bytes);
  if (!list_line(page, line)) return;
  std::snprintf(line, sizeof line, "%5d переменных осталось   %5u бт свободно    "_cp, var_capacity - active,
                free_bytes);
  list_line(page, line);
}

}  // namespace

void list_memory(int display) {
  ListPrinter printer;
  list_read_to_printer();
  list_guarded(printer, [&] {
    memory_lines(display);
    out_char('\n');
  });
}
