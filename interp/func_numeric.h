// Numeric and date built-in functions: the opcode handlers func_abs ...
// func_iif (declared in interp/handlers.h), and the reading of a number
// from text that VAL() and SEEK share.
#pragma once

struct ValueSlot;

// The number at the start of text (blanks, an optional sign, digits with at
// most one point; anything after it is ignored) into slot with the width
// and decimals it was written with: type I for up to five digits without a
// point worth at most 65535 (as a literal would compile), else N. Text that
// starts with no number gives I 0 of width 1. Text beginning with '*' (an
// overflowed numeric field) gives the largest double, width 4.
void num_from_text(const char* text, ValueSlot& slot);
