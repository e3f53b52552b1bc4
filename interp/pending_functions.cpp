// Placeholder for what the string functions call in a module not built yet.
// Weak: the real definition wins when it lands.
#include "interp/error.h"
#include "interp/value_stack.h"

// The picture formatter: until it exists TRANSFORM() is not available.
__attribute__((weak)) int pict_format(ValueSlot&, char*, char*, int) { err_raise(1); }
