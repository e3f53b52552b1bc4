// Block cache: extent planning (forward, backward, single requests),
// logical size, write-back, mapping, modes, and shrinking under memory
// pressure with the data intact.
#include "services/block_cache.h"

#include <algorithm>
#include <vector>

#include "platform/dos.h"
#include "tests/services/file_fixture.h"

namespace {

// Bytes whose value tells their offset.
std::string pattern_bytes(std::size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251 + seed) & 0xFF);
  return s;
}

class CacheTest : public FileTest {
 protected:
  struct Span {
    uint32_t offset, length;
    bool operator==(const Span&) const = default;
  };
  std::vector<Span> layout(int fi) {
    int n;
    CacheExtent* x = cache_extents(fi, &n);
    std::vector<Span> out;
    for (int i = 0; i < n; ++i) out.push_back({x[i].offset, x[i].length});
    return out;
  }
  int open_file(const std::string& rel, const std::string& bytes) {
    put("WORK/" + rel, bytes);
    return file_open(rel.c_str(), FILE_EXCLUSIVE);
  }
};

TEST_F(CacheTest, SingleReadMakesOneAlignedExtent) {
  std::string data = pattern_bytes(5000);
  int fi = open_file("T.DBF", data);
  char buf[100];
  EXPECT_EQ(file_read_at(fi, 1000, buf, 100), 100u);
  EXPECT_EQ(std::string(buf, 100), data.substr(1000, 100));
  EXPECT_EQ(layout(fi), (std::vector<Span>{{512, 1024}}));
  EXPECT_EQ(file_tell(fi), 1100u);
}

TEST_F(CacheTest, SequentialReadingGrowsForward) {
  std::string data = pattern_bytes(70000);
  int fi = open_file("T.DBF", data);
  std::string got;
  char buf[512];
  uint32_t n;
  while ((n = file_read(fi, buf, sizeof buf)) > 0) got.append(buf, n);
  EXPECT_EQ(got, data);
  std::vector<Span> l = layout(fi);
  ASSERT_GE(l.size(), 7u);
  const uint32_t lengths[] = {512, 1024, 2048, 4096, 8192, 16384, 16384};
  uint32_t off = 0;
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(l[i], (Span{off, lengths[i]})) << i;
    off += lengths[i];
  }
}

TEST_F(CacheTest, BackwardReadingGrowsAndEndsAtTheNextExtent) {
  std::string data = pattern_bytes(40960);
  int fi = open_file("T.DBF", data);
  char buf[512];
  for (uint32_t pos = 40960; pos > 0;) {
    pos -= 512;
    ASSERT_EQ(file_read_at(fi, pos, buf, 512), 512u);
    ASSERT_EQ(std::string(buf, 512), data.substr(pos, 512)) << pos;
  }
  // Each new extent ends where the next begins and doubles it; the first
  // one is cut to the gap that is left.
  // clang-format off
  EXPECT_EQ(layout(fi), (std::vector<Span>{{0, 8704}, {8704, 16384}, {25088, 8192}, {33280, 4096},
                                           {37376, 2048}, {39424, 1024}, {40448, 512}}));
  // clang-format on
}

TEST_F(CacheTest, ManyExtentsAndSpareMemoryFillWholeGaps) {
  mem_reset();
  test_set_dos_memory(655360);
  mem_init();
  std::string data = pattern_bytes(200000);
  int fi = open_file("T.DBF", data);
  char b[4];
  for (uint32_t k = 0; k < 50; ++k) file_read_at(fi, k * 2048, b, 1);  // the list grows twice
  ASSERT_EQ(layout(fi).size(), 50u);
  EXPECT_GE(file_table[fi].extent_capacity, 50);
  ASSERT_EQ(file_read_at(fi, 10 * 2048 + 1024, b, 4), 4u);
  EXPECT_EQ(std::string(b, 4), data.substr(10 * 2048 + 1024, 4));
  std::vector<Span> l = layout(fi);
  ASSERT_EQ(l.size(), 51u);
  EXPECT_EQ(l[11], (Span{10 * 2048 + 512, 1536}));
}

TEST_F(CacheTest, ReadsStopAtTheLogicalSize) {
  int fi = open_file("T.DBF", pattern_bytes(1000));
  char buf[600];
  EXPECT_EQ(file_read_at(fi, 700, buf, 600), 300u);
  EXPECT_EQ(file_read(fi, buf, 10), 0u);
  // A seek past the end makes the file logically longer, but reads never
  // find bytes there: not at the seek, and not later below it (a memo block
  // number past the end must not turn the gap into megabytes of zeros).
  EXPECT_EQ(file_read_at(fi, 5000, buf, 10), 0u);
  EXPECT_EQ(file_size(fi), 5000u);
  EXPECT_EQ(file_read_at(fi, 3000, buf, 10), 0u);
  EXPECT_EQ(file_read_at(fi, 990, buf, 20), 10u);
  // Once written past the end, the bytes in between read as zeros.
  file_write_at(fi, 2000, "x", 1);
  EXPECT_EQ(file_read_at(fi, 990, buf, 20), 20u);
  EXPECT_EQ(std::string(buf + 10, 10), std::string(10, '\0'));
}

TEST_F(CacheTest, WritePastTheEndMakesZerosAndWritesBackOnRelease) {
  int fi = file_open("NEW.DBF", FILE_CREATE | FILE_EXCLUSIVE);
  file_write_at(fi, 10000, "0123456789", 10);
  EXPECT_EQ(file_size(fi), 10010u);
  std::string zeros(10000, 'z');
  EXPECT_EQ(file_read_at(fi, 0, zeros.data(), 10000), 10000u);
  EXPECT_EQ(zeros, std::string(10000, '\0'));
  EXPECT_EQ(get("WORK/NEW.DBF").size(), 0u);
  cache_flush(fi);
  EXPECT_EQ(get("WORK/NEW.DBF"), std::string(10000, '\0') + "0123456789");
  EXPECT_FALSE(layout(fi).empty());  // flushing keeps the extents
  cache_release(fi);
  EXPECT_TRUE(layout(fi).empty());
  EXPECT_EQ(get("WORK/NEW.DBF").size(), 10010u);
}

TEST_F(CacheTest, LargeRequestsDoNotWrapTheExtentLength) {
  std::string data = pattern_bytes(200000);
  int fi = open_file("T.DBF", data);
  std::string buf(65535, '\0');
  EXPECT_EQ(file_read_at(fi, 511, buf.data(), 65535), 65535u);
  EXPECT_EQ(buf, data.substr(511, 65535));
  for (const Span& s : layout(fi)) {
    EXPECT_GE(s.length, 512u);
    EXPECT_LE(s.length, CACHE_EXTENT_LIMIT);
  }
  // And a large write through several extents lands whole.
  std::string more = pattern_bytes(65535, 3);
  EXPECT_EQ(file_write_at(fi, 100001, more.data(), 65535), 65535u);
  cache_release(fi);
  data.replace(100001, 65535, more);
  EXPECT_EQ(get("WORK/T.DBF"), data);
}

TEST_F(CacheTest, MappingAndMarking) {
  int fi = open_file("T.IDX", pattern_bytes(4096));
  uint8_t* node = cache_map(fi, 1536, 512);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(file_tell(fi), 1536u);
  node[0] = 0xAB;
  cache_mark_dirty(fi);
  EXPECT_EQ(RAISED(cache_map(fi, 1024, 600)), 154);  // would straddle the extent at 1536
  file_seek(fi, 0);
  EXPECT_EQ(RAISED(cache_mark_dirty(fi)), 155);  // no current extent
  cache_release(fi);
  EXPECT_EQ(static_cast<uint8_t>(get("WORK/T.IDX")[1536]), 0xAB);
  cache_set_mode(fi, CACHE_DIRECT, 0);
  EXPECT_EQ(RAISED(cache_map(fi, 0, 512)), 154);
  EXPECT_EQ(RAISED(cache_mark_dirty(fi)), 155);
  file_table[fi].cache_mode = 3;
  char c;
  EXPECT_EQ(RAISED(file_read(fi, &c, 1)), 137);
  EXPECT_EQ(RAISED(file_write(fi, &c, 1)), 137);
}

TEST_F(CacheTest, ModesAndDirectTransfers) {
  int fi = open_file("T.DBF", pattern_bytes(3000));
  cache_set_mode(fi, CACHE_MINIMUM, 50);
  EXPECT_EQ(file_table[fi].min_extent, 32256u);
  cache_set_mode(fi, CACHE_MINIMUM, 100);
  EXPECT_EQ(file_table[fi].min_extent, 64512u);
  cache_set_mode(fi, CACHE_NORMAL, 0);
  // Switching to direct writes back first and continues at the position.
  file_write_at(fi, 100, "ABC", 3);
  cache_set_mode(fi, CACHE_DIRECT, 0);
  EXPECT_TRUE(layout(fi).empty());
  EXPECT_EQ(get("WORK/T.DBF").substr(100, 3), "ABC");
  EXPECT_EQ(file_write(fi, "DE", 2), 2u);
  EXPECT_EQ(get("WORK/T.DBF").substr(100, 5), "ABCDE");
  EXPECT_EQ(file_write(fi, "", 0), 0u);  // nothing to write cuts nothing
  EXPECT_EQ(get("WORK/T.DBF").size(), 3000u);
  char buf[4];
  EXPECT_EQ(file_read_at(fi, 101, buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "BCDE");
  EXPECT_EQ(file_tell(fi), 105u);
}

TEST_F(CacheTest, WriteBackOfAnExtentBeyondTheSizeIsInconsistent) {
  int fi = open_file("T.DBF", pattern_bytes(3000));
  file_write_at(fi, 2600, "x", 1);
  file_set_size(fi, 100);
  EXPECT_EQ(RAISED(cache_flush(fi)), 0);
}

// Shrinking: one pool, so that memory runs out.
class CacheShrinkTest : public CacheTest {
 protected:
  void SetUp() override {
    CacheTest::SetUp();
    mem_reset();
    test_set_dos_memory(66000);  // one pool of 65,520 bytes
    mem_init();
    ASSERT_EQ(mem_stat(MEM_STAT_POOLS), 1);
  }
  // Takes memory with someone else's block until the largest space a pool
  // can give is `room`; the cache must then hold most of the rest, so that
  // a shrink needs three passes.
  void squeeze_to(int32_t room) {
    int32_t now = mem_stat(12);
    ASSERT_GT(now, room + 14);
    uint16_t size = static_cast<uint16_t>((now - room - MEM_HEADER_SIZE) & ~3);
    ASSERT_NE(mem_alloc_try(size, 0), 0);
    ASSERT_LE(mem_stat(12), room);
    ASSERT_EQ(mem_stat(MEM_STAT_BYTES_IN_USE) / 30000 + 1, 3);
  }
};

TEST_F(CacheShrinkTest, SequentialReadAndWriteUnderPressureKeepData) {
  std::string data = pattern_bytes(300000);
  int fi = open_file("T.DBF", data);
  std::string got;
  std::vector<char> buf(700);
  const uint32_t size = uint32_t(buf.size());
  uint32_t n;
  while ((n = file_read(fi, buf.data(), size)) > 0) got.append(buf.data(), n);
  EXPECT_EQ(got, data);
  // Rewrite every byte; the shrinks write the changed extents back.
  std::string fresh = pattern_bytes(300000, 99);
  file_seek(fi, 0);
  for (std::size_t at = 0; at < fresh.size(); at += 1000)
    file_write(fi, fresh.data() + at, uint32_t(std::min<std::size_t>(1000, fresh.size() - at)));
  // Random reads see the new bytes, cached or not.
  for (uint32_t at : {0u, 299000u, 150123u, 77u, 65536u}) {
    char b[500];
    uint32_t k = file_read_at(fi, at, b, 500);
    EXPECT_EQ(std::string(b, k), fresh.substr(at, k)) << at;
  }
  file_close(fi);
  EXPECT_EQ(get("WORK/T.DBF"), fresh);
}

TEST_F(CacheShrinkTest, OtherAllocationsTakeCacheMemory) {
  int fi = open_file("T.DBF", pattern_bytes(100000));
  std::string fresh = pattern_bytes(60000, 5);
  file_write_at(fi, 0, fresh.data(), uint32_t(fresh.size()));
  // A large block of someone else's: the cache gives its memory back.
  MemHandle big = mem_alloc(40000, 0);
  ASSERT_NE(big, 0);
  EXPECT_EQ(get("WORK/T.DBF").substr(0, 60000).substr(0, 10000), fresh.substr(0, 10000));
  mem_free(big);
  file_close(fi);
  EXPECT_EQ(get("WORK/T.DBF").substr(0, 60000), fresh);
}

TEST_F(CacheShrinkTest, PassesAgeStampsInProportion) {
  int fi = open_file("T.DBF", pattern_bytes(100000));
  std::string b(16384, '\0');
  file_read_at(fi, 0, b.data(), 16384);
  file_read_at(fi, 20480, b.data(), 1);
  file_read_at(fi, 40960, b.data(), 1);
  squeeze_to(2900);
  int n;
  CacheExtent* x = cache_extents(fi, &n);
  ASSERT_EQ(n, 3);
  x[0].stamp = 10000;
  x[1].stamp = 30000;
  x[2].stamp = 50000;
  file_table[fi].current_extent = -1;
  cache_stamp_counter = 60000;
  // Three passes; the first drops the oldest extent, which is enough.
  cache_shrink(3000, 0);
  x = cache_extents(fi, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(x[0].offset, 20480u);
  EXPECT_EQ(x[0].stamp, 10000u);
  EXPECT_EQ(x[1].stamp, 30000u);
  EXPECT_EQ(cache_stamp_counter, 40000u);
}

TEST_F(CacheShrinkTest, ShortReadsAwayFromExtentsWithoutRoomComeFromThePages) {
  std::string data = pattern_bytes(300000);
  int fi = open_file("T.DBF", data);
  file_write_at(fi, 1000, "DIRTY", 5);  // an extent the file does not hold yet
  // Someone else's blocks take every pool's end.
  while (mem_stat(11) >= 64) ASSERT_NE(mem_alloc_try(uint16_t(std::max(mem_stat(11) - 16, 4)), 0), 0);
  std::vector<Span> before = layout(fi);
  char b[100];
  // Records fetched here and there: from the pages, no extent taken or dropped.
  for (uint32_t at : {150000u, 7000u, 299950u, 64000u}) {
    uint32_t k = file_read_at(fi, at, b, sizeof b);
    EXPECT_EQ(std::string(b, k), data.substr(at, k)) << at;
    EXPECT_EQ(file_tell(fi), at + k);
  }
  EXPECT_EQ(layout(fi), before);
  // Inside the extent: its bytes, not the file's.
  ASSERT_EQ(file_read_at(fi, 998, b, 10), 10u);
  EXPECT_EQ(std::string(b, 10), data.substr(998, 2) + "DIRTY" + data.substr(1005, 3));
  // Reading on in order takes an extent again (the cache makes room).
  file_read_at(fi, 80000, b, 50);
  for (uint32_t at = 80050; at < 84000; at += 50) {
    ASSERT_EQ(file_read(fi, b, 50), 50u);
    EXPECT_EQ(std::string(b, 50), data.substr(at, 50)) << at;
  }
  EXPECT_NE(layout(fi), before);
  file_close(fi);
  EXPECT_EQ(get("WORK/T.DBF").substr(1000, 5), "DIRTY");
}

TEST_F(CacheShrinkTest, MinimumModeDropsAllButTheCurrentExtent) {
  int fi = open_file("T.DBF", pattern_bytes(100000));
  std::string b(16384, '\0');
  file_read_at(fi, 0, b.data(), 16384);
  file_read_at(fi, 30000, b.data(), 1);
  cache_set_mode(fi, CACHE_MINIMUM, 10);  // 6,144-byte extents from now on
  file_read_at(fi, 60000, b.data(), 1);
  squeeze_to(2900);
  int n;
  CacheExtent* x = cache_extents(fi, &n);
  ASSERT_EQ(n, 3);
  ASSERT_EQ(file_table[fi].current_extent, 2);
  x[0].stamp = x[1].stamp = 59000;  // recent, but not current
  x[2].stamp = 60000;
  cache_stamp_counter = 60000;
  cache_shrink(3000, 0);
  x = cache_extents(fi, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(x[0].offset, 59904u);
  EXPECT_EQ(x[0].length, 6144u);
  EXPECT_EQ(x[0].stamp, 40000u);
  EXPECT_EQ(file_table[fi].current_extent, 0);
}

}  // namespace
