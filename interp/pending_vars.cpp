// Placeholders for services the variable code calls that other modules have
// not built yet. Weak: the real definitions win at link time. To be removed
// when they land.

#include "interp/var_commands.h"

// Loaded modules: none can be loaded yet, so none is released.
__attribute__((weak)) void ovl_release_module(const char*) {}
