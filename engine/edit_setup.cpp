// The field list of the full-screen table tools and of GATHER.
#include "engine/edit_setup.h"

#include "base/set_words.h"
#include "interp/code.h"
#include "interp/error.h"
#include "interp/references.h"
#include "storage/workarea.h"

namespace {

// Gathers fields into the caller's list in one of two ways: the names of a FIELDS clause in the
// order given, or whole areas in field order, the current one first. Both ways go through one
// builder, which drops entries past the list's room and marks an area only when one of its fields
// went in.
struct ListBuilder {
  std::span<EditField> list;
  AreaSet& areas;
  int count = 0;

  void add(int area, int field) {
    if (count == int(list.size())) return;
    list[size_t(count++)] =
        EditField{uint8_t(area), uint8_t(field), work_areas[size_t(area)].fields[field].type, {}};
    areas[size_t(area)] = 1;
  }
};

bool listed(const WorkArea& a, int field) { return !(set_fields && a.fields[field].out_of_list); }

void add_area(ListBuilder& b, int area) {
  const WorkArea& a = work_areas[size_t(area)];
  for (int i = 0; i < a.field_count; ++i)
    if (listed(a, i)) b.add(area, i);
}

}  // namespace

int edit_setup(std::span<EditField> list, AreaSet& areas) {
  ListBuilder b{list, areas};
  if (code_take(KW_FIELDS)) {
    do {
      VariableRef f;
      var_parse_ref(f, REF_FIELD_ONLY | REF_MUST_RESOLVE);
      b.add(f.area, f.field);
    } while (code_take(KW_COMMA));
    return b.count;
  }
  if (area_is_open(area_current)) add_area(b, area_current);
  if (!set_fields) return b.count;
  // Area 0 takes no part here, and the current area is skipped because its fields already lead the
  // list.
  for (int n = 1; n < MAX_WORK_AREAS; ++n)
    if (n != area_current && area_is_open(n)) add_area(b, n);
  return b.count;
}
