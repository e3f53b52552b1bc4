// Macro substitution: the expansion of text lines, the splice of a
// variable's text into the line, and the handler of code 0x01.
#include "interp/macro.h"

#include <cstring>

#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/tables.h"
#include "interp/value_stack.h"
#include "interp/variables.h"

namespace {

// A compiled program's text line may carry a control command's line offset
// behind its text: an integer element of four bytes and the end byte.
constexpr int TRAILER_SIZE = 5;

// The character variable named by name (its first characters significant
// as the compiler's), loaded into value; false when there is none.
bool macro_variable(const char* name, ValueSlot& value) {
  int id = name_lookup(name, 0);
  if (id < 0) return false;
  int newest = var_newest_slot(id);
  if (newest < 0 || var_table[newest].hidden) return false;
  if (var_table[var_resolve_slot(newest)].type != VT_CHAR) return false;
  var_load_slot_raw(newest + 1, value, 0);
  return value.type == VT_CHAR;
}

// Tries the reference at buffer[at] (on the macro character); true when it
// was replaced.
bool substitute_at(char* buffer, size_t at, size_t& length) {
  auto next = uint8_t(buffer[at + 1]);
  if (next == 0 || lex_char_digit(next) >= 0 || lex_char_name(next) == 0) return false;
  char name[MACRO_NAME_CHARS + 1];
  size_t end = at + 1;
  int k = 0;
  while (k < MACRO_NAME_CHARS && buffer[end] && lex_char_name(uint8_t(buffer[end])))
    name[k++] = char(lex_char_name(uint8_t(buffer[end++])));
  name[k] = 0;
  if (buffer[end] == '.') ++end;
  ValueSlot value;
  if (!macro_variable(name, value)) return false;
  exec_splice_macro_value(buffer, at, end, length, value);
  return true;
}

// The text of the line at code_ptr into buffer, zero-ended, without its
// final line feed; a store line's trailer goes to trailer. Returns the length.
size_t copy_line_text(char* buffer, uint8_t* trailer, bool& has_trailer) {
  const uint8_t* text = code_ptr;
  size_t n = 0;
  bool store_line = false;
  if (code_span_begin == code_ptr - 1 && code_span_end >= code_ptr) {
    n = size_t(code_span_end - code_ptr);
    const void* zero = std::memchr(text, 0, n);
    store_line = zero == nullptr;
    if (zero) n = size_t(static_cast<const uint8_t*>(zero) - text);
  } else {
    n = strnlen(reinterpret_cast<const char*>(text), CODE_LINE_MAX);
  }
  if (n >= MACRO_BUFFER_SIZE) n = MACRO_BUFFER_SIZE - 1;
  // Only store lines carry a trailer: a typed line may end in 0xFE itself.
  has_trailer = store_line && n >= TRAILER_SIZE && text[n - 1] == CODE_LINE_END;
  if (has_trailer) {
    n -= TRAILER_SIZE;
    std::memcpy(trailer, text + n, TRAILER_SIZE);
  }
  std::memcpy(buffer, text, n);
  if (n > 0 && buffer[n - 1] == '\n') --n;
  buffer[n] = 0;
  return n;
}

}  // namespace

void exec_splice_macro_value(char* buffer, size_t start, size_t end, size_t& length, const ValueSlot& value) {
  size_t text_length = value.info;
  size_t reference = end - start;
  size_t new_length = length + text_length - reference;
  if (new_length >= MACRO_TEXT_LIMIT) err_raise(ERR_LINE_TOO_LONG);
  std::memmove(buffer + start + text_length, buffer + end, length - end + 1);
  std::memcpy(buffer + start, value.text, text_length);
  length = new_length;
}

size_t macro_substitute(char* buffer, size_t length) {
  // Only substitutions count: a text that names itself ends here with 206,
  // and "&" characters left as written are not counted again on every scan.
  int substitutions = 0;
  size_t at = 0;
  for (;;) {
    // A "&&" comment is left as it is; a value may move where it starts.
    size_t limit = compile_comment_start(buffer, length);
    if (at >= limit) break;
    const char* found = static_cast<const char*>(std::memchr(buffer + at, macro_char, limit - at));
    if (!found) break;
    at = size_t(found - buffer);
    if (!substitute_at(buffer, at, length)) {
      ++at;
      continue;
    }
    if (++substitutions > MACRO_MAX_SUBSTITUTIONS) err_raise(ERR_TOO_MANY_MACROS);
    at = 0;  // the value may hold macros itself
  }
  return length;
}

void exec_expand_macros(int flag) {
  char buffer[MACRO_BUFFER_SIZE];
  uint8_t trailer[TRAILER_SIZE];
  bool has_trailer = false;
  size_t length = copy_line_text(buffer, trailer, has_trailer);
  if (length >= MACRO_TEXT_LIMIT) err_raise(ERR_LINE_TOO_LONG);
  if (flag != 0) length = macro_substitute(buffer, length);
  text_block_open = false;
  int n = compile_line(buffer, command_area, COMMAND_AREA_SIZE);
  if (n < 0) err_raise(-n);
  if (has_trailer) {
    // The offset element follows the compiled operands, and the line keeps
    // its end byte for every reader that walks to it.
    if (n - 1 + TRAILER_SIZE > COMMAND_AREA_SIZE) err_raise(ERR_CODE_TOO_LONG);
    std::memcpy(command_area + n - 1, trailer, TRAILER_SIZE);
  }
}

void cmd_macro_line() {
  exec_expand_macros(1);
  code_set_command_area();
  exec_line_start = code_ptr;
  uint8_t code = *code_ptr++;
  dispatch_handler(code)();
}
