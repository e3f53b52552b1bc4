// DELETE, RECALL and REPLACE: the scope walks that mark records deleted,
// clear the mark, or store expression values into fields. Records are only
// marked for writing here; they reach the file when the area moves on or
// gives up its lock.
#include "engine/record_commands.h"

#include <array>
#include <cstdint>

#include "storage/field_codec.h"
#include "storage/locking.h"
#include "engine/relations.h"
#include "engine/scope.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "base/error_raise.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/program_store.h"
#include "interp/references.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "services/output.h"
#include "engine/area_commands.h"
#include "storage/guards.h"

namespace {

constexpr uint8_t MARK_DELETED = '*';
constexpr uint8_t MARK_LIVE = ' ';

// Sets the delete flag of every record of the scope to mark; only the
// records whose flag changed are counted.
void walk_marks(WorkArea& a, ScopeSpec& spec, int result, uint8_t mark) {
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  if (!lock_acquire(a, LOCK_KIND_RECORD_AUTO)) err_raise(ERR_RECORD_IN_USE);
  while (result == 0) {
    if (a.record[0] != mark) {
      a.record[0] = mark;
      table_write_record(a);
      out_talk_step();
    }
    result = scope_next(spec);
  }
  out_talk_end();
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  area_show_position(0, 0);
}

}  // namespace

void replace_read_pairs(ReplaceList& list) {
  for (;;) {
    VariableRef ref;
    var_parse_ref(ref, REF_FIELD_ONLY | REF_MUST_RESOLVE);
    if (list.count == MAX_REPLACE_PAIRS) err_raise(ERR_SYNTAX);
    WorkArea& target = work_areas[size_t(ref.area)];
    list.pairs[size_t(list.count++)] = ReplacePair{ref.area, ref.field, nullptr};
    list.areas[size_t(ref.area)] = 1;
    list.key_mask |= target.fields[ref.field].index_mask;
    code_need(1);
    if (*code_ptr != KW_WITH) err_raise(ERR_SYNTAX);
    ++code_ptr;
    code_need(1);
    list.pairs[size_t(list.count - 1)].expression = code_ptr;
    code_skip_expression();
    code_need(1);
    if (*code_ptr != KW_COMMA) return;
    ++code_ptr;
  }
}

void replace_store_pairs(const ReplaceList& list) {
  for (int i = 0; i < list.count; ++i) {
    const ReplacePair& p = list.pairs[size_t(i)];
    code_ptr = p.expression;
    ValueSlot v;
    v.type = VT_NONE;
    expr_eval_flags(v, EVAL_KEEP_INTEGERS | EVAL_FUNCTIONS);
    field_store(v, work_areas[size_t(p.area)], p.field);
  }
}

void cmd_delete() {
  code_need(1);
  if (*code_ptr == KW_FILES) {
    ++code_ptr;
    cmd_erase();
    return;
  }
  WorkArea& a = area_require_table();
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_ANY_ORDER);
  out_talk_begin("Зп.удалено     "_cp);
  walk_marks(a, spec, result, MARK_DELETED);
}

void cmd_recall() {
  WorkArea& a = area_require_table();
  ScopedValue deleted_off(set_deleted, false);  // back on every exit
  out_talk_begin("Зп.восстановлено"_cp);
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_ANY_ORDER);
  walk_marks(a, spec, result, MARK_LIVE);
}

void cmd_replace() {
  WorkArea& a = area_require_table();
  prog_copy_line_to_command_area();
  const uint8_t* scope_begin = code_ptr;
  ScopeSpec spec;
  int result = scope_parse(spec, 0);
  ReplaceList list;
  replace_read_pairs(list);
  const uint8_t* line_rest = code_ptr;

  // A long walk that cannot disturb the controlling index may go in
  // natural order.
  int ci = a.controlling_index;
  if (ci >= 0 && spec.remaining > 100 && !(list.key_mask & (1u << ci))) {
    code_ptr = scope_begin;
    result = scope_parse(spec, SCOPE_ANY_ORDER);
  }

  field_overflow = 0;
  out_talk_begin("Замещений   "_cp);
  while (result == 0) {
    rel_sync_set(list.areas);
    replace_store_pairs(list);
    rel_commit_set(list.areas);
    out_talk_step();
    result = scope_next(spec);
  }
  code_ptr = line_rest;
  out_talk_end();
  area_show_position(0, 0);
  if (field_overflow) err_raise(ERR_NUMBER_DOES_NOT_FIT);
}
