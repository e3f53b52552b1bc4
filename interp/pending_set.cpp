// Placeholders (weak) for what SET calls in modules not built yet: the
// format files and the full-screen settings menu. The real definitions win
// when they land.
#include "engine/workarea.h"
#include "interp/code.h"
#include "interp/error.h"
#include "interp/references.h"
#include "interp/set_command.h"

__attribute__((weak)) void set_format_file(const char* name) {
  if (name && *name) err_raise(1);
  format_close();
}

// Until the full-screen menu exists a bare SET says it is not available.
__attribute__((weak)) void ovl_set_menu() { err_raise(1); }
