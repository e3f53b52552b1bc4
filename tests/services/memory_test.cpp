// Memory manager: allocation limits, handle table growth, compaction,
// evacuation, integrity errors, temporaries, statistics and the moving test
// mode. Pools are registered by hand so that every size is known.
#include "services/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "interp/error.h"
#include "platform/ems.h"
#include "platform/test_hooks.h"

namespace {

int refreshes = 0;
int shrinks = 0;
int releases = 0;

class Memory : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_reset();
    mem_set_move_test(false);
    refreshes = shrinks = releases = 0;
    mem_refresh_hook = [] { ++refreshes; };
    mem_cache_shrink_hook = [](uint16_t, uint16_t) { ++shrinks; };
    mem_cache_release_all_hook = [] { ++releases; };
  }
  void TearDown() override {
    mem_refresh_hook = nullptr;
    mem_cache_shrink_hook = nullptr;
    mem_cache_release_all_hook = nullptr;
    mem_set_move_test(false);
    mem_reset();
  }
};

// Fills a block with bytes derived from its handle, so that any block moved
// wrongly or overwritten shows.
void stamp(MemHandle h, uint16_t n) {
  uint8_t* p = mem_deref(h);
  for (uint16_t i = 0; i < n; ++i) p[i] = uint8_t(h * 31 + i);
}
bool intact(MemHandle h, uint16_t n) {
  uint8_t* p = mem_deref(h);
  for (uint16_t i = 0; i < n; ++i)
    if (p[i] != uint8_t(h * 31 + i)) return false;
  return true;
}

int raised(auto fn) {
  try {
    fn();
  } catch (const ErrorRaised& e) {
    return e.number;
  }
  return -1;
}

TEST_F(Memory, RequestSizeLimits) {
  ASSERT_TRUE(mem_add_pool(nullptr, 2000));
  ASSERT_TRUE(mem_add_pool(nullptr, 65520));
  // Above 0xFFF0, or wrapping to 0 when rounded: both attempts fail, with
  // one cache shrink between them.
  for (uint16_t n : {uint16_t(0xFFF1), uint16_t(0xFFFD)}) {
    shrinks = 0;
    EXPECT_EQ(mem_alloc(n, 0), 0) << n;
    EXPECT_EQ(shrinks, 1) << n;
  }
  EXPECT_EQ(mem_alloc(65509, 0), 0);
  MemHandle big = mem_alloc(65508, 0);
  ASSERT_NE(big, 0);
  EXPECT_EQ(mem_header_of(mem_deref(big))->pool, 1);
  EXPECT_EQ(mem_pools[1].free, 2);
  // Size 0 gives memory back: the cache is released and nothing allocated.
  EXPECT_EQ(mem_alloc(0, 0), 0);
  EXPECT_EQ(releases, 1);
}

TEST_F(Memory, OneByteTakesFourteenAndDataIsAligned) {
  ASSERT_TRUE(mem_add_pool(nullptr, 4000));
  MemHandle a = mem_alloc(1, 0);
  MemHandle b = mem_alloc(1, 0);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(mem_stat(MEM_STAT_BYTES_IN_USE), 28);
  EXPECT_EQ(mem_stat(MEM_STAT_ALLOCS), 2);
  // 400 bytes went to the handle table, 28 to the blocks.
  EXPECT_EQ(mem_pools[0].size, 3600);
  EXPECT_EQ(mem_pools[0].free, 3600 - 28);
  for (MemHandle h : {a, b}) EXPECT_EQ(reinterpret_cast<uintptr_t>(mem_deref(h)) % 8, 0u);
  EXPECT_EQ(mem_header_of(mem_deref(a))->size, 14);
  EXPECT_EQ(mem_free(a), 14);
  EXPECT_EQ(mem_stat(MEM_STAT_BYTES_IN_USE), 14);
}

TEST_F(Memory, HandleTableGrowsByHundredKeepingHandles) {
  ASSERT_TRUE(mem_add_pool(nullptr, 20000));
  std::vector<MemHandle> hs;
  std::vector<uint8_t*> at;
  for (int i = 0; i < 100; ++i) {
    hs.push_back(mem_alloc(8, 0));
    ASSERT_EQ(hs.back(), i + 1);
    stamp(hs.back(), 8);
    at.push_back(mem_deref(hs.back()));
  }
  EXPECT_EQ(mem_stat(MEM_STAT_CAPACITY), 100);
  uint16_t free_before = mem_pools[0].free;
  MemHandle h101 = mem_alloc(8, 0);
  EXPECT_EQ(h101, 101);
  EXPECT_EQ(mem_stat(MEM_STAT_CAPACITY), 200);
  EXPECT_EQ(mem_pools[0].free, free_before - 400 - 18);
  EXPECT_EQ(mem_stat(MEM_STAT_POOL_BYTES), 20000);  // the table's bytes still count
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(mem_deref(hs[i]), at[i]);
    EXPECT_TRUE(intact(hs[i], 8));
  }
  // A freed handle is the next one given out.
  mem_free(hs[41]);
  EXPECT_EQ(mem_alloc(8, 0), hs[41]);
}

TEST_F(Memory, FreedSpaceReturnsOnlyThroughCompaction) {
  ASSERT_TRUE(mem_add_pool(nullptr, 1000));  // 600 after the table
  MemHandle a = mem_alloc(100, 0);
  MemHandle b = mem_alloc(100, 0);
  stamp(a, 100);
  uint8_t* b_at = mem_deref(b);
  mem_free(b);
  MemHandle c = mem_alloc(100, 0);
  EXPECT_GT(mem_deref(c), b_at);  // placed above, not in b's place
  EXPECT_EQ(mem_stat(MEM_STAT_COMPACTIONS), 0);
  EXPECT_EQ(refreshes, 0);
  // 600 - 3*110 = 270 free at the top; 300 asks for compaction.
  mem_free(c);
  mem_free(a);
  MemHandle d = mem_alloc(100, 0);
  stamp(d, 100);
  MemHandle e = mem_alloc(300, 0);
  ASSERT_NE(e, 0);
  EXPECT_EQ(mem_stat(MEM_STAT_COMPACTIONS), 1);
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(intact(d, 100));
  EXPECT_EQ(mem_pools[0].used, 110 + 310);
}

TEST_F(Memory, CompactionSlidesLiveBlocksDownIntact) {
  ASSERT_TRUE(mem_add_pool(nullptr, 5000));
  std::vector<MemHandle> hs;
  for (int i = 0; i < 20; ++i) {
    hs.push_back(mem_alloc(uint16_t(10 + i * 7), 0));
    stamp(hs.back(), uint16_t(10 + i * 7));
  }
  for (int i = 0; i < 20; i += 3) mem_free(hs[i]);
  mem_compact_pool(0);
  const MemPool& p = mem_pools[0];
  EXPECT_EQ(p.free + p.used, p.size);
  EXPECT_GT(mem_stat(MEM_STAT_COMPACT_MOVES), 0);
  uint8_t* prev = nullptr;
  for (int i = 0; i < 20; ++i) {
    if (i % 3 == 0) continue;
    EXPECT_TRUE(intact(hs[i], uint16_t(10 + i * 7))) << i;
    EXPECT_GT(mem_deref(hs[i]), prev);  // order kept
    prev = mem_deref(hs[i]);
  }
  // Nothing dead left: compacting again does nothing.
  int32_t count = mem_stat(MEM_STAT_COMPACTIONS);
  mem_compact_pool(0);
  EXPECT_EQ(mem_stat(MEM_STAT_COMPACTIONS), count);
}

TEST_F(Memory, EvacuationMovesBlocksButNeverFixedOnes) {
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  // Pool 0 holds 2600 after the table: twelve blocks of 210, the 13th spills.
  std::vector<MemHandle> hs;
  for (int i = 0; i < 13; ++i) {
    hs.push_back(mem_alloc(200, 0));
    stamp(hs.back(), 200);
  }
  ASSERT_EQ(mem_header_of(mem_deref(hs[12]))->pool, 1);
  EXPECT_EQ(mem_evacuate_pool(1), 1);
  EXPECT_EQ(mem_pools[1].last, MEM_NO_BLOCK);
  EXPECT_EQ(mem_pools[1].used, 0);
  EXPECT_EQ(mem_pools[1].free, 3000);
  EXPECT_EQ(mem_header_of(mem_deref(hs[12]))->pool, 2);
  EXPECT_EQ(mem_stat(MEM_STAT_POOL_MOVES), 1);
  for (MemHandle h : hs) EXPECT_TRUE(intact(h, 200));

  // A fixed block above a dead one: neither compaction nor evacuation of its
  // pool moves it.
  MemHandle x = mem_alloc(2000, 0);
  MemHandle f = mem_alloc(100, MEM_FIXED);
  ASSERT_EQ(mem_header_of(mem_deref(x))->pool, 1);
  ASSERT_EQ(mem_header_of(mem_deref(f))->pool, 1);
  mem_free(x);
  stamp(f, 100);
  uint8_t* f_at = mem_deref(f);
  mem_compact_pool(1);
  mem_compact_all();
  refreshes = 0;
  EXPECT_EQ(mem_evacuate_pool(1), 0);
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(mem_deref(f), f_at);
  EXPECT_TRUE(intact(f, 100));
  EXPECT_EQ(mem_release_dos_memory(), 1);  // pool 2 goes, pool 1 stays
  EXPECT_EQ(mem_pools[1].size, 3000);
  EXPECT_EQ(mem_deref(f), f_at);
  for (MemHandle h : hs) EXPECT_TRUE(intact(h, 200));
}

TEST_F(Memory, EvacuationFailureKeepsWhatMovedAndRefreshes) {
  ASSERT_TRUE(mem_add_pool(nullptr, 1000));  // 600 after the table
  ASSERT_TRUE(mem_add_pool(nullptr, 1000));
  MemHandle a = mem_alloc(500, 0);  // pool 0
  MemHandle b = mem_alloc(300, 0);  // pool 1
  MemHandle c = mem_alloc(600, 0);  // pool 1
  ASSERT_TRUE(a && b && c);
  stamp(b, 300);
  stamp(c, 600);
  mem_free(a);
  refreshes = 0;
  // b fits into pool 0 after compacting it; c does not fit anywhere.
  EXPECT_EQ(mem_evacuate_pool(1), 0);
  EXPECT_EQ(mem_header_of(mem_deref(b))->pool, 0);
  EXPECT_EQ(mem_header_of(mem_deref(c))->pool, 1);
  EXPECT_TRUE(intact(b, 300));
  EXPECT_TRUE(intact(c, 600));
  EXPECT_GE(refreshes, 1);
}

TEST_F(Memory, HandleGrowthEvacuatesFullPoolZero) {
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  ASSERT_TRUE(mem_add_pool(nullptr, 20000));
  // 100 live handles, pool 0 packed to its last bytes.
  std::vector<MemHandle> hs;
  for (int i = 0; i < 100; ++i) {
    hs.push_back(mem_alloc(16, 0));
    stamp(hs.back(), 16);
  }
  ASSERT_EQ(mem_pools[0].free, 0);
  MemHandle h = mem_alloc(16, 0);
  EXPECT_EQ(h, 101);
  EXPECT_EQ(mem_stat(MEM_STAT_CAPACITY), 200);
  EXPECT_EQ(mem_pools[0].size, 2200);
  EXPECT_GE(mem_stat(MEM_STAT_EVACUATIONS), 1);
  for (MemHandle x : hs) EXPECT_TRUE(intact(x, 16));
}

TEST_F(Memory, IntegrityErrors) {
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  struct Case {
    const char* what;
    int error;
    void (*damage)(MemHandle a, MemHandle b);
    void (*act)(MemHandle a, MemHandle b);
  };
  const Case cases[] = {
      {"handle 0", 4, nullptr, [](MemHandle, MemHandle) { mem_deref(0); }},
      {"above capacity", 4, nullptr, [](MemHandle, MemHandle) { mem_deref(101); }},
      {"freed", 5, [](MemHandle a, MemHandle) { mem_free(a); }, [](MemHandle a, MemHandle) { mem_deref(a); }},
      {"check word", 6, [](MemHandle a, MemHandle) { mem_header_of(mem_deref(a))->check ^= 1; },
       [](MemHandle a, MemHandle) { mem_free(a); }},
      {"compact over bad header", 7,
       [](MemHandle a, MemHandle b) {
         MemBlockHeader* h = mem_header_of(mem_deref(b));
         mem_free(a);
         h->check ^= 4;
       },
       [](MemHandle, MemHandle) { mem_compact_pool(0); }},
      {"wrong pool index", 8,
       [](MemHandle a, MemHandle b) {
         mem_free(a);
         mem_header_of(mem_deref(b))->pool = 3;
       },
       [](MemHandle, MemHandle) { mem_compact_pool(0); }},
      {"free with a pool index out of range", 8,
       [](MemHandle a, MemHandle) { mem_header_of(mem_deref(a))->pool = 200; },
       [](MemHandle a, MemHandle) { mem_free(a); }},
      {"entry not pointing at block", 9,
       [](MemHandle a, MemHandle b) {
         MemBlockHeader* h = mem_header_of(mem_deref(b));
         mem_free(a);
         h->handle = a;
       },
       [](MemHandle, MemHandle) { mem_compact_pool(0); }},
      {"blocks past the pool's end", 10,
       [](MemHandle a, MemHandle b) {
         MemBlockHeader* h = mem_header_of(mem_deref(b));
         mem_free(a);
         h->size = 4000;
         h->check = uint16_t(~4000);
       },
       [](MemHandle, MemHandle) { mem_compact_pool(0); }},
      {"placing without room", 11, nullptr,
       [](MemHandle, MemHandle) { mem_place_block(0, 50, 3000, MEM_LIVE); }},
  };
  for (const Case& c : cases) {
    mem_reset();
    ASSERT_TRUE(mem_add_pool(nullptr, 3000));
    MemHandle a = mem_alloc(40, 0);
    MemHandle b = mem_alloc(40, 0);
    if (c.damage) c.damage(a, b);
    EXPECT_EQ(raised([&] { c.act(a, b); }), c.error) << c.what;
  }
}

TEST_F(Memory, FreeTemporariesFreesOnlyTemporaryBlocks) {
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  mem_free_temporaries();  // none live: nothing happens
  EXPECT_EQ(mem_stat(MEM_STAT_FREES), 0);
  MemHandle keep1 = mem_alloc(10, MEM_CLASS_BUFFER);
  MemHandle t1 = mem_alloc(10, MEM_TEMPORARY);
  MemHandle keep2 = mem_alloc(10, MEM_CLASS_FIELDS);
  MemHandle t2 = mem_alloc(10, MEM_TEMPORARY | 3);
  stamp(keep1, 10);
  stamp(keep2, 10);
  mem_free_temporaries();
  EXPECT_EQ(mem_stat(MEM_STAT_FREES), 2);
  EXPECT_EQ(raised([&] { mem_deref(t1); }), 5);
  EXPECT_EQ(raised([&] { mem_deref(t2); }), 5);
  EXPECT_TRUE(intact(keep1, 10));
  EXPECT_TRUE(intact(keep2, 10));
  // The class number is kept as given; unknown flag bits are dropped.
  EXPECT_EQ(mem_header_of(mem_deref(keep2))->flags, MEM_LIVE | MEM_CLASS_FIELDS);
  MemHandle odd = mem_alloc(10, 0x1FC0 | 7);
  EXPECT_EQ(mem_header_of(mem_deref(odd))->flags, MEM_LIVE | 7);
}

TEST_F(Memory, SpaceStatistics) {
  for (int i : {11, 12, 13, 14, 15, -1}) EXPECT_EQ(mem_stat(i), 0) << i;
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  ASSERT_TRUE(mem_add_pool(nullptr, 5000));
  ASSERT_TRUE(mem_add_pool(nullptr, 8));
  MemHandle a = mem_alloc(990, 0);   // pool 0: block of 1002, of 2600 after the table
  MemHandle b = mem_alloc(1990, 0);  // pool 1: block of 2002, of 5000
  ASSERT_TRUE(a && b);
  mem_free(a);
  const int pool1_room = 5000 - 2002;
  EXPECT_EQ(mem_stat(11), pool1_room - 12);  // largest free top
  EXPECT_EQ(mem_stat(12), pool1_room - 12);  // pool 0 gives 2600, pool 1 more
  EXPECT_EQ(mem_stat(13), pool1_room - 12);  // pools 1..; the 8-byte pool adds 0
  EXPECT_EQ(mem_stat(14), pool1_room - 12);
  // With a fixed block a pool offers only its free top, not its dead space.
  MemHandle f = mem_alloc(100, MEM_FIXED);
  ASSERT_EQ(mem_header_of(mem_deref(f))->pool, 1);
  mem_free(b);
  EXPECT_EQ(mem_stat(14), pool1_room - 110 - 12);
  EXPECT_EQ(mem_stat(12), pool1_room - 110 - 12);
  EXPECT_EQ(mem_stat(MEM_STAT_POOLS), 3);
  EXPECT_EQ(mem_stat(MEM_STAT_POOL_BYTES), 8008);
}

TEST_F(Memory, AddPoolRefusesEleventh) {
  for (int i = 0; i < MEM_POOLS; ++i) EXPECT_EQ(mem_add_pool(nullptr, 100), 1);
  EXPECT_EQ(mem_add_pool(nullptr, 100), 0);
}

// Random work over three small pools with every block checked after every
// step: compaction, evacuation and handle growth all happen on the way.
void churn(int steps) {
  ASSERT_TRUE(mem_add_pool(nullptr, 6000));
  ASSERT_TRUE(mem_add_pool(nullptr, 9000));
  ASSERT_TRUE(mem_add_pool(nullptr, 9000));
  std::mt19937 rng(12345);
  struct Live {
    uint16_t n;
    bool temporary;
  };
  std::map<MemHandle, Live> live;
  for (int step = 0; step < steps; ++step) {
    bool alloc = live.empty() || rng() % 3 != 0;
    if (alloc) {
      uint16_t n = uint16_t(1 + rng() % 700);
      bool temporary = rng() % 5 == 0;
      MemHandle h = mem_alloc(n, temporary ? MEM_TEMPORARY : 0);
      if (h) {
        ASSERT_EQ(live.count(h), 0u);
        live[h] = {n, temporary};
        stamp(h, n);
      }
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      mem_free(it->first);
      live.erase(it);
    }
    if (step % 97 == 0) {
      mem_free_temporaries();
      for (auto it = live.begin(); it != live.end();)
        it = it->second.temporary ? live.erase(it) : std::next(it);
    }
    for (auto& [h, b] : live) ASSERT_TRUE(intact(h, b.n)) << "step " << step << " handle " << h;
    uint32_t in_use = 0;
    for (int i = 0; i <= mem_last_pool; ++i) {
      const MemPool& p = mem_pools[i];
      ASSERT_LE(p.free + p.used, p.size);
      in_use += p.used;
    }
    ASSERT_EQ(uint32_t(mem_stat(MEM_STAT_BYTES_IN_USE)), in_use);
    ASSERT_EQ(mem_stat(MEM_STAT_ALLOCS) - mem_stat(MEM_STAT_FREES), int32_t(live.size()));
  }
  EXPECT_GT(mem_stat(MEM_STAT_COMPACTIONS), 0);
}

TEST_F(Memory, ChurnKeepsEveryBlockIntact) { churn(3000); }

TEST_F(Memory, MovingModeMovesEveryBlockOnEveryAllocation) {
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  MemHandle a = mem_alloc(2000, 0);  // pool 0
  MemHandle b = mem_alloc(2000, 0);  // pool 1
  MemHandle f = mem_alloc(100, MEM_FIXED);
  stamp(a, 2000);
  stamp(b, 2000);
  stamp(f, 100);
  int32_t stats[MEM_STAT_COUNTERS];
  for (int i = 0; i < MEM_STAT_COUNTERS; ++i) stats[i] = mem_stat(i);
  uint8_t* a_at = mem_deref(a);
  uint8_t* f_at = mem_deref(f);
  MemPool before0 = mem_pools[0];
  mem_set_move_test(true);
  refreshes = 0;
  MemHandle c = mem_alloc(10, 0);
  ASSERT_NE(c, 0);
  EXPECT_NE(mem_deref(a), a_at);
  EXPECT_EQ(mem_deref(f), f_at);  // pool 1 holds a fixed block: it stays
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(intact(a, 2000));
  EXPECT_TRUE(intact(b, 2000));
  EXPECT_TRUE(intact(f, 100));
  // The accounting is exactly what it is without the mode.
  EXPECT_EQ(mem_pools[0].size, before0.size);
  EXPECT_EQ(mem_pools[0].free, before0.free - 22);  // 12 + header
  for (int i : {MEM_STAT_COMPACTIONS, MEM_STAT_COMPACT_MOVES, MEM_STAT_POOL_MOVES, MEM_STAT_EVACUATIONS})
    EXPECT_EQ(mem_stat(i), stats[i]) << i;
}

TEST_F(Memory, ChurnUnderMovingMode) {
  mem_set_move_test(true);
  churn(600);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(Memory, MovingModeCatchesStalePointer) {
  ASSERT_TRUE(mem_add_pool(nullptr, 3000));
  mem_set_move_test(true);
  MemHandle a = mem_alloc(40, 0);
  uint8_t* stale = mem_deref(a);
  mem_alloc(40, 0);
  EXPECT_DEATH({ [[maybe_unused]] volatile uint8_t x = *stale; }, "use-after-poison");
}
#endif

}  // namespace

// Pools from the emulated DOS memory and the expanded-memory driver.
namespace {

class DosPools : public ::testing::Test {
 protected:
  void SetUp() override {
    mem_reset();
    test_platform_reset();
    ems_configure(false, 0);
  }
  void TearDown() override {
    mem_reset();
    test_platform_reset();
  }
};

TEST_F(DosPools, AcquiresBlocksOfUpTo65520WhileAtLeast4000Remain) {
  const struct {
    uint32_t dos_bytes;
    std::vector<uint16_t> pools;
  } cases[] = {
      {327680, {65520, 65520, 65520, 65520, 65520}},  // 80 bytes left over
      {100000, {65520, 34480}},
      {69520, {65520, 4000}},
      {69519, {65520}},  // 3,999 are not worth a pool
      {3000, {}},
      {11 * 65520, {65520, 65520, 65520, 65520, 65520, 65520, 65520, 65520, 65520, 65520}},
  };
  for (const auto& c : cases) {
    mem_reset();
    test_set_dos_memory(c.dos_bytes);
    mem_init();
    std::vector<uint16_t> got;
    for (const MemPool& p : mem_pools)
      if (p.size) got.push_back(p.size);
    EXPECT_EQ(got, c.pools) << c.dos_bytes;
    EXPECT_EQ(mem_stat(MEM_STAT_POOLS), int32_t(c.pools.size()));
  }
}

TEST_F(DosPools, ExpandedMemoryPoolBySize) {
  const struct {
    bool present;
    uint16_t pages;
    int pool_bytes;  // 0: no pool
  } cases[] = {{true, 16, 65520}, {true, 4, 65520}, {true, 3, 49152}, {true, 0, 0}, {false, 16, 0}};
  for (const auto& c : cases) {
    mem_reset();
    test_platform_reset();
    test_set_dos_memory(65520);
    ems_configure(c.present, c.pages);
    int pages = mem_ems_init();
    mem_init();
    int32_t expected_pools = c.pool_bytes ? 2 : 1;
    EXPECT_EQ(mem_stat(MEM_STAT_POOLS), expected_pools) << c.pages;
    EXPECT_EQ(mem_stat(MEM_STAT_POOL_BYTES), 65520 + c.pool_bytes) << c.pages;
    EXPECT_EQ(mem_ems.registered, c.pool_bytes != 0);
    if (c.pool_bytes) {
      EXPECT_EQ(pages, std::min<int>(c.pages, 4));
      // Blocks live there like anywhere else.
      ASSERT_NE(mem_alloc(65000, 0), 0);  // pool 0
      MemHandle big = mem_alloc(40000, 0);
      ASSERT_NE(big, 0);
      EXPECT_EQ(mem_header_of(mem_deref(big))->pool, 1);
      stamp(big, 40000);
      EXPECT_EQ(mem_ems_map(), 0);
      EXPECT_TRUE(intact(big, 40000));
    } else {
      EXPECT_EQ(mem_ems.pages, 0);
    }
  }
}

TEST_F(DosPools, ReleaseGivesBackEvacuatedBlocksAndKeepsTheRest) {
  test_set_dos_memory(4 * 65520);
  mem_init();
  ASSERT_EQ(mem_stat(MEM_STAT_POOLS), 4);
  std::vector<MemHandle> hs;
  for (int i = 0; i < 5; ++i) {
    hs.push_back(mem_alloc(30000, 0));  // two per pool: pools 0, 1, 2
    stamp(hs.back(), 30000);
  }
  // Pool 3 is empty and goes. Pool 2's block finds no room and it stays;
  // pool 1 moves one block into pool 2, not the other, and stays.
  EXPECT_EQ(mem_release_dos_memory(), 1);
  EXPECT_EQ(mem_stat(MEM_STAT_POOLS), 3);
  EXPECT_EQ(mem_stat(MEM_STAT_POOL_BYTES), 3 * 65520);
  for (MemHandle h : hs) EXPECT_TRUE(intact(h, 30000));
  // With pool 1 emptied, pool 2's last block goes there after compaction.
  mem_free(hs[2]);
  mem_free(hs[3]);
  EXPECT_EQ(mem_release_dos_memory(), 1);
  EXPECT_EQ(mem_stat(MEM_STAT_POOLS), 2);
  EXPECT_TRUE(intact(hs[4], 30000));
  // What was given back can be taken again.
  mem_acquire_dos_memory();
  EXPECT_EQ(mem_stat(MEM_STAT_POOLS), 4);
  // With nothing live and no expanded memory even pool 0 goes.
  for (MemHandle h : {hs[0], hs[1], hs[4]}) mem_free(h);
  EXPECT_EQ(mem_release_dos_memory(), 4);
  EXPECT_EQ(mem_stat(MEM_STAT_POOLS), 0);
  EXPECT_EQ(mem_stat(MEM_STAT_POOL_BYTES), 0);
}

}  // namespace
