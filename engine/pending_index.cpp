// Placeholder for what the index commands read from a module not built yet
// (the SET command's SET UNIQUE switch). Weak: the real one wins.
#include "engine/index_commands.h"

__attribute__((weak)) bool set_unique = false;
