// SUM, AVERAGE and COUNT: walking a scope of the current work area with the
// TALK record counter, adding numeric columns or counting records, printing
// the results under SET TALK and storing them in memory variables.
#include "engine/aggregate.h"

#include <array>
#include <cstring>

#include "engine/field_codec.h"
#include "engine/scope.h"
#include "engine/workarea.h"
#include "interp/code.h"
#include "interp/decompile.h"
#include "interp/dictionary.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/number_format.h"
#include "interp/references.h"
#include "interp/set_words.h"
#include "interp/variables.h"
#include "platform/cp866.h"
#include "services/output.h"

namespace {

constexpr uint8_t KW_COMMA = 7;
constexpr uint8_t KW_TO = 108;
constexpr int SCOPE_FLAGS = SCOPE_DEFAULT_ALL | SCOPE_ANY_ORDER | SCOPE_NO_LOCK;
constexpr int COUNT_WIDTH = 10;

// One column: an expression (its 0xFC byte in the line) or a field.
struct Column {
  const uint8_t* expr;
  int field;
  int width;  // of the value; the variables take it
  int decimals;
  double sum;
  int shown;  // the printed column, widened by a longer heading
};

struct TargetList {
  std::array<VariableRef, AGGREGATE_MAX_COLUMNS> ref;
  int count = 0;
};

bool take(uint8_t code) {
  code_need(1);
  if (*code_ptr != code) return false;
  ++code_ptr;
  return true;
}

// TO and memory-variable references separated by commas.
void read_targets(TargetList& to) {
  if (!take(KW_TO)) return;
  do {
    if (to.count == AGGREGATE_MAX_COLUMNS) err_raise(200);
    var_parse_ref(to.ref[size_t(to.count++)], REF_VAR_ONLY);
  } while (take(KW_COMMA));
}

double column_value(const Column& c, int area) {
  ValueSlot v;
  if (c.expr) {
    code_ptr = c.expr;
    expr_eval(v);
  } else {
    field_load_number(v, area, c.field);
  }
  return v.type == VT_INTEGER ? double(v.integer) : v.real;
}

// The expression list, each evaluated once on the scope's first record to
// fix its width and decimals.
int read_expressions(std::array<Column, AGGREGATE_MAX_COLUMNS>& col, int extra) {
  int n = 0;
  code_need(1);
  while (n < AGGREGATE_MAX_COLUMNS && *code_ptr == CODE_EXPR_BEGIN) {
    Column& c = col[size_t(n++)];
    c.expr = code_ptr;
    c.field = -1;
    c.sum = 0;
    ValueSlot v;
    expr_eval(v);
    if (v.type != VT_NUMBER && v.type != VT_INTEGER) err_raise(128);
    c.decimals = v.type == VT_NUMBER ? v.info : 0;
    c.width = v.width + extra;
    c.shown = c.width;
    if (!take(KW_COMMA)) break;
  }
  return n;
}

// Every numeric field in the SET FIELDS list, in field order.
int field_columns(const WorkArea& a, std::array<Column, AGGREGATE_MAX_COLUMNS>& col, int extra) {
  int n = 0;
  for (int i = 0; i < a.field_count && n < AGGREGATE_MAX_COLUMNS; ++i) {
    const FieldEntry& f = a.fields[i];
    if (f.type != 'N' || (set_fields && f.out_of_list)) continue;
    col[size_t(n++)] = Column{nullptr, i, f.length + extra, f.decimals, 0, f.length + extra};
  }
  if (n == 0) err_raise(129);
  return n;
}

// The heading line: field names or the expressions' source text, right-
// aligned in their columns; a heading that does not fit widens its column.
void print_headings(std::array<Column, AGGREGATE_MAX_COLUMNS>& col, int n, const WorkArea& a) {
  out_char('\n');
  for (int i = 0; i < n; ++i) {
    Column& c = col[size_t(i)];
    char heading[512];
    if (c.expr) {
      code_ptr = c.expr;
      ovl_expr_to_text(heading);
    } else {
      name_text(a.fields[c.field].name, heading);
    }
    int length = int(std::strlen(heading));
    if (i) out_char(' ');
    if (length >= c.shown)
      c.shown = length;
    else
      for (int k = length; k < c.shown; ++k) out_char(' ');
    out_text(heading);
  }
}

}  // namespace

void table_sum_average(const char* title, int average) {
  WorkArea& a = area_require_table();
  int area = area_current;
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_FLAGS);
  TargetList to;
  read_targets(to);
  std::array<Column, AGGREGATE_MAX_COLUMNS> col;
  int extra = average ? 0 : 3;
  int n = read_expressions(col, extra);
  if (n == 0) n = field_columns(a, col, extra);
  if (to.count && to.count != n) err_raise(200);

  int32_t records = 0;
  out_talk_begin(title);
  for (; result == 0; result = scope_next(spec)) {
    for (int i = 0; i < n; ++i) col[size_t(i)].sum += column_value(col[size_t(i)], area);
    ++records;
    out_talk_step();
  }
  out_talk_end();

  if (set_talk && set_headings) print_headings(col, n, a);
  if (set_talk) out_char('\n');
  for (int i = 0; i < n; ++i) {
    const Column& c = col[size_t(i)];
    double x = average ? c.sum / double(records ? records : 1) : c.sum;
    if (to.count) {
      ValueSlot v;
      val_set_number(v, x, c.width, c.decimals);
      var_assign(v, to.ref[size_t(i)], 1);
    }
    if (set_talk) {
      char text[NUM_TEXT_SIZE + 256];
      num_format(text, x, c.shown, c.decimals, 1);
      if (i) out_char(' ');
      out_text(text);
    }
  }
  area_show_position(0, 0);
}

void cmd_sum() { table_sum_average("Зп.суммировано "_cp, 0); }

void cmd_average() { table_sum_average("Зп.усреднено     "_cp, 1); }

void cmd_count() {
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_FLAGS);
  TargetList to;
  if (take(KW_TO)) {
    to.count = 1;
    var_parse_ref(to.ref[0], REF_VAR_ONLY);
  }
  int32_t records = 0;
  out_talk_begin("Записей"_cp);
  for (; result == 0; result = scope_next(spec)) {
    ++records;
    out_talk_step();
  }
  out_talk_end();
  if (to.count) {
    ValueSlot v;
    val_set_integer(v, records, COUNT_WIDTH);
    var_assign(v, to.ref[0], 1);
  }
  area_show_position(0, 0);
}
