// Memory variables: scoping by DO level (driven through do_level directly),
// hidden marks, releases, the table and heap limits, compaction of both,
// arrays and references.
#include "interp/variables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/references.h"

namespace {

int id(const char* name) { return name_lookup(name, 1); }

VariableRef plain(const char* name) { return VariableRef{-1, static_cast<uint16_t>(id(name)), -1, 0, 0, 0}; }
VariableRef element(const char* name, int s1, int s2 = 0) {
  // clang-format off
  return VariableRef{-1, static_cast<uint16_t>(id(name)), -1, static_cast<uint16_t>(s2 ? 2 : 1),
                     static_cast<uint16_t>(s1), static_cast<uint16_t>(s2)};
  // clang-format on
}

ValueSlot num(int v) {
  ValueSlot s{};
  val_set_integer(s, v, 10);
  return s;
}
ValueSlot real(double v, int width, int decimals) {
  ValueSlot s{};
  val_set_number(s, v, width, decimals);
  return s;
}
ValueSlot text(const std::string& t) {
  ValueSlot s{};
  val_set_text(s, t.c_str(), static_cast<int>(t.size()));
  return s;
}

void set(const char* name, ValueSlot v) { var_assign(v, plain(name), 1); }
void set(const char* name, int v) { set(name, num(v)); }

ValueSlot get(const char* name) {
  ValueSlot v{};
  var_fetch(v, plain(name), 1);
  return v;
}
ValueSlot get(const VariableRef& ref) {
  ValueSlot v{};
  var_fetch(v, ref, 1);
  return v;
}
double value_of(const char* name) { return get(name).real; }

int error_of(auto&& f) {
  try {
    f();
  } catch (const ErrorRaised& e) {
    return e.number;
  }
  return -1;
}

struct VariablesTest : ::testing::Test {
  static void SetUpTestSuite() {
    mem_reset();
    mem_init();
  }
  void SetUp() override {
    do_level = -1;
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    for (auto& e : name_table) e.first_slot = 0;
    name_reset();
  }
  void TearDown() override {
    var_clear_all();
    do_level = -1;
  }
  // DO and RETURN as the DO machinery drives them.
  void enter() {
    ++do_level;
    level_privates = false;
  }
  void leave() {
    --do_level;
    var_release_level();
  }
};

}  // namespace

TEST_F(VariablesTest, PromptVariablesArePublicAndProgramOnesPrivateToTheirLevel) {
  set("X", 1);  // prompt: public
  EXPECT_EQ(var_table[var_newest_slot(id("X"))].owner, VAR_PUBLIC);
  enter();
  set("X", 2);  // visible public: updated in place
  set("Y", 5);  // new: private to level 0
  EXPECT_EQ(var_table[var_newest_slot(id("Y"))].owner, 1);
  EXPECT_TRUE(level_privates);
  enter();
  set("Z", 7);
  EXPECT_EQ(value_of("Y"), 5);  // a caller's private is visible below
  leave();
  EXPECT_EQ(error_of([] { get("Z"); }), 129);
  EXPECT_EQ(value_of("Y"), 5);
  leave();
  EXPECT_EQ(value_of("X"), 2);
  EXPECT_EQ(error_of([] { get("Y"); }), 129);
  // The released names are gone from the dictionary too.
  EXPECT_EQ(name_lookup("Z", 0), -1);
}

TEST_F(VariablesTest, PrivateHidesTheOuterVariableUntilReturn) {
  set("X", 1);
  enter();
  var_hide_for_private(id("X"));
  EXPECT_EQ(error_of([] { get("X"); }), 129);
  set("X", 5);  // a new private of this level
  EXPECT_EQ(value_of("X"), 5);
  enter();
  EXPECT_EQ(value_of("X"), 5);
  leave();
  leave();
  EXPECT_EQ(value_of("X"), 1);
  EXPECT_EQ(var_table[var_newest_slot(id("X"))].hidden, 0);
  // At the prompt PRIVATE hides nothing.
  var_hide_for_private(id("X"));
  EXPECT_EQ(value_of("X"), 1);
}

TEST_F(VariablesTest, ReleaseNameRespectsLevelsAndHiddenMarks) {
  set("A", 1);  // public
  enter();
  set("B", 2);  // private of level 0 (owner 1)
  var_hide_for_private(id("A"));
  set("A", 3);  // private A over the hidden public one
  enter();
  // RELEASE ALL one level down (owner test) touches none of level 0's.
  EXPECT_EQ(var_release_name(id("B"), 0, 0), 0);
  // RELEASE A (ignore owner) releases down to the slot a running level hid.
  EXPECT_EQ(var_release_name(id("A"), 0, 1), 1);
  EXPECT_EQ(error_of([] { get("A"); }), 129);  // the public A is still hidden
  leave();
  // RELEASE ALL in the program: its own privates only.
  EXPECT_EQ(var_release_name(id("B"), 0, 0), 1);
  leave();
  EXPECT_EQ(value_of("A"), 1);
  // At the prompt RELEASE ALL takes the public ones.
  EXPECT_EQ(var_release_name(id("A"), 0, 0), 1);
  EXPECT_EQ(error_of([] { get("A"); }), 129);
}

TEST_F(VariablesTest, NumberDisplayWidthsFollowTheStoreRule) {
  struct Case {
    ValueSlot value;
    int width;
  } cases[] = {
      {real(3.25, 4, 2), 13},
      {real(3.5, 3, 1), 12},
      {real(3, 1, 0), 10},
      {real(3, 15, 0), 10},             // small numbers always take the standard width
      {real(8589934592.0, 11, 0), 11},  // 2^33 keeps its own wider width
      {real(8589934592.0, 8, 0), 10},
      {num(7), 10},
  };
  for (auto& c : cases) {
    set("W", c.value);
    EXPECT_EQ(var_table[var_newest_slot(id("W"))].width, c.width) << c.value.real;
  }
  // An integer reads back as N with no decimals left over from an earlier N.
  set("W", real(1.5, 3, 1));
  set("W", 4);
  ValueSlot v = get("W");
  EXPECT_EQ(v.type, VT_NUMBER);
  EXPECT_EQ(v.info, 0);
  EXPECT_EQ(v.real, 4);
}

TEST_F(VariablesTest, TableHoldsItsCapacityThenRaises203) {
  for (int i = 0; i < VAR_DEFAULT_CAPACITY; ++i) set(("V" + std::to_string(i)).c_str(), i);
  EXPECT_EQ(error_of([] { set("ONEMORE", 1); }), 203);
  EXPECT_EQ(value_of("V255"), 255);
  // An array takes one slot too.
  VariableRef a = element("ARR", 2);
  EXPECT_EQ(error_of([&] { var_create_array(a, 0); }), 203);
}

TEST_F(VariablesTest, CompactionKeepsReferencesAndChainsWorking) {
  for (int i = 0; i < VAR_DEFAULT_CAPACITY - 1; ++i) set(("V" + std::to_string(i)).c_str(), i);
  for (int i = 0; i < 10; ++i) var_release_name(id(("V" + std::to_string(i)).c_str()), 0, 1);
  enter();
  // A parameter passed by reference: an '@' slot naming the caller's V200.
  int target = var_newest_slot(id("V200"));
  var_hide_for_private(id("P"));
  int p = var_new_slot_checked(id("P"), 0);
  var_table[p].type = VAR_REFERENCE;
  slot_set_word3(var_table[p], static_cast<uint16_t>(target));
  // The regions meet: the next private compacts the public region down.
  set("Q", 1);
  EXPECT_LT(var_newest_slot(id("V200")), target);
  EXPECT_EQ(value_of("P"), 200);
  set("P", 999);
  leave();
  EXPECT_EQ(value_of("V200"), 999);
  for (int i = 10; i < VAR_DEFAULT_CAPACITY - 1; ++i)
    EXPECT_EQ(value_of(("V" + std::to_string(i)).c_str()), i == 200 ? 999 : i) << i;
  EXPECT_EQ(error_of([] { get("Q"); }), 129);
}

TEST_F(VariablesTest, HeapLimitAndInPlaceRewrite) {
  std::string s254(254, ' ');
  for (int i = 1; i <= 22; ++i) set(("T" + std::to_string(i)).c_str(), text(s254));
  EXPECT_EQ(error_of([&] { set("T23", text(s254)); }), 204);
  EXPECT_EQ(get("T23").type, VT_LOGICAL);
  EXPECT_EQ(error_of([] { set("T23", text(std::string(252, 'x'))); }), 204);
  set("T23", text(std::string(251, 'y')));  // the 258-byte rest taken whole
  EXPECT_EQ(get("T23").info, 251);
  EXPECT_EQ(var_heap_free_head, 0);
  // Same length: the same block is rewritten.
  int slot = var_newest_slot(id("T5"));
  uint16_t before = slot_word3(var_table[slot]);
  set("T5", text(std::string(254, 'z')));
  EXPECT_EQ(slot_word3(var_table[slot]), before);
  EXPECT_EQ(std::string(get("T5").text), std::string(254, 'z'));
}

TEST_F(VariablesTest, HeapCompactionMovesTextsOfVariablesAndElements) {
  VariableRef a = element("ARR", 3);
  var_create_array(a, 0);
  // Interleave variable and element texts, then free every other block.
  for (int i = 0; i < 12; ++i) set(("H" + std::to_string(i)).c_str(), text(std::string(200, char('a' + i))));
  for (int k = 1; k <= 3; ++k) {
    ValueSlot v = text(std::string(250 - k, char('0' + k)));
    var_assign(v, element("ARR", k), 1);
    set(("G" + std::to_string(k)).c_str(), text("g"));
  }
  for (int i = 0; i < 12; i += 2) var_release_name(id(("H" + std::to_string(i)).c_str()), 0, 1);
  var_release_name(id("G2"), 0, 1);
  var_heap_compact();
  var_heap_compact();  // twice: the owner words must still be right
  for (int i = 1; i < 12; i += 2)
    EXPECT_EQ(std::string(get(("H" + std::to_string(i)).c_str()).text), std::string(200, char('a' + i)));
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(get(element("ARR", k)).text[0], char('0' + k));
  // Every used block points back at its slot through owner and owner block.
  int end = var_heap_size + 4;
  uint16_t free_block = var_heap_free_head;
  for (int x = 4; x < end; x += var_heap_size_of(static_cast<uint16_t>(x))) {
    if (x == free_block) continue;
    uint16_t owner = var_heap_next(static_cast<uint16_t>(x));
    int last = x + var_heap_size_of(static_cast<uint16_t>(x)) - 6;
    uint16_t block = static_cast<uint16_t>(var_heap[last] | (var_heap[last + 1] << 8));
    VariableSlot* table = block ? reinterpret_cast<VariableSlot*>(mem_deref(block)) : var_table;
    EXPECT_EQ(slot_word3(table[owner]), x);
  }
}

TEST_F(VariablesTest, ArraysAddressElementsLinearlyAndCheckBounds) {
  VariableRef a = element("A", 3, 4);
  var_create_array(a, 0);
  EXPECT_EQ(get(element("A", 2, 1)).type, VT_LOGICAL);  // new elements are .F.
  ValueSlot x = text("x");
  var_assign(x, element("A", 2, 1), 1);
  EXPECT_STREQ(get(element("A", 5)).text, "x");
  ValueSlot nine = num(9);
  var_assign(nine, element("A", 2, 5), 1);
  EXPECT_EQ(get(element("A", 3, 1)).real, 9);
  EXPECT_EQ(error_of([] { get(element("A", 3, 5)); }), 234);
  VariableRef b = element("B", 4);
  var_create_array(b, 0);
  EXPECT_EQ(error_of([] { get(element("B", 1, 1)); }), 224);
  set("S", 1);
  EXPECT_EQ(error_of([] { get(element("S", 1)); }), 224);
  EXPECT_EQ(error_of([] { get(element("NONE", 1)); }), 129);
  // A store without subscript sets every element; a bare name reads the first.
  set("A", text("all"));
  EXPECT_STREQ(get(element("A", 12)).text, "all");
  EXPECT_STREQ(get("A").text, "all");
}

TEST_F(VariablesTest, ArraySizesAreCheckedWideAndZeroIsRefused) {
  struct Case {
    int s1, s2, error;
  } cases[] = {{60, 60, -1}, {61, 60, 203}, {3601, 0, 203}, {65535, 65535, 203}, {0, 5, 203}, {5, 0, -1}};
  int n = 0;
  for (auto& c : cases) {
    std::string name = "ARR" + std::to_string(n++);
    // clang-format off
    VariableRef r{-1, static_cast<uint16_t>(id(name.c_str())), -1, static_cast<uint16_t>(c.s2 ? 2 : 1),
                  static_cast<uint16_t>(c.s1), static_cast<uint16_t>(c.s2)};
    // clang-format on
    EXPECT_EQ(error_of([&] { var_create_array(r, 0); }), c.error) << c.s1 << "x" << c.s2;
  }
}

TEST_F(VariablesTest, PublicCreatesFalseExceptQub) {
  VariableRef q = plain("QUB");
  var_create_public(q);
  VariableRef z = plain("Z");
  var_create_public(z);
  EXPECT_EQ(get("QUB").info, 1);
  EXPECT_EQ(get("Z").info, 0);
  EXPECT_EQ(var_table[var_newest_slot(id("Z"))].owner, VAR_PUBLIC);
}

TEST(SkeletonMatch, Cases) {
  struct Case {
    const char *name, *skeleton;
    int match;
  } cases[] = {
      {"A", "A*", 1},   {"ABC", "A*", 1}, {"A", "A?", 1},   {"AB", "A?", 1},   {"ABC", "A?", 0},
      {"ABC", "AB", 0}, {"Q", "*X", 1},   {"AB", "?B*", 1}, {"ABC", "?B*", 1}, {"A", "?B*", 0},
      {"BA", "?B*", 0}, {"AB", "AB", 1},  {"", "*", 1},
  };
  for (auto& c : cases)
    EXPECT_EQ(var_match_skeleton(c.name, c.skeleton), c.match) << c.name << " " << c.skeleton;
}

TEST_F(VariablesTest, FailedScreenStoreKeepsTheOldText) {
  set("SCR", text("kept"));
  std::vector<MemHandle> hog;
  for (MemHandle h; (h = mem_alloc(VAR_SCREEN_BYTES, MEM_CLASS_BUFFER)) != 0;) hog.push_back(h);
  ValueSlot screen{};
  screen.type = VT_SCREEN;
  screen.info = 1;
  EXPECT_EQ(error_of([&] { set("SCR", screen); }), 182);
  for (MemHandle h : hog) mem_free(h);
  EXPECT_STREQ(get("SCR").text, "kept");
  // With memory back the screen is saved, and a text replaces it again.
  set("SCR", screen);
  EXPECT_EQ(var_table[var_newest_slot(id("SCR"))].type, VT_SCREEN);
  set("SCR", text("again"));
  EXPECT_STREQ(get("SCR").text, "again");
}

TEST_F(VariablesTest, OneReleaseAfterReturnToMasterTakesEveryLevelLeft) {
  set("KEEP", 1);
  enter();
  var_hide_for_private(id("KEEP"));
  set("KEEP", 2);
  set("L0", 1);
  enter();
  set("L1", 1);
  enter();
  // The innermost level made no private variable of its own.
  level_privates = false;
  do_level = -1;  // back to the master (here the prompt) in one step
  var_release_level();
  for (const char* gone : {"L0", "L1"}) EXPECT_EQ(error_of([&] { get(gone); }), 129) << gone;
  EXPECT_EQ(value_of("KEEP"), 1);
  EXPECT_EQ(var_table[var_newest_slot(id("KEEP"))].hidden, 0);
}

TEST_F(VariablesTest, ElementLoadOutOfRangeIsRecordedInCollectMode) {
  VariableRef a = element("A", 3);
  var_create_array(a, 0);
  ValueSlot v{};
  val_set_integer(v, 77, 2);
  EXPECT_EQ(error_of([&] { var_load_element(id("A"), 4, v); }), 234);
  eval_flags = EVAL_COLLECT_ERRORS;
  eval_error = 0;
  var_load_element(id("A"), 4, v);
  EXPECT_EQ(eval_error, ERR_SUBSCRIPT_RANGE);
  EXPECT_EQ(v.integer, 77);  // not read
  eval_flags = 0;
  eval_error = 0;
  var_load_element(id("A"), 3, v);
  EXPECT_EQ(v.type, VT_LOGICAL);
}
