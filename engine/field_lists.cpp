// Field lists: SET FIELDS (the switch and the out-of-list flags) and the
// field-pair list that gives area 0 its fields and copies records into it.
#include "engine/field_lists.h"

#include <cstring>

#include "storage/memo_file.h"
#include "engine/relations.h"
#include "storage/table.h"
#include "interp/code.h"
#include "interp/error.h"
#include "interp/references.h"
#include "base/set_words.h"

namespace {

// Keeps the per-field flags behind SET FIELDS, and builds and runs the pairs that copy records
// into area 0. area_build_field_pairs comes first: it fills area 0's field table along with the
// pairs and source_mask, which area_copy_field_pairs then walks for each record. Pair n describes
// output field n, so the two tables grow in step.
void mark_all(WorkArea& a, uint8_t out_of_list) {
  if (!(a.flags & AREA_OPEN)) return;
  for (int i = 0; i < a.field_count; ++i) a.fields[i].out_of_list = out_of_list;
}

// Field references separated by commas, up to the line end.
template <typename Each> void each_field_reference(int flags, Each each) {
  for (;;) {
    VariableRef ref{};
    var_parse_ref(ref, flags);
    // Area 0 fails this check too, so a list cannot name a field of the output area.
    if (ref.area < 1 || ref.area >= MAX_WORK_AREAS || ref.field < 0 ||
        ref.field >= work_areas[size_t(ref.area)].field_count)
      err_raise(ERR_VARIABLE_NOT_FOUND);
    each(ref.area, ref.field);
    if (!code_take(KW_COMMA)) return;
  }
}

}  // namespace

void area_set_fields_mode(int on) { set_fields = on != 0; }

void area_set_fields_list() {
  WorkArea& a = *area_current_ptr;
  if (code_take(KW_ALL)) {
    mark_all(a, 0);
    set_fields = true;
    return;
  }
  // An empty list hides the current area's fields but leaves the switch as it was.
  if (code_peek() == CODE_LINE_END) {
    mark_all(a, 1);
    return;
  }
  // Every field can be named, hidden or not; the names add to the list.
  set_fields = false;
  each_field_reference(REF_FIELD_ONLY | REF_MUST_RESOLVE,
                       [](int area, int field) { work_areas[size_t(area)].fields[field].out_of_list = 0; });
  // Reached only once the whole list has resolved; an error part way leaves the switch off and the
  // names already read unhidden.
  set_fields = true;
}

void area_build_field_pairs(FieldPairList& list) {
  WorkArea& out = work_areas[0];
  table_alloc_fields(out, MAX_FIELDS);
  list.count = 0;
  list.source_mask = 0;
  if (code_take(KW_FIELDS)) {
    each_field_reference(REF_FIELD_ONLY | REF_MUST_RESOLVE | REF_SEARCH_AREAS,
                         [&](int area, int field) { area_add_field_pair(list, area, field); });
  } else {
    const WorkArea& a = *area_current_ptr;
    for (int i = 0; i < a.field_count; ++i)
      if (!(set_fields && a.fields[i].out_of_list)) area_add_field_pair(list, area_current, i);
  }
  work_areas[0].field_count = uint16_t(list.count);
}

void area_add_field_pair(FieldPairList& list, int source_area, int source_field) {
  if (list.count >= MAX_FIELDS) return;
  WorkArea& out = work_areas[0];
  const FieldEntry& f = work_areas[size_t(source_area)].fields[source_field];
  // Names alone decide: a field NAME from area 1 and another from area 2 clash just as one field
  // named twice does.
  for (int k = list.count - 1; k >= 0; --k)
    if (out.fields[k].name == f.name) err_raise(ERR_DUPLICATE_FIELD);
  auto n = size_t(list.count);
  list.pairs[n] = FieldPair{uint8_t(source_area), uint8_t(source_field), 0, uint8_t(n)};
  // The copied entry still carries the source's offset. Copying writes at the output field's
  // offset, so area 0's record layout has to be settled before area_copy_field_pairs runs.
  out.fields[n] = f;
  out.fields[n].out_of_list = 0;
  list.source_mask = uint16_t(list.source_mask | 1u << source_area);
  ++list.count;
}

void area_copy_field_pairs(FieldPairList& list) {
  for (int n = 0; n < MAX_WORK_AREAS; ++n)
    if (list.source_mask & (1u << n)) rel_sync_child(n);
  WorkArea& out = work_areas[0];
  // Byte 0 of a DBF record is its deletion mark; it comes from the current area, whichever areas
  // supply the fields.
  out.record[0] = area_current_ptr->record[0];
  for (int i = 0; i < list.count; ++i) {
    const FieldPair& p = list.pairs[size_t(i)];
    WorkArea& from = work_areas[p.source_area];
    const FieldEntry& source = from.fields[p.source_field];
    // A memo field holds a block number that means something only in its own memo file, so the
    // text is copied across and the new number stored. Without a source memo file the number is 0.
    if (source.type == 'M') {
      int32_t block =
          from.memo_file >= 0 ? memo_copy(from.memo_file, memo_field_block(from, p.source_field), out) : 0;
      memo_set_field_block(out, p.dest_field, block);
      continue;
    }
    const FieldEntry& dest = out.fields[p.dest_field];
    std::memcpy(out.record + dest.offset, from.record + source.offset, source.length);
  }
}

bool area_pairs_have_memo(const FieldPairList& list) {
  for (int i = 0; i < list.count; ++i) {
    const FieldPair& p = list.pairs[size_t(i)];
    if (work_areas[p.source_area].fields[p.source_field].type == 'M') return true;
  }
  return false;
}
