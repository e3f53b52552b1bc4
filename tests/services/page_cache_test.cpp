// Page cache: files held alone are read through pages that stay after the
// block cache gives its extents up, writes keep them in step, and a cut or
// a write around them, or a file shared with others, leaves nothing stale.
#include "services/page_cache.h"

#include <unistd.h>

#include <fcntl.h>

#include "platform/dos.h"
#include "services/block_cache.h"
#include "services/file_table.h"
#include "tests/services/file_fixture.h"

namespace {

std::string pattern_bytes(std::size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + i / 509 + seed) & 0xFF);
  return s;
}

class PageCacheTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    page_cache_set_kilobytes(PAGE_CACHE_DEFAULT_KB);
  }
  void TearDown() override {
    page_cache_set_kilobytes(PAGE_CACHE_DEFAULT_KB);
    FileTest::TearDown();
  }
  std::string read_all(int fi, uint32_t n) {
    std::string out(n, '\0');
    out.resize(file_read_at(fi, 0, out.data(), n));
    return out;
  }
  // Short reads, a page apart, as SEEK fetches records: what pages are for
  // (a read longer than a page goes to the file). The bytes at each spot.
  std::string read_spots(int fi, uint32_t n) {
    std::string out;
    for (uint32_t at = 0; at < n; at += PAGE_SIZE) {
      char buf[100];
      out.append(buf, file_read_at(fi, at + 1000, buf, sizeof buf));
    }
    return out;
  }
  static std::string spots(const std::string& data) {
    std::string out;
    for (size_t at = 0; at + 1000 < data.size(); at += PAGE_SIZE) out += data.substr(at + 1000, 100);
    return out;
  }
  // The file's bytes changed behind the program's back, as no one may do
  // to a file it holds alone.
  void overwrite_on_disk(const std::string& rel, const std::string& bytes) {
    int fd = ::open((root + "/WORK/" + rel).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    ::close(fd);
  }
};

TEST_F(PageCacheTest, ExtentsLoadedAgainComeFromThePages) {
  std::string data = pattern_bytes(20000);
  put("WORK/T.DBF", data);
  int fi = file_open("T.DBF", FILE_EXCLUSIVE);
  EXPECT_EQ(read_spots(fi, 20000), spots(data));
  EXPECT_EQ(page_cache_pages(), 5u);
  cache_release(fi);
  overwrite_on_disk("T.DBF", std::string(20000, 'x'));
  EXPECT_EQ(read_spots(fi, 20000), spots(data));  // the pages, not the file
  cache_release(fi);
  EXPECT_EQ(read_all(fi, 20000), std::string(20000, 'x'));  // a long read is the file's
  file_close(fi);
  EXPECT_EQ(page_cache_pages(), 0u);
  fi = file_open("T.DBF", FILE_EXCLUSIVE);
  EXPECT_EQ(read_spots(fi, 20000), spots(std::string(20000, 'x')));
  file_close(fi);
}

TEST_F(PageCacheTest, WritesReachThePagesAndTheFile) {
  std::string data = pattern_bytes(9000);
  put("WORK/T.DBF", data);
  int fi = file_open("T.DBF", FILE_EXCLUSIVE);
  EXPECT_EQ(read_spots(fi, 9000), spots(data));
  cache_release(fi);
  std::string change = "CHANGED ACROSS A PAGE END";
  file_write_at(fi, 4090, change.data(), uint32_t(change.size()));
  // Past the end with a gap: the file holds zeros between.
  file_write_at(fi, 12000, "END", 3);
  cache_release(fi);
  std::string want = data;
  want.replace(4090, change.size(), change);
  want.resize(12000, '\0');
  want += "END";
  EXPECT_GE(page_cache_pages(), 2u);
  char across[40];
  ASSERT_EQ(file_read_at(fi, 4085, across, sizeof across), sizeof across);  // from both pages
  EXPECT_EQ(std::string(across, sizeof across), want.substr(4085, sizeof across));
  EXPECT_EQ(read_spots(fi, 12003), spots(want));
  EXPECT_EQ(read_all(fi, 20000), want);
  file_close(fi);
  EXPECT_EQ(get("WORK/T.DBF"), want);
}

TEST_F(PageCacheTest, CutsAndDirectWritesForgetThePages) {
  std::string data = pattern_bytes(10000);
  put("WORK/T.DBF", data);
  int fi = file_open("T.DBF", FILE_EXCLUSIVE);
  EXPECT_EQ(read_spots(fi, 10000), spots(data));
  EXPECT_EQ(page_cache_pages(), 3u);
  cache_release(fi);
  file_set_size(fi, 3000);
  EXPECT_EQ(page_cache_pages(), 0u);
  EXPECT_EQ(read_all(fi, 10000), data.substr(0, 3000));
  EXPECT_EQ(read_spots(fi, 3000), data.substr(1000, 100));
  cache_release(fi);
  file_seek_direct(fi, 1000, DOS_SEEK_SET);
  file_write_direct(fi, "abc", 3);
  EXPECT_EQ(page_cache_pages(), 0u);
  EXPECT_EQ(read_spots(fi, 3000), "abc" + data.substr(1003, 97));
  file_close(fi);
}

TEST_F(PageCacheTest, ManyPagesComeAndGoUnderTheClock) {
  // Sixteen pages of room, a file of a hundred: reads here and there (the
  // block cache's own reads of the file, straight), some written over, the
  // pages given up and taken again, every byte right.
  page_cache_set_kilobytes(64);
  std::string data = pattern_bytes(100 * PAGE_SIZE);
  put("WORK/T.DBF", data);
  int fi = file_open("T.DBF", FILE_EXCLUSIVE);
  uint32_t seed = 12345;
  for (int step = 0; step < 20000; ++step) {
    seed = seed * 1103515245u + 12345u;
    // Now and then a run of reads in the first pages, which then stay.
    uint32_t at = step % 3 ? (seed >> 8) % uint32_t(data.size() - 200) : (seed >> 8) % (4 * PAGE_SIZE);
    char buf[200];
    if (step % 7 == 0) {
      std::string change = std::to_string(step);
      file_dos_write_at(fi, at, change.data(), uint32_t(change.size()));
      data.replace(at, change.size(), change);
    } else {
      ASSERT_EQ(file_dos_read_at(fi, at, buf, 150), 150u);
      ASSERT_EQ(std::string(buf, 150), data.substr(at, 150)) << step;
    }
    ASSERT_LE(page_cache_pages(), 16u);
  }
  EXPECT_EQ(page_cache_pages(), 16u);
  file_close(fi);
  EXPECT_EQ(page_cache_pages(), 0u);
  EXPECT_EQ(get("WORK/T.DBF"), data);
}

TEST_F(PageCacheTest, SharedFilesAndNoRoomKeepNoPages) {
  std::string data = pattern_bytes(10000);
  put("WORK/T.DBF", data);
  int fi = file_open("T.DBF", 0);
  EXPECT_EQ(read_spots(fi, 10000), spots(data));
  EXPECT_EQ(page_cache_pages(), 0u);
  file_close(fi);
  page_cache_set_kilobytes(0);
  fi = file_open("T.DBF", FILE_EXCLUSIVE);
  EXPECT_EQ(read_spots(fi, 10000), spots(data));
  EXPECT_EQ(page_cache_pages(), 0u);
  file_close(fi);
  // Two pages of room for a file of three: the oldest give way.
  page_cache_set_kilobytes(8);
  fi = file_open("T.DBF", FILE_EXCLUSIVE);
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_EQ(read_spots(fi, 10000), spots(data));
    cache_release(fi);
  }
  EXPECT_LE(page_cache_pages(), 2u);
  file_close(fi);
}

}  // namespace
