// Macro substitution: text lines (code 0x01) that hold the macro character
// are expanded when they run, compiled into the command area and run there.
#pragma once
#include <cstddef>
#include <cstdint>

struct ValueSlot;

inline constexpr char macro_char = '&';
inline constexpr int MACRO_BUFFER_SIZE = 512;
inline constexpr int MACRO_TEXT_LIMIT = 256;  // expanded text stays below this
inline constexpr int MACRO_MAX_SUBSTITUTIONS = 256;
inline constexpr int MACRO_NAME_CHARS = 11;

// Expands the text line whose text starts at code_ptr (just behind its 0x01)
// and leaves the compiled line in command_area. With flag 0 the text is
// compiled as it stands. The line form is read from the current code span:
// a store line (its span ends with the text) or a prompt line (ended by a
// zero byte). Errors 206, 209 and the compile errors of the expanded text.
void exec_expand_macros(int flag);

// Puts the value's text in place of buffer[start, end); length is the text
// length before and after. Error 209 when the text would reach 256
// characters.
void exec_splice_macro_value(char* buffer, size_t start, size_t end, size_t& length, const ValueSlot& value);

// Substitutes every macro reference in the zero-ended text of buffer
// (MACRO_BUFFER_SIZE bytes, length below 256); returns the new length.
size_t macro_substitute(char* buffer, size_t length);
