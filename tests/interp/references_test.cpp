// Field and variable references: every element form against every search
// mode, with a fake table engine behind the field hooks.
#include "interp/references.h"

#include <gtest/gtest.h>

#include <vector>

#include "interp/code.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/variables.h"

namespace {

// Area 1 (current) has the field NAME; area 2 (alias CUST) has FLD and NAME.
uint8_t map1[MAX_VARIABLE_NAMES], map2[MAX_VARIABLE_NAMES];
// While true, hidden() reports field 0 of area 1, which is NAME, as outside the field list; SetUp
// puts it back to false.
bool name_outside_fields = false;
// The fake hooks keep no values, so a test can only tell that a store or a record write happened
// by these counts.
int stores = 0, writes = 0;

// A map is indexed by name id and holds the field number plus one, with 0 for a name that is no
// field: map2[NAME] = 2 is field 1. Areas other than 1 and 2 report size 0 and a null map.
const uint8_t* maps(int area, int* size) {
  *size = (area == 1 || area == 2) ? MAX_VARIABLE_NAMES : 0;
  return area == 1 ? map1 : area == 2 ? map2 : nullptr;
}
bool hidden(int area, int field) { return name_outside_fields && area == 1 && field == 0; }
int current() { return 1; }
// The value spells out where it came from: area 2, field 0 loads as 20.
void load(ValueSlot& v, int area, int field) { val_set_integer(v, area * 10 + field, 2); }
void store(ValueSlot&, int, int) { ++stores; }
void write_record(int) { ++writes; }

// Adds the name to the dictionary when it is new, so even a name meant to be unknown gets an id;
// what it lacks is a field or a variable.
int id(const char* name) { return name_lookup(name, 1); }

std::vector<uint8_t> name_el(const char* name) {
  int n = id(name);
  return {CODE_NAME, uint8_t(n), uint8_t(n >> 8)};
}
// Joins the elements and closes them with the line end, so a case lists only what comes before it.
std::vector<uint8_t> cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  out.push_back(CODE_LINE_END);
  return out;
}
// Each subscript is an expression of its own, with a 7 between two of them and a 3 as the closing
// parenthesis. With closed false the 3 is left out and the line end follows directly.
std::vector<uint8_t> array_el(const char* name, std::initializer_list<int> subs, bool closed = true) {
  int n = id(name);
  std::vector<uint8_t> out{CODE_ARRAY, uint8_t(n), uint8_t(n >> 8)};
  bool first = true;
  for (int s : subs) {
    if (!first) out.push_back(7);
    first = false;
    out.push_back(CODE_EXPR_BEGIN);
    // One byte holds up to 255; larger subscripts go low byte first, so 3601 becomes 0x11, 0x0E.
    if (s <= 255) out.insert(out.end(), {CODE_INT8, 1, uint8_t(s)});
    else out.insert(out.end(), {CODE_INT16, 4, uint8_t(s), uint8_t(s >> 8)});
    out.push_back(CODE_EXPR_END);
  }
  if (closed) out.push_back(3);
  return out;
}

// Area -1 stands for a memory variable and field -1 for no field. A reference that is not found
// still carries both.
struct Outcome {
  int found;  // -1 when an error was raised
  int error;
  int area;
  int field;
};

// Turns a raised error into an ordinary result with area and field zeroed, so one table can hold
// successes and failures alike.
Outcome parse(std::vector<uint8_t> code, int flags) {
  code_set(code.data(), code.data(), code.data() + code.size());
  VariableRef ref{};
  try {
    int found = var_parse_ref(ref, flags);
    return {found, 0, ref.area, ref.field};
  } catch (const ErrorRaised& e) {
    return {-1, e.number, 0, 0};
  }
}

struct ReferencesTest : ::testing::Test {
  void SetUp() override {
    mem_reset();
    mem_init();
    do_level = -1;
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    // Variable links are cleared by hand before the dictionary reset, since they would otherwise
    // name slots of an earlier test's table.
    for (auto& e : name_table) e.first_slot = 0;
    name_reset();
    std::fill(std::begin(map1), std::end(map1), 0);
    std::fill(std::begin(map2), std::end(map2), 0);
    // The maps are filled only after name_reset, because they are indexed by the ids handed out
    // from then on.
    map1[id("NAME")] = 1;
    map2[id("FLD")] = 1;
    map2[id("NAME")] = 2;
    // This makes CUST an alias of area 2; Q gets no such mark, and its prefix raises 137.
    name_table[id("CUST")].flags = 2;
    name_outside_fields = false;
    stores = writes = 0;
    field_hooks = {maps, hidden, current, load, store, write_record, false};
    name_field_map_hook = maps;
    ValueSlot v{};
    val_set_integer(v, 5, 1);
    // NAME is now both a field of area 1 and a variable, so the result shows which one the search
    // mode prefers. ONLYVAR has no field behind it.
    var_assign_by_name(id("NAME"), v, 1);
    var_assign_by_name(id("ONLYVAR"), v, 1);
    VariableRef a{-1, uint16_t(id("ARR")), -1, 1, 4, 0};
    var_create_array(a, 0);
  }
  void TearDown() override {
    field_hooks = {};
    name_field_map_hook = nullptr;
    var_clear_all();
  }
};

}  // namespace

// The flags combine: 0x0400 takes variables only, 0x0100 fields only, 0x1000 raises an error when
// nothing is found, 0x2000 looks in other areas, and 0x0200 takes the area from the low byte. So
// 0x1202 must find the name in area 2, while 0x0202 with a prefix for area 1 just reports not
// found.
TEST_F(ReferencesTest, ElementFormsAgainstSearchModes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    int flags;
    Outcome want;
  } cases[] = {
      {"field before variable", cat({name_el("NAME")}), 0x0000, {1, 0, 1, 0}},
      {"M-> reaches the variable", cat({{CODE_AREA_REF, 13}, name_el("NAME")}), 0x0000, {1, 0, -1, -1}},
      {"area prefix names the area", cat({{CODE_AREA_REF, 2}, name_el("NAME")}), 0x0000, {1, 0, 2, 1}},
      {"alias prefix", cat({{CODE_ALIAS_REF, uint8_t(id("CUST")), 0}, name_el("FLD")}), 0x0000, {1, 0, 2, 0}},
      {"variable-only ignores the field", cat({name_el("NAME")}), 0x0400, {1, 0, -1, -1}},
      {"unknown name is not found", cat({name_el("NEWVAR")}), 0x0400, {0, 0, -1, -1}},
      {"must resolve", cat({name_el("NEWVAR")}), 0x1000, {-1, 129, 0, 0}},
      {"REPLACE of a variable", cat({name_el("ONLYVAR")}), 0x1100, {-1, 129, 0, 0}},
      {"field-only refuses M->", cat({{CODE_AREA_REF, 13}, name_el("ONLYVAR")}), 0x1100, {-1, 226, 0, 0}},
      {"variable-only refuses a field", cat({{CODE_AREA_REF, 2}, name_el("FLD")}), 0x0400, {-1, 225, 0, 0}},
      {"search other areas", cat({name_el("FLD")}), 0x3100, {1, 0, 2, 0}},
      {"no search without 0x2000", cat({name_el("FLD")}), 0x1100, {-1, 129, 0, 0}},
      {"given area", cat({name_el("FLD")}), 0x1202, {1, 0, 2, 0}},
      {"given area, other prefix", cat({{CODE_AREA_REF, 1}, name_el("FLD")}), 0x0202, {0, 0, 1, -1}},
      // clang-format off
      {"unknown alias", cat({{CODE_ALIAS_REF, uint8_t(id("Q")), 0}, name_el("FLD")}), 0x0000, {-1, 137, 0, 0}},
      // clang-format on
      {"area byte out of range", cat({{CODE_AREA_REF, 11}, name_el("X")}), 0x0400, {-1, 200, 0, 0}},
      {"area 0 refused", cat({{CODE_AREA_REF, 0}, name_el("X")}), 0x0400, {-1, 200, 0, 0}},
      {"prefix without a name", cat({{CODE_AREA_REF, 2, CODE_INT8, 1, 1}}), 0x0000, {-1, 200, 0, 0}},
      {"not a reference", cat({{CODE_INT8, 1, 1}}), 0x0000, {-1, 200, 0, 0}},
      {"array element", cat({array_el("ARR", {2})}), 0x0800, {1, 0, -1, -1}},
      {"array needs subscripts", cat({name_el("ARR")}), 0x0800, {-1, 232, 0, 0}},
      {"subscript 0", cat({array_el("ARR", {0})}), 0x0400, {-1, 224, 0, 0}},
      {"subscript 3601", cat({array_el("ARR", {3601})}), 0x0400, {-1, 224, 0, 0}},
      {"two subscripts parsed", cat({array_el("NEWARR", {3, 4})}), 0x0400, {0, 0, -1, -1}},
      {"no closing parenthesis", cat({array_el("ARR", {2}, false)}), 0x0400, {-1, 200, 0, 0}},
  };
  for (auto& c : cases) {
    Outcome got = parse(c.code, c.flags);
    EXPECT_EQ(got.found, c.want.found) << c.what;
    EXPECT_EQ(got.error, c.want.error) << c.what;
    // After an error area and field carry no result, so only the error number counts.
    if (got.found >= 0) {
      EXPECT_EQ(got.area, c.want.area) << c.what;
      EXPECT_EQ(got.field, c.want.field) << c.what;
    }
  }
  // Outside the SET FIELDS list the field gives way to the variable.
  name_outside_fields = true;
  Outcome got = parse(cat({name_el("NAME")}), 0x0000);
  EXPECT_EQ(got.area, -1);
}

TEST_F(ReferencesTest, StoresAndFetchesGoWhereTheReferencePoints) {
  VariableRef field{1, uint16_t(id("NAME")), 0, 0, 0, 0};
  ValueSlot v{};
  val_set_integer(v, 7, 1);
  var_store_ref(v, field);
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(writes, 1);
  // The field store runs again but the record write does not, so only the first count moves.
  var_store_ref_nowrite(v, field);
  EXPECT_EQ(stores, 2);
  EXPECT_EQ(writes, 1);
  ValueSlot got{};
  var_fetch_ref(got, VariableRef{2, uint16_t(id("FLD")), 0, 0, 0, 0});
  EXPECT_EQ(got.type, VT_NUMBER);  // integers come back widened
  EXPECT_EQ(got.real, 20);
  // A memory-variable store creates the variable.
  VariableRef var{-1, uint16_t(id("FRESH")), -1, 0, 0, 0};
  var_store_ref(v, var);
  var_fetch_ref(got, var);
  EXPECT_EQ(got.real, 7);
  // A saved screen is no value.
  int slot = var_newest_slot(id("FRESH"));
  var_table[slot].type = VT_SCREEN;
  slot_set_word3(var_table[slot], 0);
  EXPECT_THROW(var_fetch_ref(got, var), ErrorRaised);
  // The slot stops being a screen before TearDown clears the variables, as no saved image stands
  // behind it.
  var_table[slot].type = VT_LOGICAL;
}

// Builds by hand what a parameter passed by reference looks like: P, made one level deeper, holds
// the slot number of the caller's ONLYVAR. Following it rewrites the name in the reference.
TEST_F(ReferencesTest, FollowReferenceReachesTheCallersVariable) {
  int caller = var_newest_slot(id("ONLYVAR"));
  do_level = 0;
  int p = var_new_slot_checked(id("P"), 0);
  var_table[p].type = VAR_REFERENCE;
  slot_set_word3(var_table[p], uint16_t(caller));
  VariableRef ref{-1, uint16_t(id("P")), -1, 0, 0, 0};
  var_follow_reference(ref);
  EXPECT_EQ(ref.name, id("ONLYVAR"));
  // id() enters NOBODY in the dictionary, but no variable of that name exists, so there is nothing
  // to follow.
  VariableRef none{-1, uint16_t(id("NOBODY")), -1, 0, 0, 0};
  EXPECT_THROW(var_follow_reference(none), ErrorRaised);
  // The level drops back before the release, so that var_release_level runs at the caller's level,
  // with P belonging to the deeper one.
  do_level = -1;
  var_release_level();
}
