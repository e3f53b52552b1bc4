// Relations: SET RELATION's table of links, the cycle test, the parent
// links computed from the selected area, the lazy repositioning of child
// areas behind their parents, and the area-set operations.
#include "engine/relations.h"

#include <cstring>

#include <cmath>

#include "storage/index_file.h"
#include "storage/index_search.h"
#include "storage/locking.h"
#include "engine/navigation.h"
#include "storage/table.h"
#include "interp/code.h"
#include "services/dictionary.h"
#include "base/error_raise.h"
#include "interp/eval.h"
#include "engine/area_commands.h"
#include "engine/index_keys.h"
#include "storage/guards.h"
#include "base/set_words.h"

std::array<RelationEntry, MAX_RELATIONS> relation_table{};
bool rel_links_valid = false;

namespace {

bool member(const AreaSet& set, int n) { return (set[size_t(n)] & 0xFF) != 0; }

// The child area of INTO: an alias or an area number; 0 when unknown.
int read_child() {
  CodeToken token;
  uint8_t kind = expr_read_token(token);
  if (kind == TOKEN_NAME) {
    if (token.code >= MAX_VARIABLE_NAMES) err_raise(ERR_ALIAS_NOT_FOUND);
    return name_table[token.code].flags & NAME_ALIAS_MASK;
  }
  if (kind == TOKEN_NUMBER && token.code == 1) {
    // Compiled files are outside input: only the ten user areas exist.
    if (token.integer < 1 || token.integer > 10) err_raise(ERR_ALIAS_NOT_FOUND);
    return token.integer;
  }
  err_raise(ERR_SYNTAX);
}

}  // namespace

void rel_set_relation() {
  code_need(1);
  if (*code_ptr++ != KW_TO) err_raise(ERR_SYNTAX);
  area_require_table();
  code_need(1);
  if (*code_ptr == CODE_LINE_END) {
    rel_clear_parent(area_current);
    return;
  }
  const uint8_t* begin = code_ptr;
  ValueSlot value;
  value.type = VT_NONE;
  expr_eval(value);
  if (value.type != VT_CHAR && value.type != VT_NUMBER && value.type != VT_INTEGER && value.type != VT_DATE)
    err_raise(ERR_DATA_TYPE);
  auto length = size_t(code_ptr - begin);
  if (length > size_t(RELATION_EXPR_MAX)) err_raise(ERR_RELATION_TOO_LONG);
  code_need(1);
  if (*code_ptr++ != KW_INTO) err_raise(ERR_SYNTAX);
  int child = read_child();
  if (child == 0 || !area_is_open(child)) err_raise(ERR_ALIAS_NOT_FOUND);
  code_need(1);
  bool additive = *code_ptr == KW_ADDITIVE;
  if (additive) ++code_ptr;
  if ((value.type == VT_CHAR || value.type == VT_DATE) && work_areas[size_t(child)].controlling_index < 0)
    err_raise(ERR_NO_MASTER_INDEX);
  if (child == area_current || rel_reaches(child, area_current)) err_raise(ERR_CYCLIC_RELATION);
  RelationEntry* entry = nullptr;
  for (RelationEntry& e : relation_table)
    if (!e.in_use) {
      entry = &e;
      break;
    }
  if (!entry) err_raise(ERR_TOO_MANY_RELATIONS);
  if (!additive) rel_clear_parent(area_current);
  entry->parent = uint16_t(area_current);
  entry->child = uint16_t(child);
  std::memcpy(entry->expression, begin, length);
  entry->in_use = 1;
  {
    // A relation that gives an area a second parent is not kept: every
    // later rebuild would fail on it, and closing the areas with it.
    OnFailure drop{[entry] {
      entry->in_use = 0;
      rel_rebuild_links(true);
    }};
    rel_rebuild_links(true);
  }
  rel_moved = true;
}

int rel_reaches(int from, int to) {
  for (const RelationEntry& e : relation_table) {
    if (!e.in_use || e.parent != from) continue;
    if (e.child == to || rel_reaches(e.child, to)) return 1;
  }
  return 0;
}

void rel_clear_parent(int area) {
  for (RelationEntry& e : relation_table)
    if (e.in_use && e.parent == area) e.in_use = 0;
  rel_rebuild_links(true);
}

void rel_rebuild_links(bool force) {
  if (!force && (!rel_moved || rel_links_valid)) return;
  bool seen[MAX_WORK_AREAS] = {};
  for (WorkArea& a : work_areas) {
    a.relation_parent = 0;
    a.relation_expr = nullptr;
  }
  rel_link_children(seen, area_selected);
  rel_links_valid = true;
}

void rel_link_children(bool* seen, int parent) {
  for (const RelationEntry& e : relation_table) {
    if (!e.in_use || e.parent != parent) continue;
    if (seen[e.child]) err_raise(ERR_TWO_RELATIONS_INTO_AREA);
    WorkArea& child = work_areas[e.child];
    child.relation_parent = uint16_t(parent);
    child.relation_expr = e.expression;
    seen[e.child] = true;
    rel_link_children(seen, e.child);
  }
}

namespace {

// The parent current while its relation expression runs; area, code
// pointer, code span and SET FIELDS come back on every exit.
struct ParentCurrent {
  int area = area_current;
  WorkArea* ptr = area_current_ptr;
  CodeScope code;
  ScopedValue<bool> fields{set_fields, false};
  explicit ParentCurrent(int parent) { area_select(parent); }
  ~ParentCurrent() {
    area_current = area;
    area_current_ptr = ptr;
  }
};

bool syncing[MAX_WORK_AREAS] = {};
struct Syncing {
  int area;
  explicit Syncing(int n) : area(n) { syncing[n] = true; }
  ~Syncing() { syncing[area] = false; }
};

// The record the child must stand on for this value: the first index entry
// with the key, or the value as a record number; count + 1 when none.
int32_t child_target(WorkArea& child, ValueSlot& value) {
  int32_t count = table_record_count(child);
  int slot = child.controlling_index;
  if (slot >= 0) {
    if (count == 0) return 1;
    if (!index_prepare(slot)) err_raise(ERR_BAD_INDEX_FILE);
    index_key_from_value(value);
    int32_t record = index_seek_key(slot, value.text, value.info);
    // A damaged index may name any number: only a record of the table counts.
    return record >= 1 && record <= count ? record : count + 1;
  }
  double x;
  if (value.type == VT_INTEGER) x = value.integer;
  else if (value.type == VT_NUMBER) x = std::trunc(value.real);
  else err_raise(ERR_DATA_TYPE);
  // Clamped before the conversion: NaN and huge values are no record.
  if (!(x >= 1 && x <= double(count))) return count + 1;
  return int32_t(x);
}

void position_child(WorkArea& child, int32_t target) {
  if (target == child.current_record) return;
  table_goto(child, target);
  int32_t count = table_record_count(child);
  if (target > count) child.flags = uint8_t((child.flags | AREA_EOF) & ~AREA_FOUND);
  else child.flags = uint8_t((child.flags | AREA_FOUND) & ~AREA_EOF);
}

// A child that cannot be positioned goes to end of file rather than stay on
// a record that belongs to another parent record.
void park_at_end(WorkArea& child) {
  run_dropping_errors([&child] { position_child(child, table_record_count(child) + 1); });
}

}  // namespace

void rel_sync_child(int area) {
  if (!rel_moved) return;
  if (area < 1 || area >= MAX_WORK_AREAS) return;
  rel_rebuild_links(false);
  WorkArea& child = work_areas[size_t(area)];
  int parent = child.relation_parent;
  if (!parent || !(child.flags & AREA_OPEN) || syncing[area]) return;
  rel_sync_child(parent);
  int error = 0;
  try {
    // An expression that reads the child itself sees its current record.
    Syncing mark(area);
    ErrorGuard guard;
    ValueSlot value;
    value.type = VT_NONE;
    {
      ParentCurrent switched(parent);
      code_set(child.relation_expr, child.relation_expr, child.relation_expr + RELATION_EXPR_MAX);
      expr_eval(value);
    }
    position_child(child, child_target(child, value));
  } catch (const ErrorRaised& e) {
    error = e.number;
  }
  if (error) {
    park_at_end(child);
    err_raise(error);
  }
}

void rel_sync_set(const AreaSet& set) {
  for (int n = 0; n < MAX_WORK_AREAS; ++n)
    if (member(set, n)) rel_sync_child(n);
}

void rel_commit_set(const AreaSet& set) {
  for (int n = 1; n < MAX_WORK_AREAS; ++n) {
    if (!member(set, n)) continue;
    WorkArea& a = work_areas[size_t(n)];
    bool current = n == area_current;
    if (!current && !(a.flags2 & AREA_FIELD_STORED)) continue;
    if (!lock_record_held(a)) continue;
    if (!current && (a.flags & AREA_EOF)) continue;
    if (!(a.flags & AREA_OPEN)) err_raise(ERR_NO_FREE_AREA);
    table_write_record(a);
  }
}

void rel_refresh_set(const AreaSet& set) {
  for (int n = 1; n < MAX_WORK_AREAS; ++n) {
    if (!member(set, n)) continue;
    WorkArea& a = work_areas[size_t(n)];
    if (!(a.flags & AREA_OPEN)) err_raise(ERR_NO_FREE_AREA);
    table_reread(a);
  }
}

void rel_close_area(int area) {
  // Children keep the records of the parent's last position: they are
  // brought in step before the links go. The close goes on whatever fails.
  if (area == area_current && area_is_open(area)) {
    run_dropping_errors([] {
      rel_rebuild_links(false);
      for (int n = 1; n < MAX_WORK_AREAS; ++n)
        if (work_areas[size_t(n)].relation_parent) rel_sync_child(n);
    });
  }
  bool any = false;
  for (RelationEntry& e : relation_table)
    if (e.in_use && (e.parent == area || e.child == area)) {
      e.in_use = 0;
      any = true;
    }
  locate_area_closed(area);
  if (!any) return;
  // Freed first, so a close never fails on the links it is removing; a
  // doubled link elsewhere is reported when the links are next needed.
  if (!run_dropping_errors([] { rel_rebuild_links(true); })) rel_links_valid = false;
}
