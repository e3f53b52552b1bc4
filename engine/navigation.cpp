// Navigation commands: GO and GOTO, SKIP, LOCATE and CONTINUE with the
// saved search of each work area, SELECT, and the FOUND report of a search.
#include "engine/navigation.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/relations.h"
#include "engine/scope.h"
#include "storage/table.h"
#include "interp/code.h"
#include "services/dictionary.h"
#include "base/error_raise.h"
#include "interp/eval.h"
#include "services/number_format.h"
#include "interp/program_store.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "services/output.h"
#include "engine/area_commands.h"

LocateState locate_state{};

namespace {

// The format must hold exactly one %ld, since the record number is passed as a long; text beyond
// 47 characters is cut off.
void talk_record(const char* format, int32_t record) {
  if (!set_talk) return;
  char text[48];
  std::snprintf(text, sizeof text, format, long(record));
  out_message(text);
}

void (*previous_relink_hook)() = nullptr;

// Names that the engine's kept code uses survive a reset of the store: the
// saved LOCATE conditions, active filters and relation expressions.
void relink() {
  // The hook found at installation runs first, so whoever set it still gets its names marked.
  if (previous_relink_hook) previous_relink_hook();
  locate_mark_names();
  for (int n = 1; n < MAX_WORK_AREAS; ++n) {
    const WorkArea& a = work_areas[size_t(n)];
    if (area_is_open(n) && a.filter_active) expr_mark_names(a.filter_code);
  }
  for (const RelationEntry& e : relation_table)
    if (e.in_use) expr_mark_names(e.expression);
}

bool install_relink() {
  previous_relink_hook = prog_relink_hook;
  prog_relink_hook = relink;
  return true;
}
// The initializer is what installs the hook, at program start and without a call from elsewhere.
const bool relink_installed = install_relink();

}  // namespace

void cmd_go() {
  WorkArea& a = area_require_table();
  code_need(1);
  if (*code_ptr == KW_TOP) {
    ++code_ptr;
    area_go_top();
  } else if (*code_ptr == KW_BOTTOM) {
    ++code_ptr;
    area_go_bottom();
  } else {
    double x = scope_eval_number();
    if (num_exponent(x) > 29) err_raise(ERR_RECORD_RANGE);  // 2^30 and beyond, NaN, infinity
    auto n = int32_t(std::trunc(x));
    // The fraction is already cut off here: GO 3.9 goes to record 3, while GO 0.5 becomes 0 and is
    // refused.
    if (n <= 0 || n > table_record_count(a)) err_raise(ERR_RECORD_RANGE);
    table_goto(a, n);
    a.flags &= uint8_t(~(AREA_BOF | AREA_EOF));
  }
  area_show_position(0, 0);
}

void cmd_skip() {
  WorkArea& a = area_require_table();
  int32_t n = 1;
  code_need(1);
  if (*code_ptr != CODE_LINE_END) {
    double x = std::trunc(scope_eval_number());
    // Beyond 32 bits every move runs off the table anyway.
    if (!(x >= -double(INT32_MAX))) x = -double(INT32_MAX);
    if (x > double(INT32_MAX)) x = double(INT32_MAX);
    // NaN fails the first comparison and becomes the lower limit, so the value is within int32_t
    // by now and the conversion is defined.
    n = int32_t(x);
  }
  // Taken before the move, because the error depends on where the skip started. Moving past the
  // last record only reaches end of file; another forward SKIP from there raises the error.
  bool was_eof = a.flags & AREA_EOF;
  bool was_bof = a.flags & AREA_BOF;
  if (n != 0) {
    area_skip(n);
    if (was_eof && (a.flags & AREA_EOF) && n > 0) err_raise(ERR_END_OF_FILE);
    if (was_bof && (a.flags & AREA_BOF) && n < 0) err_raise(ERR_BEGINNING_OF_FILE);
  }
  talk_record("\nЗапись No. %ld"_cp, a.current_record);
  area_show_position(0, 0);
}

// scope_parse already makes the first search, and its result is reported at the end. In between,
// the clauses are saved for cmd_continue, so a search that found nothing is saved as well.
void cmd_locate() {
  const uint8_t* begin = code_ptr;
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_DEFAULT_ALL | SCOPE_NO_LOCK);
  code_need(1);
  if (*code_ptr != CODE_LINE_END) err_raise(ERR_SYNTAX);
  // The extra byte is the CODE_LINE_END checked just above: 20 bytes of clauses are saved as 21.
  auto length = size_t(code_ptr - begin) + 1;
  if (length > size_t(LOCATE_CODE_MAX)) err_raise(ERR_LINE_TOO_LONG);
  int n = area_current;
  auto& code = locate_state.code[size_t(n)];
  // Clears what a longer earlier search left behind, so the copy ends in line ends throughout.
  std::memset(code.data(), CODE_LINE_END, code.size());
  std::memcpy(code.data(), begin, length);
  LocateScope& s = locate_state.scope[size_t(n)];
  s.has_scope = spec.has_scope;
  s.remaining = spec.remaining;
  // Kept as offsets because the code now lives in another buffer, and counted from 1 so that 0 can
  // mean no clause: a condition 4 bytes after begin is stored as 5.
  s.for_offset = spec.for_cond ? uint16_t(spec.for_cond - begin + 1) : 0;
  s.while_offset = spec.while_cond ? uint16_t(spec.while_cond - begin + 1) : 0;
  locate_state.table_open[size_t(n)] = true;
  area_report_locate(result);
}

void cmd_continue() {
  int n = area_current;
  LocateScope& s = locate_state.scope[size_t(n)];
  if (!s.for_offset && !s.while_offset) err_raise(ERR_CONTINUE_WITHOUT_LOCATE);
  // The saved search walks the table it was made for, never a closed area
  // or another table opened in its place.
  if (!(area_current_ptr->flags & AREA_OPEN)) err_raise(ERR_NO_DATABASE);
  if (!locate_state.table_open[size_t(n)]) err_raise(ERR_CONTINUE_WITHOUT_LOCATE);
  std::array<uint8_t, LOCATE_CODE_MAX> copy = locate_state.code[size_t(n)];
  int result;
  {
    // Read from the copy, checked against its end.
    CodeScope keep;
    code_span_begin = copy.data();
    code_span_end = copy.data() + copy.size();
    ScopeSpec spec;
    spec.has_scope = s.has_scope;
    spec.remaining = s.remaining;
    // Takes off the 1 that cmd_locate added and points into the local copy, which has to outlive
    // the spec.
    spec.for_cond = s.for_offset ? copy.data() + s.for_offset - 1 : nullptr;
    spec.while_cond = s.while_offset ? copy.data() + s.while_offset - 1 : nullptr;
    result = scope_next(spec);
    s.remaining = spec.remaining;  // NEXT n bounds LOCATE and its CONTINUEs together
  }
  area_report_locate(result);
}

// Shared by LOCATE and CONTINUE: a result of 0 means a record was found. FOUND is set or cleared
// whether TALK is on or not; only the message depends on it.
void area_report_locate(int result) {
  WorkArea& a = *area_current_ptr;
  if (result == 0) a.flags |= AREA_FOUND;
  else a.flags &= uint8_t(~AREA_FOUND);
  if (set_talk) {
    if (result == 0) talk_record("\nЗапись-> %ld"_cp, a.current_record);
    else out_message("\nКонец Locate        "_cp);
  }
  area_show_position(0, 0);
}

// Only the mark is dropped. The saved code and offsets stay, but cmd_continue refuses them until a
// new LOCATE in this area sets the mark again.
void locate_area_closed(int area) {
  if (area >= 0 && area < MAX_WORK_AREAS) locate_state.table_open[size_t(area)] = false;
}

void locate_mark_names() {
  (void)relink_installed;
  for (int n = 1; n < MAX_WORK_AREAS; ++n) {
    if (!area_is_open(n)) continue;
    const auto& code = locate_state.code[size_t(n)];
    const uint8_t* p = code.data();
    const uint8_t* end = p + code.size();
    while (p < end && *p != CODE_LINE_END) {
      // Expressions are handed over whole and the walk resumes behind them; keyword bytes between
      // them are passed one at a time.
      if (*p == CODE_EXPR_BEGIN) {
        const uint8_t* next = expr_mark_names(p);
        // Without progress the loop would never end, so the rest of this area's code is given up.
        if (!next || next <= p) break;
        p = next;
      } else {
        ++p;
      }
    }
  }
}

void cmd_select() {
  CodeToken token;
  uint8_t kind = expr_read_token(token);
  int n;
  if (kind == TOKEN_NAME) {
    if (token.code >= MAX_VARIABLE_NAMES) err_raise(ERR_ALIAS_NOT_FOUND);
    // The masked bits of a name's flags hold the area number it is an alias of, and 0 means it is
    // no alias.
    n = name_table[token.code].flags & NAME_ALIAS_MASK;
    if (n == 0) err_raise(ERR_ALIAS_NOT_FOUND);
  } else if (kind == TOKEN_NUMBER && token.code == 1) {
    n = token.integer;
  } else {
    err_raise(ERR_SYNTAX);
  }
  // Compiled files are outside input: the user's areas end at 10.
  if (n < 0 || n >= MAX_WORK_AREAS) err_raise(ERR_ALIAS_NOT_FOUND);
  // SELECT 0 takes the lowest area without an open table: with 1 and 2 in use it gives 3.
  if (n == 0) {
    for (n = 1; n < MAX_WORK_AREAS && area_is_open(n); ++n) {
    }
    if (n == MAX_WORK_AREAS) err_raise(ERR_NO_FREE_AREA);
  }
  // Children of the area being left are brought into step while the links still describe it.
  // Clearing the links first would lose its last move.
  rel_rebuild_links(false);
  if (rel_moved)
    for (int k = 1; k < MAX_WORK_AREAS; ++k)
      if (work_areas[size_t(k)].relation_parent) rel_sync_child(k);
  for (int k = 1; k < MAX_WORK_AREAS; ++k) {
    work_areas[size_t(k)].relation_parent = 0;
    work_areas[size_t(k)].relation_expr = nullptr;
  }
  area_select(n);
  area_selected = n;
  rel_moved = false;
  // The links were just emptied, so they must count as out of date until they are rebuilt for the
  // newly selected area.
  rel_links_valid = false;
  area_show_position(1, 0);
}
