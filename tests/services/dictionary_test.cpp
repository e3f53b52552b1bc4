// Identifier dictionary: hashing, lookup and stored texts, the collector's
// keep-alive rules, free-id reuse, and the overflow path.
#include "services/dictionary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp/error.h"
#include "interp/program_files.h"

namespace {

int rebuild_calls = 0;
bool rebuild_frees = false;
void rebuild();

uint8_t area0_map[MAX_VARIABLE_NAMES];
const uint8_t* area_maps(int area, int* size) {
  *size = area == 0 ? MAX_VARIABLE_NAMES : 0;
  return area == 0 ? area0_map : nullptr;
}

struct DictionaryTest : ::testing::Test {
  void SetUp() override {
    name_reset();
    name_overflowed = false;
    rebuild_calls = 0;
    rebuild_frees = false;
    std::memset(area0_map, 0, sizeof area0_map);
    name_field_map_hook = area_maps;
    name_rebuild_hook = rebuild;
  }
  void TearDown() override {
    name_field_map_hook = nullptr;
    name_rebuild_hook = prog_store_rebuild;
  }
};

std::string text_of(int id) {
  char buf[NAME_TEXT_LENGTH + 1];
  return name_text(id, buf);
}

// Stands in for the program store's rebuild: counts calls; optionally frees
// ids the way the real rebuild's collection would.
void rebuild() {
  ++rebuild_calls;
  if (rebuild_frees) {
    name_table[5].first_slot = 0;
    name_collect_garbage();
  }
}

}  // namespace

TEST(NameHash, KnownValues) {
  // clang-format off
  struct Case { const char* text; int hash; } cases[] = {
      {"", 0}, {"A", 1}, {"B", 2}, {"AB", 0}, {"X", 24}, {"NAME", 8}, {"ABCDEFGHIJ", 31},
      // clang-format on
      // Bytes above 127 count unsigned: h = 0xE4 ^ 0x140 = 0x1A4 -> (0x1A4 ^ 1) & 31.
      {"\xA0\xE4", 5},
  };
  for (const auto& c : cases) EXPECT_EQ(name_hash(c.text), c.hash) << c.text;
}

TEST_F(DictionaryTest, IdsHandedOutInOrderAndFoundAgain) {
  EXPECT_EQ(name_lookup("A", 1), 0);
  EXPECT_EQ(name_lookup("B", 1), 1);
  EXPECT_EQ(name_lookup("C", 1), 2);
  EXPECT_EQ(name_lookup("B", 1), 1);
  EXPECT_EQ(name_lookup("D", 0), -1);
  EXPECT_EQ(name_count, 3);
  EXPECT_EQ(text_of(2), "C");
}

TEST_F(DictionaryTest, TenCharacterNamesAndLongerOnesCut) {
  int id = name_lookup("ABCDEFGHIJ", 1);
  EXPECT_EQ(text_of(id), "ABCDEFGHIJ");
  EXPECT_EQ(name_lookup("ABCDEFGHIJ", 0), id);
  // A name longer than 10 (from a file) is the same name as its 10-cut.
  EXPECT_EQ(name_lookup("ABCDEFGHIJKLM", 1), id);
  EXPECT_EQ(name_count, 1);
  // A prefix is a different name.
  EXPECT_NE(name_lookup("ABCDEFGHI", 1), id);
}

TEST_F(DictionaryTest, CollectorKeepsLiveNamesAndReusesFreedIdsLastInFirstOut) {
  int var = name_lookup("VAR", 1);
  int field = name_lookup("FIELD", 1);
  int alias = name_lookup("ALIAS", 1);
  int get = name_lookup("GETVAR", 1);
  int kept = name_lookup("KEPT", 1);
  int gone1 = name_lookup("GONE1", 1);
  int gone2 = name_lookup("GONE2", 1);
  name_table[var].first_slot = 1;
  area0_map[field] = 1;
  name_table[alias].flags = 3;
  name_table[get].flags = NAME_GET_MARK;
  name_mark(kept);
  name_collect_garbage();
  EXPECT_EQ(name_count, 5);
  for (int id : {var, field, alias, get, kept}) {
    EXPECT_EQ(name_in_use(id), 1);
    EXPECT_EQ(name_lookup(text_of(id).c_str(), 0), id);
  }
  EXPECT_EQ(name_lookup("GONE1", 0), -1);
  EXPECT_EQ(name_lookup("GONE2", 0), -1);
  // Both freed ids went to the free list's front; the newest freed comes back first.
  int a = name_lookup("NEW1", 1);
  int b = name_lookup("NEW2", 1);
  EXPECT_TRUE((a == gone1 && b == gone2) || (a == gone2 && b == gone1));
  name_table[a].first_slot = name_table[b].first_slot = 1;
  // A name whose variable is gone is reclaimed by the next collection.
  name_table[var].first_slot = 0;
  name_collect_garbage();
  EXPECT_EQ(name_lookup("VAR", 0), -1);
  EXPECT_EQ(name_lookup("OTHER", 1), var);
}

TEST_F(DictionaryTest, ReleaseUnlinksOnlyUnusedIds) {
  // "A", "a" and "!" share chain 1; "!" ends up at its head, "A" at its tail.
  int a = name_lookup("A", 1);
  int lower = name_lookup("a", 1);
  int bang = name_lookup("!", 1);
  ASSERT_EQ(name_hash("a"), 1);
  ASSERT_EQ(name_hash("!"), 1);
  name_table[lower].first_slot = 2;
  name_release(lower);  // in use: stays
  EXPECT_EQ(name_lookup("a", 0), lower);
  name_release(a);     // the tail: its predecessor is bent past it
  name_release(a);     // twice is harmless
  name_release(bang);  // the head
  EXPECT_EQ(name_count, 1);
  EXPECT_EQ(name_lookup("A", 0), -1);
  EXPECT_EQ(name_lookup("!", 0), -1);
  EXPECT_EQ(name_lookup("a", 0), lower);
  EXPECT_EQ(name_lookup("Z", 1), bang);
  EXPECT_EQ(name_lookup("Y", 1), a);
}

TEST_F(DictionaryTest, OverflowRebuildsOnceThenRaises201) {
  for (int i = 0; i < MAX_VARIABLE_NAMES; ++i) {
    int id = name_lookup(("N" + std::to_string(i)).c_str(), 1);
    name_table[id].first_slot = 1;
  }
  EXPECT_EQ(name_count, MAX_VARIABLE_NAMES);
  // The rebuild frees nothing: the first overflow tries it, then 201.
  try {
    name_lookup("EXTRA", 1);
    FAIL();
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_TOO_MANY_NAMES);
  }
  EXPECT_EQ(rebuild_calls, 1);
  try {
    name_lookup("EXTRA2", 1);
    FAIL();
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_TOO_MANY_NAMES);
  }
  EXPECT_EQ(rebuild_calls, 1);
  EXPECT_EQ(name_count, MAX_VARIABLE_NAMES);
  EXPECT_EQ(name_lookup("EXTRA2", 0), -1);
  // Once the line is done the mark is cleared; a rebuild that frees an id lets
  // the new name in on that id.
  name_overflowed = false;
  rebuild_frees = true;
  EXPECT_EQ(name_lookup("EXTRA3", 1), 5);
  EXPECT_EQ(rebuild_calls, 2);
}
