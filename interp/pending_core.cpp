// Placeholders for what the interpreter's core calls in modules not built
// yet. Each is weak: the real definition wins when it lands.
#include "interp/error.h"
#include "interp/loop.h"
#include "interp/pending_core.h"

// No program store yet: a program loop has nothing to run.
__attribute__((weak)) void exec_expand_macros(int) { err_raise(1); }
