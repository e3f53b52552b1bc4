// SCATTER and GATHER: the fields of the current record to and from the
// elements of a memory array.
// Memo fields take no part in either direction.
#include "interp/scatter_gather.h"

#include <array>

#include "storage/field_codec.h"
#include "storage/locking.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/error.h"
#include "interp/handlers.h"
#include "interp/references.h"
#include "interp/variables.h"
#include "engine/area_commands.h"
#include "engine/edit_setup.h"

namespace {

// Steps over an optional keyword byte at code_ptr.
bool take_keyword(uint8_t code) {
  code_need(1);
  if (*code_ptr != code) return false;
  ++code_ptr;
  return true;
}

// The array slot of the name's visible variable: -1 when it has none,
// error 232 when it is not an array.
int visible_array(const VariableRef& ref) {
  int newest = var_newest_slot(ref.name);
  if (newest < 0 || var_table[newest].hidden) return -1;
  int slot = var_resolve_slot(newest);
  if (var_table[slot].type != VAR_ARRAY) err_raise(ERR_NOT_ARRAY);
  return slot;
}

// The array operand as a plain name; a subscript is not an array name.
void parse_array_name(VariableRef& ref) {
  var_parse_ref(ref, REF_VAR_ONLY);
  if (ref.subscripts) err_raise(ERR_NOT_ARRAY);
}

VariableRef element_ref(const VariableRef& array, int position) {
  VariableRef e = array;
  e.area = -1;
  e.subscripts = 1;
  e.subscript1 = static_cast<uint16_t>(position);
  e.subscript2 = 0;
  return e;
}

bool is_memo(int area, int field) { return work_areas[size_t(area)].fields[field].type == 'M'; }

// Non-memo values SCATTER will write; code_ptr comes back to list.
int count_values(const WorkArea& a, const uint8_t* list) {
  int count = 0;
  if (!list) {
    for (int i = 0; i < a.field_count; ++i)
      if (a.fields[i].type != 'M') ++count;
    return count;
  }
  for (;;) {
    VariableRef f;
    var_parse_ref(f, REF_FIELD_ONLY | REF_MUST_RESOLVE);
    if (!is_memo(f.area, f.field)) ++count;
    if (!take_keyword(KW_COMMA)) break;
  }
  code_ptr = list;
  return count;
}

// The store would refuse the value: checked for every entry first, so a
// wrong type leaves the record untouched.
bool type_fits(const ValueSlot& v, uint8_t field_type) {
  switch (field_type) {
    // clang-format off
    case 'C': case 'D': case 'L': return v.type == field_type;
    // clang-format on
    case 'N': return v.type == VT_NUMBER || v.type == VT_INTEGER;
    default: return true;
  }
}

}  // namespace

void cmd_scatter() {
  WorkArea& a = area_require_table();
  if (!take_keyword(KW_TO)) err_raise(ERR_SYNTAX);
  VariableRef array;
  parse_array_name(array);
  int slot = visible_array(array);
  int capacity = slot < 0 ? 0 : slot_word(var_table[slot], 0);
  const uint8_t* list = take_keyword(KW_FIELDS) ? code_ptr : nullptr;
  if (!list && a.table_file < 0) err_raise(ERR_NO_DATABASE);
  int count = count_values(a, list);

  if (capacity < count) {
    // A public array stays public when it has to grow.
    bool was_public = slot >= 0 && var_table[slot].owner == VAR_PUBLIC;
    if (slot >= 0) var_release_name(array.name, 0, 1);
    VariableRef dims = element_ref(array, count);
    var_create_array(dims, was_public ? 1 : 0);
  }

  int position = 0;
  if (!list) {
    for (int i = 0; i < a.field_count; ++i) {
      if (a.fields[i].type == 'M') continue;
      ValueSlot v{};
      field_load_number(v, area_current, i);
      var_assign(v, element_ref(array, ++position), 0);
    }
    return;
  }
  for (;;) {
    VariableRef f;
    var_parse_ref(f, REF_FIELD_ONLY | REF_MUST_RESOLVE);
    if (!is_memo(f.area, f.field)) {
      ValueSlot v{};
      var_fetch_ref(v, f);
      var_assign(v, element_ref(array, ++position), 0);
    }
    if (!take_keyword(KW_COMMA)) break;
  }
}

void cmd_gather() {
  WorkArea& a = area_require_table();
  if (!take_keyword(KW_FROM)) err_raise(ERR_SYNTAX);
  VariableRef array;
  parse_array_name(array);
  int slot = visible_array(array);
  if (slot < 0) err_raise(ERR_VARIABLE_NOT_FOUND);
  int elements = slot_word(var_table[slot], 0);

  std::array<EditField, EDIT_FIELDS_MAX> list;
  AreaSet areas{};
  int n = edit_setup(list, areas);

  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      rel_sync_set(areas);
      if (!lock_acquire(a, LOCK_KIND_RECORD_AUTO)) err_raise(ERR_RECORD_IN_USE);
      field_overflow = 0;
    }
    int position = 0;
    for (int i = 0; i < n && position < elements; ++i) {
      const EditField& e = list[size_t(i)];
      if (e.type == 'M') continue;
      ValueSlot v{};
      var_fetch(v, element_ref(array, ++position), 0);
      if (pass == 0) {
        if (!type_fits(v, e.type)) err_raise(ERR_DATA_TYPE);
      } else {
        field_store(v, work_areas[e.area], e.field);
      }
    }
  }
  rel_commit_set(areas);
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  if (field_overflow) err_raise(ERR_NUMBER_DOES_NOT_FIT);
}
