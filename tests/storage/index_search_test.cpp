// Index search and positioning: prefix and exact searches, moves across
// leaves with the end hint at both ends, empty indexes, a remembered entry
// that another change displaced, and records left out of a UNIQUE index.
#include "tests/engine/index_fixture.h"

namespace {

// One letter and nine zero-padded digits fill the ten-byte key exactly, so byte order equals
// number order: key10(7) is "K000000007" and sorts before key10(10).
std::string key10(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "K%09d", n);
  return b;
}
// Borrows the string's buffer. A temporary such as key10(7) lives until the end of the full
// expression, which covers the call it is passed to.
const uint8_t* bytes_of(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST_F(IndexTest, SeekComparesPrefixOrWholeKeyUnderExact) {
  int slot = new_index("S.IDX", 10);
  insert(slot, "ABC       ", 1);
  insert(slot, "ABD       ", 2);
  insert(slot, "B         ", 3);
  struct Case {
    const char* text;
    int exact;
    int32_t record;
  } cases[] = {
      {"AB", 0, 1}, {"ABD", 0, 2}, {"B", 0, 3},           {"AB", 1, 0},          {"ABC", 1, 1},
      {"C", 0, 0},  {"", 0, 1},    {"ABCDEFGHIJK", 0, 0}, {"ABCDEFGHIJK", 1, 0}, {"ABC       ", 1, 1},
  };
  // Without exact, the first key starting with the text wins: "AB" gives record 1, and so does the
  // empty text. Under exact, "ABC" still finds its blank-padded key, but "AB" does not. Eleven
  // characters exceed the key length and match in neither mode.
  for (const Case& c : cases) {
    set_exact = uint16_t(c.exact);
    EXPECT_EQ(index_seek_key(slot, c.text, int(std::strlen(c.text))), c.record) << c.text << " " << c.exact;
  }
}

TEST_F(IndexTest, StepsCrossLeavesAndStopAtTheEnds) {
  int slot = new_index("S.IDX", 10);
  for (int i = 1; i <= 100; ++i) insert(slot, key10(i), uint32_t(i));  // 4 leaves
  IndexSlot& s = index_slots[size_t(slot)];
  // The hint tells a move cut short from one that just arrives: 5 plus 95 gives record 100 with
  // hint 0, while 5 plus 500 gives 100 with hint 1.
  struct Case {
    int from, step;
    int32_t record;
    int hint;
  } cases[] = {
      {1, 1, 2, 0},    {1, 50, 51, 0},   {90, -40, 50, 0}, {100, 1, 100, 1}, {1, -1, 1, 1},
      {5, 95, 100, 0}, {5, 500, 100, 1}, {99, -500, 1, 1}, {33, 0, 33, 0},   {64, 1, 65, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(index_find_entry(slot, bytes_of(key10(c.from)), c.from, c.step), c.record) << c.from << c.step;
    EXPECT_EQ(s.end_hint, c.hint) << c.from << c.step;
    // From the remembered entry the same move gives the same record.
    index_find_entry(slot, bytes_of(key10(c.from)), c.from, 0);
    // This call takes no key, so it relies on the zero-step search above to put the remembered
    // entry back on the starting record.
    EXPECT_EQ(index_skip_entries(slot, c.from, c.step), c.record) << c.from << c.step;
  }
  EXPECT_EQ(index_go_top(slot), 1);
  EXPECT_EQ(index_go_bottom(slot), 100);
  EXPECT_EQ(index_skip_entries(slot, 100, -99), 1);
  EXPECT_EQ(index_find_entry(slot, bytes_of(key10(1)), 0, 1), 0);
  // Key and record must match as a pair: key 7 exists, but it belongs to record 7.
  EXPECT_EQ(RAISED(index_find_entry(slot, bytes_of(key10(7)), 8, 1)), 110);  // not in the index
  EXPECT_EQ(RAISED(index_find_entry(slot, bytes_of(key10(999)), 999, 1)), 110);
}

TEST_F(IndexTest, EmptyIndexHasNoTopOrBottom) {
  int slot = new_index("S.IDX", 10);
  EXPECT_EQ(index_go_top(slot), 0);
  EXPECT_EQ(index_go_bottom(slot), 0);
  EXPECT_EQ(index_seek_key(slot, "A", 1), 0);
  EXPECT_EQ(index_slots[size_t(slot)].current_leaf, 0u);
  EXPECT_EQ(index_skip_entries(slot, 1, 1), 0);
}

TEST_F(IndexTest, DisplacedRememberedEntryIsNotUsed) {
  int slot = new_index("S.IDX", 10);
  for (int i = 10; i <= 20; ++i) insert(slot, key10(i), uint32_t(i));
  ASSERT_EQ(index_find_entry(slot, bytes_of(key10(15)), 15, 0), 15);
  uint32_t leaf = index_slots[size_t(slot)].current_leaf;
  uint16_t entry = index_slots[size_t(slot)].current_entry;
  insert(slot, key10(1), 1);  // another station's insert before it
  // The new lowest key moved the later entries up by one, so the saved position now holds record
  // 14. Restoring it by hand makes the position stale, whatever the insert did to it.
  index_slots[size_t(slot)].current_leaf = leaf;
  index_slots[size_t(slot)].current_entry = entry;
  EXPECT_EQ(index_skip_entries(slot, 15, 1), 0);  // the caller searches afresh
  EXPECT_EQ(index_find_entry(slot, bytes_of(key10(15)), 15, 1), 16);
}

TEST_F(IndexTest, RecordLeftOutOfUniqueIndexStepsFromItsPlace) {
  int slot = new_index("S.IDX", 10, INDEX_UNIQUE);
  insert(slot, key10(1), 1);
  insert(slot, key10(2), 2);
  insert(slot, key10(3), 4);
  ASSERT_EQ(insert(slot, key10(2), 3), INSERT_DUPLICATE);  // record 3 has no entry
  // The missing entry is placed by key, then record number: key 2 with record 3 falls between
  // records 2 and 4, while key 2 with record 1 falls just before record 2.
  EXPECT_EQ(index_find_entry(slot, bytes_of(key10(2)), 3, 1), 4);
  EXPECT_EQ(index_find_entry(slot, bytes_of(key10(2)), 3, -1), 2);
  EXPECT_EQ(index_find_entry(slot, bytes_of(key10(2)), 1, 1), 2);  // behind the equal key of record 2
  EXPECT_EQ(index_find_entry(slot, bytes_of(key10(9)), 5, 1), 4);
  EXPECT_EQ(index_slots[size_t(slot)].end_hint, 1);
}
