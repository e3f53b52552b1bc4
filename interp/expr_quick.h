// The quick evaluator: an expression made only of memory variables, fields
// of the current work area, literals, the operators and IIF() is run without
// the value stack, reading texts where they lie. It changes nothing but the
// result and code_ptr, so when it meets anything else (a function, an array,
// another area, a value that would raise an error) it gives up and the full
// evaluator runs the expression from its start.
#pragma once

#include "services/value_slot.h"

// Runs the expression at code_ptr (on its 0xFC byte) into slot, leaving
// code_ptr behind its 0xFD; false, with nothing changed, when the full
// evaluator must run it.
bool expr_quick(ValueSlot& slot);
// The name or M->name item at code_ptr loaded into slot as the full
// evaluator's operand reader loads it; the bytes of the item, with code_ptr
// left on it, or 0 when the reader must (another area, an array, a screen,
// what would raise an error).
int expr_quick_name(ValueSlot& slot);
