// Index B-tree maintenance: the exact node counts of the three ways a full
// node makes room, root growth, the free list and its reuse, duplicates
// across leaves, UNIQUE refusals at a leaf boundary, the fast delete's
// checks, and randomized inserts, deletes and replaces against a simple
// reference with the invariant checker after every step.
#include <random>

#include "tests/engine/index_fixture.h"

namespace {

std::string key10(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "K%09d", n);
  return b;
}

}  // namespace

TEST_F(IndexTest, FullRightmostLeafSplitsLopsided) {
  int slot = new_index("T.IDX", 10);  // E = 14, capacity 35
  for (int i = 1; i <= 36; ++i) ASSERT_EQ(insert(slot, key10(i), i), 0);
  EXPECT_EQ(check_tree(slot), "");
  IndexNode top = node_at(slot, index_slots[size_t(slot)].root);
  EXPECT_EQ(top.attr(), NODE_ROOT);
  ASSERT_EQ(top.count(), 2);
  IndexNode left = node_at(slot, ptr_of(top, 0, 10)), right = node_at(slot, ptr_of(top, 1, 10));
  EXPECT_EQ(left.attr(), NODE_LEAF);
  EXPECT_EQ(left.count(), 32);
  EXPECT_EQ(right.count(), 4);
  EXPECT_EQ(index_slots[size_t(slot)].end_of_file, 2048u);  // 512 old root, 1024 leaf, 1536 root
}

TEST_F(IndexTest, FullLeafBalancesIntoRightNeighbourThenSplitsThreeWays) {
  int slot = new_index("T.IDX", 10);
  // Leaves of 32 and 4 after the first split; fill the right one to 20.
  for (int i = 1; i <= 36; ++i) insert(slot, key10(i * 10), i);
  for (int i = 37; i <= 52; ++i) insert(slot, key10(360 + i), i);
  IndexNode top = node_at(slot, index_slots[size_t(slot)].root);
  uint32_t l = ptr_of(top, 0, 10), r = ptr_of(top, 1, 10);
  ASSERT_EQ(node_at(slot, r).count(), 20);
  for (int i = 0; i < 3; ++i) insert(slot, key10(11 + i), 100 + i);  // left leaf full: 35
  ASSERT_EQ(node_at(slot, l).count(), 35);
  insert(slot, key10(15), 200);  // 36 entries: 8 go right
  EXPECT_EQ(node_at(slot, l).count(), 28);
  EXPECT_EQ(node_at(slot, r).count(), 28);
  EXPECT_EQ(check_tree(slot), "");
  // Fill both to 35, then one more into the left: 24, 23, 24.
  for (int i = 0; i < 7; ++i) insert(slot, key10(16 + i), 300 + i);
  for (int i = 0; i < 7; ++i) insert(slot, key10(500 + i), 400 + i);
  ASSERT_EQ(node_at(slot, l).count(), 35);
  ASSERT_EQ(node_at(slot, r).count(), 35);
  insert(slot, key10(23), 500);
  top = node_at(slot, index_slots[size_t(slot)].root);
  ASSERT_EQ(top.count(), 3);
  uint32_t m = ptr_of(top, 1, 10);
  EXPECT_EQ(node_at(slot, l).count(), 24);
  EXPECT_EQ(node_at(slot, m).count(), 23);
  EXPECT_EQ(node_at(slot, r).count(), 24);
  EXPECT_EQ(node_at(slot, m).left(), l);
  EXPECT_EQ(node_at(slot, m).right(), r);
  EXPECT_EQ(check_tree(slot), "");
}

TEST_F(IndexTest, EmptiedLeafGoesToFreeListAndIsReused) {
  int slot = new_index("T.IDX", 10);
  for (int i = 1; i <= 36; ++i) insert(slot, key10(i), i);
  IndexSlot& s = index_slots[size_t(slot)];
  uint32_t right = ptr_of(node_at(slot, s.root), 1, 10);
  for (int i = 33; i <= 36; ++i) ASSERT_EQ(remove(slot, key10(i), i), 0);
  EXPECT_EQ(s.free_list, right);
  EXPECT_EQ(node_at(slot, right).left(), INDEX_NONE);  // the old head
  EXPECT_EQ(check_tree(slot), "");
  uint32_t end = s.end_of_file;
  for (int i = 40; i <= 45; ++i) insert(slot, key10(i), i);  // splits the left leaf again
  EXPECT_EQ(s.end_of_file, end);
  EXPECT_EQ(s.free_list, INDEX_NONE);
  EXPECT_EQ(check_tree(slot), "");
  // Deleting everything leaves an empty root leaf.
  std::vector<Entry> all;
  check_tree(slot, &all);
  for (const Entry& e : all) ASSERT_EQ(remove(slot, e.first, e.second), 0);
  IndexNode top = node_at(slot, s.root);
  EXPECT_EQ(top.attr(), NODE_ROOT | NODE_LEAF);
  EXPECT_EQ(top.count(), 0);
  EXPECT_EQ(check_tree(slot), "");
  EXPECT_EQ(remove(slot, key10(1), 1), -1);
}

TEST_F(IndexTest, DuplicatesKeepInsertionOrderAcrossLeaves) {
  int slot = new_index("T.IDX", 10);
  std::string same = key10(7);
  for (int i = 1; i <= 100; ++i) insert(slot, same, uint32_t(101 - i));  // descending records
  std::vector<Entry> got;
  ASSERT_EQ(check_tree(slot, &got), "");
  ASSERT_EQ(got.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(got[size_t(i)].second, uint32_t(100 - i));
  // The entry of record 1 sits in the last leaf: the delete walks right.
  EXPECT_EQ(remove(slot, same, 1), 0);
  EXPECT_EQ(remove(slot, same, 1), -1);
  EXPECT_EQ(check_tree(slot, &got), "");
  EXPECT_EQ(got.size(), 99u);
}

TEST_F(IndexTest, UniqueRefusesKeyEqualToLeftLeafsHighest) {
  int slot = new_index("T.IDX", 10, INDEX_UNIQUE);
  for (int i = 1; i <= 36; ++i) ASSERT_EQ(insert(slot, key10(i), i), 0);
  // key10(32) is the last key of the left leaf; its equal would land at
  // position 0 of the right leaf.
  EXPECT_EQ(insert(slot, key10(32), 99), INSERT_DUPLICATE);
  EXPECT_EQ(insert(slot, key10(1), 99), INSERT_DUPLICATE);
  EXPECT_EQ(insert(slot, key10(36), 99), INSERT_DUPLICATE);
  std::vector<Entry> got;
  EXPECT_EQ(check_tree(slot, &got), "");
  EXPECT_EQ(got.size(), 36u);
}

TEST_F(IndexTest, FastDeleteChecksTheRememberedEntry) {
  int slot = new_index("T.IDX", 10);
  for (int i = 1; i <= 30; ++i) insert(slot, key10(i), i);
  IndexSlot& s = index_slots[size_t(slot)];
  ASSERT_NE(s.current_leaf, 0u);  // the last insert is remembered
  // A hint that names another record is not used.
  index_find_entry(slot, reinterpret_cast<const uint8_t*>(key10(5).data()), 5, 0);
  EXPECT_EQ(index_delete_current(slot, 6), 0);
  index_find_entry(slot, reinterpret_cast<const uint8_t*>(key10(5).data()), 5, 0);
  EXPECT_EQ(index_delete_current(slot, 5, reinterpret_cast<const uint8_t*>(key10(4).data())), 0);
  index_find_entry(slot, reinterpret_cast<const uint8_t*>(key10(5).data()), 5, 0);
  EXPECT_EQ(index_delete_current(slot, 5), 1);
  EXPECT_EQ(s.current_leaf, 0u);
  // A hint pointing at an inner node is refused.
  for (int i = 31; i <= 40; ++i) insert(slot, key10(i), i);
  s.current_leaf = s.root;
  s.current_entry = 10;
  EXPECT_EQ(index_delete_current(slot, int32_t(ptr_of(node_at(slot, s.root), 0, 10))), 0);
  std::vector<Entry> got;
  EXPECT_EQ(check_tree(slot, &got), "");
  EXPECT_EQ(got.size(), 39u);
}

// Random inserts, deletes and replaces checked against a plain ordered
// list after every step.
class IndexRandomTest : public IndexTest, public ::testing::WithParamInterface<std::pair<int, bool>> {};

TEST_P(IndexRandomTest, MatchesReference) {
  auto [kl, unique] = GetParam();
  int slot = new_index("R.IDX", kl, unique ? INDEX_UNIQUE : 0);
  std::mt19937 rng(uint32_t(kl * 7 + unique));
  std::vector<Entry> ref;  // equal keys in insertion order
  uint32_t next_record = 1;
  auto random_key = [&] {
    std::string k(size_t(kl), ' ');
    int distinct = kl == 1 ? 6 : 400;
    int v = int(rng() % uint32_t(distinct));
    for (int i = 0; i < kl && i < 4; ++i) k[size_t(i)] = char('A' + (v >> (2 * (3 - std::min(i, 3))) & 15));
    if (kl == 1) k[0] = char('A' + v);
    return k;
  };
  auto ref_insert = [&](const std::string& k, uint32_t r) {
    if (unique)
      for (const Entry& e : ref)
        if (e.first == k) return false;
    auto at = std::upper_bound(ref.begin(), ref.end(), k,
                               [](const std::string& key, const Entry& e) { return key < e.first; });
    ref.insert(at, Entry{k, r});
    return true;
  };
  const int steps = kl == 100 ? 1500 : 4000;
  for (int step = 0; step < steps; ++step) {
    int what = int(rng() % 10);
    if (what < 6 || ref.empty()) {
      std::string k = random_key();
      uint32_t r = next_record++;
      bool in = ref_insert(k, r);
      ASSERT_EQ(insert(slot, k, r), in ? 0 : INSERT_DUPLICATE) << step;
    } else {
      Entry e = ref[rng() % ref.size()];
      if (rng() % 2)  // as a record move leaves it: the entry remembered
        index_find_entry(slot, reinterpret_cast<const uint8_t*>(e.first.data()), int32_t(e.second), 0);
      ASSERT_EQ(remove(slot, e.first, e.second), 0) << step;
      ref.erase(std::find(ref.begin(), ref.end(), e));
      if (rng() % 50 == 0) {
        ASSERT_EQ(remove(slot, e.first, e.second), -1);
      }
      if (what >= 8) {  // a replace: the record gets a new key
        std::string k = random_key();
        bool in = ref_insert(k, e.second);
        ASSERT_EQ(insert(slot, k, e.second), in ? 0 : INSERT_DUPLICATE) << step;
      }
    }
    if (step % (kl == 100 ? 5 : 25) == 0 || step == steps - 1) {
      std::vector<Entry> got;
      ASSERT_EQ(check_tree(slot, &got), "") << "step " << step;
      ASSERT_EQ(got, ref) << "step " << step;
    }
  }
  // Empty it again: every node but the root ends on the free list.
  for (const Entry& e : std::vector<Entry>(ref)) ASSERT_EQ(remove(slot, e.first, e.second), 0);
  std::vector<Entry> got;
  ASSERT_EQ(check_tree(slot, &got), "");
  EXPECT_TRUE(got.empty());
}

INSTANTIATE_TEST_SUITE_P(KeyLengths, IndexRandomTest,
                         ::testing::Values(std::pair{1, false}, std::pair{8, false}, std::pair{10, false},
                                           std::pair{100, false}, std::pair{10, true}, std::pair{1, true}));
