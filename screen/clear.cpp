// CLEAR and the whole-screen clear. CLEAR ALL closes every area even when
// one of them fails to close, releases the variables, and only then reports
// the failure.
#include "screen/clear.h"

#include "engine/file_commands.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/do_control.h"
#include "base/error_raise.h"
#include "interp/handlers.h"
#include "interp/program_files.h"
#include "interp/program_store.h"
#include "interp/set_command.h"
#include "interp/startup.h"
#include "interp/variables.h"
#include "screen/get_list.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/storage_pools.h"

namespace {

void clear_gets() {
  if (read_callback_running()) err_raise(ERR_DURING_READ);
  get_clear_all();
}

void clear_all() {
  int failed = 0;
  try {
    ErrorGuard guard;
    area_close_databases();
  } catch (const ErrorRaised& e) {
    failed = e.number;
  }
  var_clear_all();
  if (failed) err_raise(failed);
}

void clear_fields() {
  for (int n = 1; n < MAX_WORK_AREAS; ++n) {
    WorkArea& a = work_areas[size_t(n)];
    if (!(a.flags & AREA_OPEN) || !a.fields) continue;
    for (int i = 0; i < a.field_count; ++i) a.fields[i].out_of_list = 1;
  }
  area_set_fields_mode(0);
}

void clear_program() {
  if (do_level >= 0 && current_program) prog_next_line();
  prog_store_rebuild();
}

}  // namespace

void screen_clear_all() {
  con_clear_screen();
  con_set_cursor(0, 0);
  status_redraw(STATUS_FULL);
  if (!read_callback_running()) get_clear_all();
}

void cmd_clear() {
  code_need(1);
  switch (*code_ptr) {
    case CODE_LINE_END: screen_clear_all(); return;
    case KW_GETS:
    case KW_GET: clear_gets(); break;
    case KW_MEMORY: var_clear_all(); break;
    case KW_TYPEAHEAD: con_flush_input(); break;
    case KW_ALL: clear_all(); break;
    case KW_FIELDS: clear_fields(); break;
    case KW_PROGRAM: clear_program(); break;
    default: break;  // a word CLEAR does not know does nothing
  }
  ++code_ptr;
}
