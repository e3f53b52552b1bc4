// Placeholders (weak) for what SET calls in modules not built yet: the
// SET FIELDS list of the field-list module, the format files and the
// full-screen settings menu. The real definitions win when they land.
#include "engine/workarea.h"
#include "interp/code.h"
#include "interp/error.h"
#include "interp/references.h"
#include "interp/set_command.h"

__attribute__((weak)) void area_set_fields_mode(int on) { set_fields = on != 0; }

// SET FIELDS TO ALL | nothing | a list of field references.
__attribute__((weak)) void area_set_fields_list() {
  WorkArea& a = *area_current_ptr;
  bool open = a.flags & AREA_OPEN;
  code_need(1);
  if (*code_ptr == 21) {  // ALL
    ++code_ptr;
    for (int i = 0; open && i < a.field_count; ++i) a.fields[i].out_of_list = 0;
    set_fields = true;
    return;
  }
  if (*code_ptr == CODE_LINE_END) {
    for (int i = 0; open && i < a.field_count; ++i) a.fields[i].out_of_list = 1;
    return;
  }
  set_fields = false;
  for (;;) {
    VariableRef ref{};
    var_parse_ref(ref, REF_FIELD_ONLY | REF_MUST_RESOLVE);
    if (ref.area < 1 || ref.area >= MAX_WORK_AREAS || ref.field < 0) err_raise(129);
    work_areas[size_t(ref.area)].fields[ref.field].out_of_list = 0;
    code_need(1);
    if (*code_ptr != 7) break;
    ++code_ptr;
  }
  set_fields = true;
}

__attribute__((weak)) void set_format_file(const char* name) {
  if (name && *name) err_raise(1);
  format_close();
}

// Until the full-screen menu exists a bare SET says it is not available.
__attribute__((weak)) void ovl_set_menu() { err_raise(1); }
