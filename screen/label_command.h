// LABEL FORM name [scope] [FOR] [WHILE] [SAMPLE] [TO PRINTER | TO FILE name]:
// the labels of the records in the scope, `across` side by side, their blank
// content lines closed up. cmd_label is declared in interp/handlers.h.
#pragma once
#include <cstdint>

// Compiles a content expression into out (FC..FD): its length, 0 for an
// empty line, -n for error n (the compiler's; text left over is 200).
int label_compile_line(const char* text, uint8_t* out, int room);
