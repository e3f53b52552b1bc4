// Scopes and record visibility: reading the scope, FOR and WHILE clauses of
// a record-walking command into a ScopeSpec, positioning on its first
// record with the lock the command needs, stepping through it; the rules
// that hide records (SET DELETED, the area's filter) and the moves that
// honour them (GO TOP, GO BOTTOM, SKIP n) in index or natural order.
#pragma once
#include <cstdint>

// Commands' defaults for scope_parse (combinable).
enum ScopeFlags : int {
  SCOPE_DEFAULT_ALL = 1,  // no clause: all records from the top
  SCOPE_UNLIMITED = 2,    // no clause: the rest of the table
  SCOPE_ANY_ORDER = 4,    // a walk from the top may go in natural order
  SCOPE_NO_LOCK = 8,      // the command only reads
};

inline constexpr int32_t SCOPE_NO_LIMIT = 0x7FFFFFFF;

// The parsed scope of one command. The condition positions point at the
// clause's keyword byte inside the compiled line, which must stay put while
// the scope is walked. A walk that switched to natural order gives index
// order back when the ScopeSpec goes out of scope, so an error raised inside a
// command's scope loop never leaves the next command in natural order.
struct ScopeSpec {
  int16_t has_scope = 0;
  int32_t remaining = 0;
  const uint8_t* for_cond = nullptr;
  const uint8_t* while_cond = nullptr;
  bool natural = false;
  ScopeSpec() = default;
  ScopeSpec(const ScopeSpec&) = delete;
  ScopeSpec& operator=(const ScopeSpec&) = delete;
  ~ScopeSpec();
};

// 1 while record moves follow the controlling index; 0 while an order-free
// scope walks the current area in natural order.
extern int area_index_order;

// 0 on the first record of the scope, -1 when the scope is empty, -2 at
// the end of the table. Reads the clauses at code_ptr and leaves it behind.
int scope_parse(ScopeSpec& spec, int flags);
int scope_next(ScopeSpec& spec);
int scope_prev(ScopeSpec& spec);
int scope_step(ScopeSpec& spec, int direction);
// Whether Esc (under SET ESCAPE) ends the command now: one pressed since
// the last look, or one taken before; sets break_flag.
bool scope_escape_taken();
// The truth of the condition one byte after position (its keyword byte).
bool scope_test(const uint8_t* position);
// The numeric operand at code_ptr (of NEXT, RECORD, GO, SKIP); not numeric:
// a syntax error.
double scope_eval_number();

int area_record_visible();
void area_go_top_raw();
void area_go_bottom_raw();
void area_go_top();
void area_go_bottom();
void area_skip(int32_t n);
void area_skip_raw(int32_t n);
int index_skip(int32_t n);
