// Scopes and record visibility: scope_parse and scope_step over the
// current work area, SET DELETED and the filter, and the moves (top,
// bottom, skip) in index or natural order with their BOF and EOF rules.
#include "engine/scope.h"

#include <cmath>

#include "storage/index_file.h"
#include "storage/index_search.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "base/error_raise.h"
#include "interp/eval.h"
#include "base/set_words.h"
#include "services/console.h"
#include "storage/guards.h"

int area_index_order = 1;

namespace {

bool is_logical_true(const ValueSlot& v) { return v.type == VT_LOGICAL && v.info != 0; }

// Evaluates the condition behind its keyword once, for its type only.
const uint8_t* read_condition() {
  const uint8_t* at = code_ptr++;
  ValueSlot v;
  v.type = VT_NONE;
  expr_eval(v);
  if (v.type != VT_LOGICAL) err_raise(ERR_NOT_LOGICAL);
  return at;
}

bool at_end(const WorkArea& a) { return a.flags & (AREA_EOF | AREA_BOF); }

bool filtered(const WorkArea& a) { return set_deleted || a.filter_active; }

int end_scope(ScopeSpec& spec, int result) {
  lock_release(*area_current_ptr, LOCK_CLASS_AUTOMATIC);
  area_index_order = 1;
  spec.natural = false;
  return result;
}

int order_back(ScopeSpec& spec, int result) {
  area_index_order = 1;
  spec.natural = false;
  return result;
}

bool index_order(const WorkArea& a) { return area_index_order == 1 && a.controlling_index >= 0; }

}  // namespace

double scope_eval_number() {
  ValueSlot v;
  v.type = VT_NONE;
  expr_eval(v);
  if (v.type == VT_INTEGER) return double(v.integer);
  if (v.type != VT_NUMBER) err_raise(ERR_SYNTAX);
  return v.real;
}

ScopeSpec::~ScopeSpec() {
  if (natural) area_index_order = 1;
}

bool scope_escape_taken() {
  if (!set_escape || !(break_flag || con_take_escape())) return false;
  break_flag = true;
  return true;
}

bool scope_test(const uint8_t* position) {
  CodeScope save;
  code_ptr = position + 1;
  ValueSlot v;
  v.type = VT_NONE;
  expr_eval(v);
  return is_logical_true(v);
}

namespace {

// The scope clause (ALL, REST, RECORD n, NEXT n) at code_ptr. Sets top for
// ALL; returns whether the scope is a single record.
bool read_scope_clause(ScopeSpec& spec, WorkArea& a, bool& top) {
  code_need(1);
  uint8_t clause = *code_ptr;
  if (clause != KW_ALL && clause != KW_REST && clause != KW_RECORD && clause != KW_NEXT) return false;
  ++code_ptr;
  spec.has_scope = 1;
  spec.remaining = SCOPE_NO_LIMIT;
  if (clause == KW_ALL) top = true;
  if (clause == KW_RECORD) {
    double n = std::trunc(scope_eval_number());
    // Anything outside 32 bits is past the table at either end.
    if (!(n >= 1 && n <= double(INT32_MAX))) err_raise(ERR_RECORD_RANGE);
    auto record = int32_t(n);
    if (record > table_record_count(a)) err_raise(ERR_RECORD_RANGE);
    table_goto(a, record);
    a.flags &= uint8_t(~(AREA_BOF | AREA_EOF));
    spec.remaining = 0;
    return true;
  }
  if (clause == KW_NEXT) {
    double n = std::trunc(scope_eval_number());
    // A count beyond 32 bits has no limit; NEXT 0 or less is empty.
    if (n < 1) spec.remaining = -1;
    else if (n <= double(INT32_MAX)) spec.remaining = int32_t(n) - 1;
    return spec.remaining == 0;
  }
  return false;
}

// The FOR and WHILE clauses; FOR with no scope clause goes to the top
// unless a WHILE clause follows it.
void read_conditions(ScopeSpec& spec, bool& top) {
  code_need(1);
  if (*code_ptr == KW_FOR) {
    spec.for_cond = read_condition();
    if (!spec.has_scope) {
      spec.remaining = SCOPE_NO_LIMIT;
      code_need(1);
      top = *code_ptr != KW_WHILE;
    }
  }
  code_need(1);
  if (*code_ptr == KW_WHILE) {
    spec.while_cond = read_condition();
    if (!spec.has_scope) spec.remaining = SCOPE_NO_LIMIT;
  }
}

// The first record from the top. Every record is in a non-unique index, so
// an order-free walk may take natural order; a unique index or a WHILE
// clause makes the index order decide.
void scope_go_top(ScopeSpec& spec, const WorkArea& a, int flags) {
  if (a.controlling_index >= 0 && (flags & SCOPE_ANY_ORDER) && !spec.while_cond &&
      !(index_slots[size_t(a.controlling_index)].flags & INDEX_UNIQUE)) {
    area_index_order = 0;
    spec.natural = true;
  }
  area_go_top();
}

}  // namespace

int scope_parse(ScopeSpec& spec, int flags) {
  WorkArea& a = *area_current_ptr;
  if (!(a.flags & AREA_OPEN)) err_raise(ERR_NO_DATABASE);
  area_index_order = 1;
  spec.has_scope = 0;
  spec.remaining = 0;
  spec.for_cond = spec.while_cond = nullptr;
  spec.natural = false;
  bool top = false;
  bool single = read_scope_clause(spec, a, top);
  read_conditions(spec, top);
  bool any_clause = spec.has_scope || spec.for_cond || spec.while_cond;
  if (!any_clause) {
    if (flags & SCOPE_DEFAULT_ALL) top = true;
    if (flags & (SCOPE_DEFAULT_ALL | SCOPE_UNLIMITED)) spec.remaining = SCOPE_NO_LIMIT;
  }
  if (spec.remaining < 0) return -1;  // NEXT 0: no move, no lock, no record

  if (top) scope_go_top(spec, a, flags);
  if (a.flags & AREA_EOF) return order_back(spec, -2);
  if (spec.while_cond && !scope_test(spec.while_cond)) return order_back(spec, -1);

  // The command that works on the current record alone locks it itself.
  if (!(flags & SCOPE_NO_LOCK)) {
    if (single) {
      if (!lock_acquire(a, LOCK_KIND_RECORD_AUTO)) err_raise(ERR_RECORD_IN_USE);
    } else if (any_clause || (flags & SCOPE_DEFAULT_ALL)) {
      if (!lock_acquire(a, LOCK_KIND_FILE_AUTO)) err_raise(ERR_FILE_IN_USE);
    }
  }
  if (spec.for_cond && !scope_test(spec.for_cond)) return scope_next(spec);
  return 0;
}

int scope_step(ScopeSpec& spec, int direction) {
  WorkArea& a = *area_current_ptr;
  for (;;) {
    if (spec.remaining <= 0) return end_scope(spec, -1);
    --spec.remaining;
    area_skip(direction);
    if (at_end(a)) return end_scope(spec, -2);
    if (spec.while_cond && !scope_test(spec.while_cond)) return end_scope(spec, -1);
    if (set_escape && break_flag) return end_scope(spec, -1);
    if (!spec.for_cond || scope_test(spec.for_cond)) return 0;
    // Passed over: the keyboard is polled only here, so a record that
    // qualifies is returned without a poll.
    if (set_escape && (break_flag || con_take_escape())) {
      break_flag = true;
      return end_scope(spec, -1);
    }
  }
}

int scope_next(ScopeSpec& spec) { return scope_step(spec, 1); }
int scope_prev(ScopeSpec& spec) { return scope_step(spec, -1); }

int area_record_visible() {
  const WorkArea& a = *area_current_ptr;
  if (set_deleted && a.record[0] == '*') return 0;
  if (!a.filter_active) return 1;
  CodeScope save;
  code_ptr = a.filter_code;
  ValueSlot v;
  v.type = VT_NONE;
  expr_eval(v);
  return is_logical_true(v) ? 1 : 0;
}

namespace {

// The first record (the last with `last`) of the current area, no filter
// applied: by the controlling index when `indexed`, else by number.
void go_end_raw(bool last, bool indexed) {
  WorkArea& a = *area_current_ptr;
  if (!(a.flags & AREA_OPEN)) err_raise(ERR_NO_DATABASE);
  int32_t count = table_record_count(a);
  if (count == 0) {
    table_goto(a, 1);
    a.flags |= AREA_BOF | AREA_EOF;
    return;
  }
  // The flags change only once the index has answered: a damaged index
  // leaves the area where it was.
  int32_t target = last ? count : 1;
  if (indexed) {
    area_commit_record(a);
    target = last ? index_go_bottom(a.controlling_index) : index_go_top(a.controlling_index);
    if (target == 0) target = count + 1;
  }
  a.flags &= uint8_t(~(AREA_EOF | AREA_BOF));
  table_goto(a, target);
  if (target == count + 1) a.flags |= AREA_EOF;
}

}  // namespace

// An order-free walk may have set natural order for the top; the bottom is
// always taken by the controlling index.
void area_go_top_raw() { go_end_raw(false, index_order(*area_current_ptr)); }
void area_go_bottom_raw() { go_end_raw(true, area_current_ptr->controlling_index >= 0); }

void area_go_top() {
  area_go_top_raw();
  WorkArea& a = *area_current_ptr;
  if (!filtered(a)) return;
  while (!(a.flags & AREA_EOF) && !area_record_visible()) area_skip_raw(1);
}

void area_go_bottom() {
  area_go_bottom_raw();
  WorkArea& a = *area_current_ptr;
  if (!filtered(a) || (a.flags & AREA_EOF)) return;
  while (!(a.flags & AREA_BOF) && !area_record_visible()) area_skip_raw(-1);
  if (a.flags & AREA_BOF) {
    // Nothing visible: empty at both ends.
    table_goto(a, table_record_count(a) + 1);
    a.flags |= AREA_EOF | AREA_BOF;
  }
}

void area_skip(int32_t n) {
  if (n == 0) return;  // never moves, whatever the position
  WorkArea& a = *area_current_ptr;
  if (!filtered(a)) {
    area_skip_raw(n);
    return;
  }
  int64_t wanted = n > 0 ? int64_t(n) : -int64_t(n);
  for (int64_t counted = 0;;) {
    if (n > 0) {
      area_skip_raw(1);
      if (a.flags & AREA_EOF) return;
    } else {
      area_skip_raw(-1);
      if (a.flags & AREA_BOF) {
        area_go_top();
        a.flags |= AREA_BOF;
        return;
      }
    }
    if (area_record_visible() && ++counted == wanted) return;
  }
}

void area_skip_raw(int32_t n) {
  WorkArea& a = *area_current_ptr;
  if (index_skip(n)) {
    a.flags &= uint8_t(~(AREA_BOF | AREA_EOF));
    return;
  }
  if (a.record_count == 0) {
    table_goto(a, 1);
    a.flags |= AREA_BOF | AREA_EOF;
    return;
  }
  if (index_order(a) && n < 0) {
    area_go_top_raw();
    a.flags |= AREA_BOF;
    // An index without entries leaves the area at end of file as well.
    if (a.current_record <= a.record_count) a.flags &= uint8_t(~AREA_EOF);
  } else if (n > 0 || (index_order(a) && n == 0)) {
    table_goto(a, table_record_count(a) + 1);
    a.flags = uint8_t((a.flags | AREA_EOF) & ~AREA_BOF);
  } else {
    table_goto(a, 1);
    a.flags = uint8_t((a.flags | AREA_BOF) & ~AREA_EOF);
  }
}

int index_skip(int32_t n) {
  WorkArea& a = *area_current_ptr;
  int32_t count = table_record_count(a);
  if (count == 0) return 0;
  if ((a.flags & AREA_EOF) && n > 0) return 0;
  if ((a.flags & AREA_BOF) && n < 0) return 0;
  if (!index_order(a)) {
    int64_t target = int64_t(a.current_record) + n;
    if (target < 1 || target > count) return 0;
    table_goto(a, int32_t(target));
    return 1;
  }
  int slot = a.controlling_index;
  int32_t step = n;
  if (a.flags & AREA_EOF) {
    // A backward move from the end starts on the last entry.
    area_go_bottom_raw();
    if (a.flags & AREA_EOF) return 0;  // the index holds no entry
    ++step;
  }
  area_commit_record(a);
  int32_t found = index_skip_entries(slot, a.current_record, step);
  if (found == 0) {
    ValueSlot key;
    key.type = VT_NONE;
    {
      IndexLock lock(slot);
      index_eval_key(slot, key);
    }
    found = index_find_entry(slot, reinterpret_cast<const uint8_t*>(key.text), a.current_record, step);
  }
  if (index_slots[size_t(slot)].end_hint || found == 0) return 0;
  table_goto(a, found);
  return 1;
}
