// Storage pools: entry placement, eviction and refusal, free space in every
// shape of the ring, the cursor both ways, and the limit.
#include "services/storage_pools.h"

#include <gtest/gtest.h>

#include <string>

#include "services/blocks.h"

namespace {

struct List {
  PoolList l{};
  List(uint16_t capacity, uint16_t limit, bool evict) { pool_create(l, capacity, limit, evict, "test pool"); }
  ~List() { pool_destroy(l); }
  int add(const std::string& s) { return pool_add(l, s.data(), uint16_t(s.size())); }
};

// "text@offset" from the oldest entry to the newest, by the links.
std::string layout(const PoolList& l) {
  std::string out;
  for (uint16_t e = blk_get_u16_le(l.block); e; e = blk_get_u16_le(l.block + e)) {
    uint16_t n = blk_get_u16_le(l.block + e + 4);
    if (!out.empty()) out += ' ';
    out += std::string(reinterpret_cast<const char*>(l.block + e + 6), n) + "@" + std::to_string(e);
  }
  return out;
}

TEST(StoragePools, HistoryRingPlacementEvictionAndFreeSpace) {
  List h(40, 40, true);
  EXPECT_EQ(pool_free_space(h.l), 28);  // capacity - 12
  struct Step {
    const char* add;
    const char* layout;
    uint16_t free;
  };
  const Step steps[] = {
      {"abc", "abc@6", 18},  // odd length padded: next entry at 16
      {"defgh", "abc@6 defgh@16", 6},
      {"ij", "abc@6 defgh@16 ij@28", 0},
      // Drops the two oldest; goes to offset 6 although 4 bytes remain behind ij.
      {"klmno", "ij@28 klmno@6", 4},  // wrapped: F - E - 6
      {"p", "ij@28 klmno@6 p@18", 0},
      {"qr", "klmno@6 p@18 qr@26", 0},  // drops ij; unwrapped from 6 again
  };
  for (const Step& s : steps) {
    EXPECT_EQ(h.add(s.add), 1) << s.add;
    EXPECT_EQ(layout(h.l), s.layout) << s.add;
    EXPECT_EQ(pool_free_space(h.l), s.free) << s.add;
  }
  // Room opened at the start only: F - 12.
  List g(40, 40, true);
  g.add("abcdefghij");  // 6..22
  g.add("abcdef");      // 22..34
  g.add("xy");          // drops the first: at 6
  EXPECT_EQ(layout(g.l), "abcdef@22 xy@6");
  g.add("abcdefghij");  // drops abcdef, then fits behind xy
  EXPECT_EQ(layout(g.l), "xy@6 abcdefghij@14");
}

TEST(StoragePools, RefusingListStaysUnchanged) {
  List g(40, 40, false);
  ASSERT_EQ(g.add("abcdefghij"), 1);
  ASSERT_EQ(g.add("abcdefgh"), 1);
  std::string before = layout(g.l);
  uint16_t free_before = pool_free_space(g.l);
  EXPECT_EQ(g.add("abc"), 0);
  EXPECT_EQ(layout(g.l), before);
  EXPECT_EQ(pool_free_space(g.l), free_before);
  pool_clear(g.l);
  EXPECT_EQ(layout(g.l), "");
  EXPECT_EQ(pool_free_space(g.l), 28);
}

TEST(StoragePools, LimitIsTheSmallerOfGivenAndRoom) {
  // A limit above the room is cut to what an empty list holds.
  List a(40, 100, true);
  EXPECT_EQ(a.l.limit, 28);
  EXPECT_EQ(a.add(std::string(29, 'x')), 0);
  EXPECT_EQ(a.add(std::string(28, 'x')), 1);
  // A limit below the capacity holds: longer entries are refused untouched.
  List b(100, 10, true);
  EXPECT_EQ(b.l.limit, 10);
  ASSERT_EQ(b.add("first"), 1);
  EXPECT_EQ(b.add(std::string(11, 'y')), 0);
  EXPECT_EQ(layout(b.l), "first@6");
  // So a destination of the caller's limit always takes any entry.
  char dest[10];
  uint16_t n = 0;
  EXPECT_EQ(pool_next(b.l, dest, &n), 1);
  EXPECT_EQ(std::string(dest, n), "first");
}

TEST(StoragePools, CursorWalksBothWaysAndStopsAtTheEnds) {
  List h(200, 50, true);
  for (const char* s : {"one", "two", "three"}) h.add(s);
  char d[50];
  uint16_t n = 99;
  EXPECT_EQ(pool_current(h.l, d, &n), 1);
  EXPECT_EQ(n, 0);  // rest position
  std::string seen;
  while (pool_next(h.l, d, &n)) seen += std::string(d, n) + ",";
  EXPECT_EQ(seen, "one,two,three,");
  EXPECT_EQ(pool_current(h.l, d, &n), 1);
  EXPECT_EQ(std::string(d, n), "three");  // stayed on the newest
  EXPECT_EQ(pool_prev(h.l, d, &n), 1);
  EXPECT_EQ(std::string(d, n), "two");
  pool_prev(h.l, d, &n);
  EXPECT_EQ(pool_prev(h.l, d, &n), 0);
  pool_current(h.l, d, &n);
  EXPECT_EQ(std::string(d, n), "one");
  pool_rewind(h.l);
  EXPECT_EQ(pool_prev(h.l, d, &n), 1);
  EXPECT_EQ(std::string(d, n), "three");  // from rest: the newest
  List empty(100, 50, true);
  EXPECT_EQ(pool_next(empty.l, d, &n), 0);
  EXPECT_EQ(pool_prev(empty.l, d, &n), 0);
}

TEST(StoragePools, StaleCursorNeverReadsOutsideTheBlock) {
  List h(40, 40, true);
  h.add("abc");
  h.add("defgh");  // at 16
  h.add("ij");
  char d[40];
  uint16_t n;
  pool_next(h.l, d, &n);
  pool_next(h.l, d, &n);
  ASSERT_EQ(h.l.cursor, 16);
  // Dropping abc and defgh writes new data over offset 16: its "next" word
  // now reads 0xFFFE.
  ASSERT_EQ(h.add(std::string("klmn\xFE\xFF", 6)), 1);
  EXPECT_EQ(pool_next(h.l, d, &n), 0);
  pool_rewind(h.l);
  EXPECT_EQ(pool_next(h.l, d, &n), 1);
  EXPECT_EQ(std::string(d, n), "ij");
}

}  // namespace
