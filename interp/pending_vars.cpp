// Placeholders for services the variable code calls that other modules have
// not built yet. Weak: the real definitions win at link time. To be removed
// when they land.
#include "interp/dictionary.h"

// Program store: no kept code yet; the collection is all a rebuild can do.
__attribute__((weak)) void prog_store_rebuild() { name_collect_garbage(); }

#include "interp/var_commands.h"
#include "screen/value_output.h"

// Loaded modules: none can be loaded yet, so none is released.
__attribute__((weak)) void ovl_release_module(const char*) {}
// Program store: lines run from the command area already.
__attribute__((weak)) void prog_copy_line_to_command_area() {}
