// Placeholders for every handler of the tables that is not built yet.
// Each raises error 1 ("command or object not available"), so an unbuilt
// command or function answers with a message instead of crashing.
//
// Whoever builds a handler deletes its line here. The stubs are weak, so a
// real definition elsewhere wins at link time even before its line goes.
#include "interp/error.h"
#include "interp/handlers.h"

#define UNBUILT(name) __attribute__((weak)) void name() { err_raise(1); }

// Command handlers.
UNBUILT(cmd_append)
UNBUILT(cmd_at)
UNBUILT(cmd_browse)
UNBUILT(cmd_copy)
UNBUILT(cmd_create)
UNBUILT(cmd_menu)
UNBUILT(cmd_read)
UNBUILT(ovl_cmd_change)
UNBUILT(ovl_cmd_edit)
UNBUILT(ovl_cmd_help)
UNBUILT(ovl_cmd_join)
UNBUILT(ovl_cmd_label)
UNBUILT(ovl_cmd_report)
UNBUILT(ovl_cmd_sort)
UNBUILT(ovl_cmd_update)


