// EDIT and CHANGE: the records of a scope one by one on the record-entry
// screen, PgDn and PgUp moving through the scope; and the interactive
// APPEND. The command line is copied first: a format file run by the
// screen reuses the command area and the program window.
#include "engine/record_entry.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "engine/append.h"
#include "engine/area_commands.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/handlers.h"
#include "platform/cp866.h"
#include "screen/edit_screen.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "storage/workarea.h"

namespace {

// The scope of EDIT as a range that the screen walks both ways: forward
// while NEXT has records left, backward no further than where it began
// (with a scope clause); the table's ends, WHILE and FOR everywhere.
struct EntryWalk {
  ScopeSpec spec;
  bool bounded_back = false;
  int32_t taken = 0;  // steps from the first record

  bool step(int direction) {
    WorkArea& a = *area_current_ptr;
    int32_t from = a.current_record;
    int32_t remaining = spec.remaining, steps = taken;
    for (;;) {
      if (direction > 0 ? remaining <= 0 : (bounded_back && steps <= 0)) break;
      area_skip(direction);
      if (remaining != SCOPE_NO_LIMIT) remaining -= direction;
      steps += direction;
      if (a.flags & (direction > 0 ? AREA_EOF : AREA_BOF)) break;
      if (spec.while_cond && !scope_test(spec.while_cond)) break;
      if (spec.for_cond && !scope_test(spec.for_cond)) continue;
      spec.remaining = remaining;
      taken = steps;
      return true;
    }
    table_goto(a, from);
    a.flags &= uint8_t(~(AREA_BOF | AREA_EOF));
    return false;
  }
};

// The rest of the line into line, code_ptr on its copy.
void copy_line(std::array<uint8_t, COMMAND_AREA_SIZE>& line) {
  size_t n = code_span_end > code_ptr ? size_t(code_span_end - code_ptr) : 0;
  n = std::min(n, line.size() - 1);
  std::memcpy(line.data(), code_ptr, n);
  line[n] = CODE_LINE_END;
  code_set(line.data(), line.data(), line.data() + n + 1);
}

void writable(const WorkArea& a) {
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
}

void edit_command(const char* mode_text) {
  std::array<uint8_t, COMMAND_AREA_SIZE> line;
  copy_line(line);
  WorkArea& a = area_require_table();
  writable(a);
  EntryWalk walk;
  int first = scope_parse(walk.spec, SCOPE_UNLIMITED | SCOPE_NO_LOCK);
  walk.bounded_back = walk.spec.has_scope != 0;
  EditSession session(mode_text);
  if (code_peek() == CODE_EXPR_BEGIN) {
    double n = scope_eval_number();
    if (!(n >= 1 && n <= double(table_record_count(a)))) err_raise(ERR_RECORD_RANGE);
    table_goto(a, int32_t(n));
    first = 0;
  }
  if (first != 0) return;
  for (;;) {
    int state = edit_screen(EDIT_MODE_RECORD, area_current);
    if (state == EDIT_EXIT_ABANDON) table_reread(a);
    lock_release(a, LOCK_CLASS_AUTOMATIC);
    if (state == EDIT_EXIT_PREVIOUS) walk.step(-1);
    else if (state != EDIT_EXIT_NEXT || !walk.step(1)) break;
  }
}

// A new record with nothing in it but blanks.
bool blank_record(const WorkArea& a) {
  return std::all_of(a.record, a.record + a.record_length, [](uint8_t b) { return b == ' '; });
}

}  // namespace

void cmd_edit() { edit_command("EDIT"); }
void cmd_change() { edit_command("CHANGE"); }

void table_append_interactive(bool create) {
  WorkArea& a = area_require_table();
  writable(a);
  EditSession session(create ? "CREATE" : "APPEND");
  if (!lock_acquire(a, LOCK_KIND_FILE_AUTO)) err_raise(ERR_FILE_IN_USE);
  int32_t next = table_record_count(a) + 1;
  for (;;) {
    int32_t count = table_record_count(a);
    bool fresh = next > count;
    if (fresh) {
      table_new_record(a, count);
      next = count + 1;
    } else {
      table_goto(a, next);
    }
    int state = edit_screen(fresh ? EDIT_MODE_APPEND : EDIT_MODE_RECORD, area_current);
    bool drop = state == EDIT_EXIT_ABANDON || (state == EDIT_EXIT_PREVIOUS && !edit_record_changed);
    // A new record left blank is not added: it ends APPEND.
    bool left_blank = fresh && state != EDIT_EXIT_PREVIOUS && blank_record(a);
    if (drop || left_blank) table_reread(a);
    else if (fresh || edit_record_changed) table_write_record(a);
    if (left_blank) break;
    if (state == EDIT_EXIT_PREVIOUS) next = std::max(next - 1, int32_t(1));
    else if (state == EDIT_EXIT_NEXT) ++next;
    else break;
  }
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  int32_t count = table_record_count(a);
  if (count > 0 && a.current_record > count) table_goto(a, count);
}
