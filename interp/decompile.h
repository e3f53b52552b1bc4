// Compiled code back to source text: ECHO, HISTORY, the failing line after
// an error, ON ERROR's MESSAGE(1) and the key texts of indexes. The text
// compiles again to the same code.
#pragma once
#include <cstdint>

// Source text of the line at code_ptr (its command code) into buffer
// (at least 512 bytes); code_ptr is left unchanged.
void decompile_current_line(char* buffer);
// Source text of the compiled line at line into buffer of size bytes.
void decompile_line(const uint8_t* line, const uint8_t* end, char* buffer, int size);
// Source text of the expression at code_ptr (on its 0xFC); code_ptr moves
// behind it.
void decompile_expression(char* buffer);
// Source text of the reference element at code_ptr; code_ptr moves behind it.
void decompile_reference(char* buffer);
// Prints the line being run on a line of its own, as output starts: mode 0
// before a program line (SET ECHO), 1 after an error message.
void decompile_echo_line(int mode);
