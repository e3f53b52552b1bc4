// Placeholders for what the table engine calls in modules not built yet
// (SET FIELDS, SET COLOR, relations, format files, scopes, index files).
// Each is weak: the real definition wins when it lands. Until index files
// exist no area has an index, so the index entries are never reached except
// through an INDEX list, which is refused.
#include "engine/table.h"
#include "engine/workarea.h"
#include "interp/error.h"
#include "screen/status_line.h"
#include "services/file_table.h"

__attribute__((weak)) bool set_fields = false;
__attribute__((weak)) bool rel_moved = false;
__attribute__((weak)) uint8_t colour_standard = 0x07;
__attribute__((weak)) uint8_t colour_enhanced = 0x70;
__attribute__((weak)) void rel_close_area(int) {}
__attribute__((weak)) void format_close() {}
__attribute__((weak)) void area_go_top() {
  WorkArea& a = *area_current_ptr;
  if (a.flags & AREA_OPEN) table_goto(a, 1);
}

__attribute__((weak)) int index_alloc_slot() { err_raise(1); }
__attribute__((weak)) void index_open(int, const char*, int file) {
  file_close(file);
  err_raise(1);
}
__attribute__((weak)) void index_close(int) {}
__attribute__((weak)) int index_next(int) { return -1; }
__attribute__((weak)) bool index_in_use(int) { return false; }
__attribute__((weak)) int index_owner(int) { return -1; }
__attribute__((weak)) int index_file(int) { return -1; }
__attribute__((weak)) bool index_exclusive(int) { return true; }
__attribute__((weak)) int index_key_length(int) { return 0; }
__attribute__((weak)) uint8_t* index_old_key(int) {
  static uint8_t none[1];
  return none;
}
__attribute__((weak)) void index_read_header(int) {}
__attribute__((weak)) void index_write_header(int) {}
__attribute__((weak)) void index_eval_key(int, ValueSlot& key) { key = ValueSlot{}; }
__attribute__((weak)) int index_delete_key(int, const uint8_t*, int32_t) { return 0; }
__attribute__((weak)) int index_insert_key(int, const uint8_t*) { return 0; }

// READ sets these when it lands; until then no READ has run.
__attribute__((weak)) int read_last_key = 0;
__attribute__((weak)) bool read_updated = false;
