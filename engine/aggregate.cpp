// SUM, AVERAGE, COUNT and TOTAL: walking a scope of the current work area
// with the TALK record counter, adding numeric columns or counting records,
// printing the results under SET TALK and storing them in memory variables;
// TOTAL writes one record per run of equal keys into a new table built in
// the scratch area 0.
#include "engine/aggregate.h"

#include <array>
#include <cstring>

#include "storage/field_codec.h"
#include "engine/overwrite.h"
#include "engine/relations.h"
#include "engine/scope.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/decompile.h"
#include "services/dictionary.h"
#include "base/error_raise.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "services/number_format.h"
#include "interp/references.h"
#include "base/set_words.h"
#include "interp/variables.h"
#include "platform/cp866.h"
#include "services/file_names.h"
#include "services/output.h"
#include "services/text_format.h"
#include "engine/area_commands.h"
#include "storage/guards.h"

namespace {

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

// TO and memory-variable references separated by commas.
void read_targets(TargetList& to) {
  if (!code_take(KW_TO)) return;
  do {
    if (to.count == AGGREGATE_MAX_COLUMNS) err_raise(ERR_SYNTAX);
    var_parse_ref(to.ref[size_t(to.count++)], REF_VAR_ONLY);
  } while (code_take(KW_COMMA));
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
    if (v.type != VT_NUMBER && v.type != VT_INTEGER) err_raise(ERR_NOT_NUMERIC);
    c.decimals = v.type == VT_NUMBER ? v.info : 0;
    c.width = v.width + extra;
    c.shown = c.width;
    if (!code_take(KW_COMMA)) break;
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
  if (n == 0) err_raise(ERR_VARIABLE_NOT_FOUND);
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
      decompile_expression(heading);
    } else {
      name_text(a.fields[c.field].name, heading);
    }
    int length = int(std::strlen(heading));
    if (i) out_char(' ');
    if (length >= c.shown) c.shown = length;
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
  if (to.count && to.count != n) err_raise(ERR_SYNTAX);
  const uint8_t* line_rest = code_ptr;  // the columns move code_ptr about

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
  code_ptr = line_rest;
  area_show_position(0, 0);
}

void cmd_sum() { table_sum_average("Зп.суммировано "_cp, 0); }

void cmd_average() { table_sum_average("Зп.усреднено     "_cp, 1); }

void cmd_count() {
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_FLAGS);
  TargetList to;
  if (code_take(KW_TO)) {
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

namespace {

// TOTAL's output fields: the source field of each, and whether it is summed.
struct TotalFields {
  std::array<int, MAX_FIELDS> source;
  std::array<bool, MAX_FIELDS> summed;
  int count = 0;
};

// A text element (0xFB n bytes) into buffer; false when there is none.
bool read_text(char* buffer, int size) {
  code_need(2);
  if (*code_ptr != CODE_TEXT) return false;
  int n = code_ptr[1];
  code_need(2 + n);
  if (n >= size) return false;
  std::memcpy(buffer, code_ptr + 2, size_t(n));
  buffer[n] = 0;
  code_ptr += 2 + n;
  return true;
}

// Area 0 gets the structure: every visible field of the current table that
// is not a memo field.
void total_structure(int src, TotalFields& out) {
  const WorkArea& s = work_areas[size_t(src)];
  for (int i = 0; i < s.field_count; ++i) {
    const FieldEntry& f = s.fields[i];
    if (f.type == 'M' || (set_fields && f.out_of_list)) continue;
    out.source[size_t(out.count)] = i;
    out.summed[size_t(out.count++)] = true;
  }
  if (out.count == 0) err_raise(ERR_NO_FIELDS);
  table_close(0);
  WorkArea& w = work_areas[0];
  table_alloc_fields(w, out.count);
  const WorkArea& moved = work_areas[size_t(src)];  // the allocation may move blocks
  for (int i = 0; i < out.count; ++i) w.fields[i] = moved.fields[out.source[size_t(i)]];
  w.field_count = uint16_t(out.count);
}

// FIELDS: the named fields alone are summed; each must be an output field.
void total_summed_fields(int src, TotalFields& out) {
  if (!code_take(KW_FIELDS)) return;
  out.summed.fill(false);
  do {
    VariableRef ref;
    if (!var_parse_ref(ref, REF_FIELD_OF_AREA | src)) err_raise(ERR_VARIABLE_NOT_FOUND);
    int i = 0;
    while (i < out.count && out.source[size_t(i)] != ref.field) ++i;
    if (i == out.count) err_raise(ERR_VARIABLE_NOT_FOUND);
    out.summed[size_t(i)] = true;
  } while (code_take(KW_COMMA));
}

void total_add(const TotalFields& out, int src) {
  WorkArea& w = work_areas[0];
  for (int i = 0; i < out.count; ++i) {
    if (!out.summed[size_t(i)] || w.fields[i].type != 'N') continue;
    ValueSlot sum, add;
    field_load_number(sum, 0, i);
    field_load_number(add, src, out.source[size_t(i)]);
    sum.real += add.real;
    field_store(sum, w, i);
  }
}

void total_start_run(const TotalFields& out, int src) {
  WorkArea& w = work_areas[0];
  const WorkArea& s = work_areas[size_t(src)];
  for (int i = 0; i < out.count; ++i) {
    const FieldEntry& f = s.fields[out.source[size_t(i)]];
    std::memcpy(w.record + w.fields[i].offset, s.record + f.offset, f.length);
  }
}

}  // namespace

void cmd_total() {
  if (!(area_current_ptr->flags & AREA_OPEN)) err_raise(ERR_NO_DATABASE);
  int src = area_current;
  if (!code_take(KW_ON)) err_raise(ERR_SYNTAX);
  VariableRef key;
  var_parse_ref(key, REF_FIELD_ONLY | REF_MUST_RESOLVE);
  if (key.area <= 0 || key.field < 0) err_raise(ERR_SYNTAX);
  int key_area = key.area;
  int key_field = key.field;
  if (!code_take(KW_TO)) err_raise(ERR_SYNTAX);
  char name[FILE_NAME_SIZE], given[FILE_NAME_SIZE];
  if (!read_text(name, sizeof name)) err_raise(ERR_SYNTAX);
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_DEFAULT_ALL | SCOPE_NO_LOCK);
  if (key_area != src) rel_sync_child(key_area);
  TotalFields out;
  total_structure(src, out);
  total_summed_fields(src, out);
  // A summed key would no longer name its run.
  if (key_area == src)
    for (int i = 0; i < out.count; ++i)
      if (out.source[size_t(i)] == key_field) out.summed[size_t(i)] = false;
  if (!fname_qualify(name, "DBF", given) || !fname_expand_drive(name)) err_raise(ERR_FILE_CREATE);
  if (!table_confirm_overwrite(name)) return;

  table_create(0, name);
  WorkArea& w = work_areas[0];
  int32_t written = 0;
  {
    // The rows written so far stay a valid table; area 0 is left closed.
    OnFailure close{[] { table_close(0); }};
    table_goto(w, 1);
    field_overflow = 0;
    out_talk_begin("Зп.подитожено   "_cp);
    std::array<uint8_t, 256> previous{};
    bool started = false;
    for (; result == 0; result = scope_next(spec)) {
      if (key_area != src) rel_sync_child(key_area);
      const WorkArea& k = work_areas[size_t(key_area)];
      const FieldEntry& f = k.fields[key_field];
      if (!started || std::memcmp(k.record + f.offset, previous.data(), f.length) != 0) {
        if (started) {
          table_write_record(w);
          table_goto(w, w.record_count + 1);
        }
        // The write may have moved blocks: the key is read again.
        const FieldEntry& moved = k.fields[key_field];
        std::memcpy(previous.data(), k.record + moved.offset, moved.length);
        total_start_run(out, src);
        started = true;
      } else {
        total_add(out, src);
      }
      if (out_talk_step()) break;
    }
    if (started) table_write_record(w);
    written = w.record_count;
    table_close(0);
  }
  out_talk_end();
  if (set_talk) {
    char text[64];
    fmt_format_to_buffer(text, "\n%7ld Зп.сгенерировано "_cp, long(written));
    out_text(text);
  }
  area_show_position(0, 0);
  if (field_overflow) err_raise(ERR_NUMBER_DOES_NOT_FIT);
}
