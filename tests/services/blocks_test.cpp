// Block helpers: overlapping moves, fills, compares, text helpers, byte
// order, the processor name and temporary names.
#include "services/blocks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "services/dates.h"
#include "interp/error.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"

namespace {

// Every move function must act like memmove, whichever direction the overlap runs.
TEST(Blocks, MovesAreSafeForOverlapBothWays) {
  using Move = void (*)(uint8_t * buf, int from, int to, int n);
  // The lambdas bring the argument orders into line: blk_copy takes the source first, while the
  // other three take the destination first.
  const Move moves[] = {
      [](uint8_t* b, int f, int t, int n) { blk_copy(b + f, b + t, n); },
      [](uint8_t* b, int f, int t, int n) { blk_copy_to_far(b + t, b + f, n); },
      [](uint8_t* b, int f, int t, int n) { blk_copy_from_far(b + t, b + f, n); },
      [](uint8_t* b, int f, int t, int n) { blk_copy_far(b + t, b + f, n); },
  };
  for (const Move& move : moves) {
    uint8_t up[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Bytes 0 to 6 move one place up. A plain ascending loop would read cells it had just written
    // and smear the 1 over the whole range. The ninth byte lies past the count and must stay 9.
    move(up, 0, 1, 7);
    EXPECT_EQ(0, std::memcmp(up, "\1\1\2\3\4\5\6\7\11", 9));
    uint8_t down[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // The opposite direction, where a descending loop would smear the 8. The last source byte is
    // not cleared, so 8 appears twice.
    move(down, 1, 0, 7);
    EXPECT_EQ(0, std::memcmp(down, "\2\3\4\5\6\7\10\10\11", 9));
  }
}

TEST(Blocks, FillAndSwapTouchExactlyCount) {
  char buf[8];
  std::memset(buf, '.', sizeof buf);
  // Count 5 from offset 1 covers indexes 1 to 5, so the dots on both sides show any write outside
  // the range.
  blk_fill(buf + 1, 5, 'x');
  EXPECT_EQ(std::string(buf, 8), ".xxxxx..");
  blk_fill_far(buf, 1, 'y');
  EXPECT_EQ(std::string(buf, 8), "yxxxxx..");
  char a[] = "abcd", b[] = "wxyz";
  // With a count of 3 the fourth letters and the terminators stay where they were.
  blk_swap(a, b, 3);
  EXPECT_STREQ(a, "wxyd");
  EXPECT_STREQ(b, "abcz");
}

TEST(Blocks, CompareConventions) {
  struct Case {
    const char* a;
    const char* b;
    std::size_t n;
    int near_result, far_result;
  };
  // Bytes compare as unsigned. For 0x01 against 0xFF the near form returns the difference, 1 - 255
  // = -254, and the far form only the sign, -1. A count of 0 gives 0 for different texts, and 0x80
  // ranks above 0x7F, which signed chars would reverse.
  const Case cases[] = {
      {"\x01", "\xFF", 1, -254, -1}, {"\xFF", "\x01", 1, 254, 1}, {"abc", "abd", 3, -1, -1},
      {"abc", "abd", 2, 0, 0},       {"x", "y", 0, 0, 0},         {"a\x80", "a\x7F", 2, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(blk_compare(c.a, c.b, c.n), c.near_result) << c.a << " " << c.b;
    EXPECT_EQ(blk_compare_far(c.a, c.b, c.n), c.far_result) << c.a << " " << c.b;
  }
}

TEST(Blocks, TextHelpers) {
  const char text[] = "TABLE.DBF";
  EXPECT_EQ(blk_find_char(text, '.'), text + 5);
  EXPECT_EQ(blk_find_char(text, 'B'), text + 2);
  // Searching for 0 finds the terminator instead of failing, here at index 9.
  EXPECT_EQ(blk_find_char(text, 0), text + 9);
  EXPECT_EQ(blk_find_char(text, 'Z'), nullptr);
  EXPECT_EQ(blk_string_length(text), 9u);
  EXPECT_EQ(blk_string_length(""), 0u);
  char dst[12];
  std::memset(dst, '#', sizeof dst);
  blk_copy_string(dst, text);
  EXPECT_STREQ(dst, text);
  // Nine letters and the terminator fill indexes 0 to 9, so index 10 must still hold the filler.
  EXPECT_EQ(dst[10], '#');
}

TEST(Blocks, ByteOrder) {
  uint8_t b[4];
  blk_put_u32_be(b, 0x01020304);
  EXPECT_EQ(0, std::memcmp(b, "\1\2\3\4", 4));
  EXPECT_EQ(blk_get_u32_be(b), 0x01020304u);
  // The same four stored bytes are read in the other order, so no second write is needed.
  EXPECT_EQ(blk_get_u32_le(b), 0x04030201u);
  EXPECT_EQ(blk_get_u16_be(b), 0x0102);
  EXPECT_EQ(blk_get_u16_le(b), 0x0201);
  blk_put_u32_le(b, 0x01020304);
  EXPECT_EQ(0, std::memcmp(b, "\4\3\2\1", 4));
  blk_put_u16_le(b, 0xFE80);
  blk_put_u16_be(b + 2, 0xFE80);
  // 0xFE80 lies low byte first in the first pair and high byte first in the second.
  EXPECT_EQ(0, std::memcmp(b, "\x80\xFE\xFE\x80", 4));
  // Top bits survive the round trip (no sign extension).
  for (uint32_t v : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0u}) {
    blk_put_u32_le(b, v);
    EXPECT_EQ(blk_get_u32_le(b), v);
    blk_put_u32_be(b, v);
    EXPECT_EQ(blk_get_u32_be(b), v);
  }
}

TEST(Blocks, ProcessorName) {
  const struct {
    int type;
    const char* name;
  } cases[] = {{0, "8086/88"}, {1, "80286"}, {2, "80286"}, {3, "80386"}, {7, "80286"}};
  // cpu_type is global, so the value found here is put back after the loop. Types 2 and 7 share
  // the name of type 1.
  int keep = cpu_type;
  for (auto c : cases) {
    cpu_type = c.type;
    EXPECT_STREQ(blk_cpu_name(), c.name) << c.type;
  }
  cpu_type = keep;
}

// Temporary names are made in a fresh current directory.
class TempNames : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/memtempXXXXXX";
    // mkdtemp writes the final name into its argument, which is why the template is a writable
    // array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    std::string dos = "C:" + dir;
    for (char& c : dos)
      if (c == '/') c = '\\';
    ASSERT_EQ(dos_chdir(dos.c_str()), 0);
  }
  void TearDown() override {
    unsetenv("VARNO_DOS_VERSION");
    test_clear_clock();
    // The current directory has to leave the folder before the folder is deleted.
    dos_chdir("C:\\");
    std::filesystem::remove_all(dir);
  }
};

TEST_F(TempNames, DosMakesAnEmptyFileThatStays) {
  char a[FILE_TEMP_NAME_SIZE], b[FILE_TEMP_NAME_SIZE];
  EXPECT_EQ(file_temp_name(a), a);
  file_temp_name(b);
  EXPECT_STRNE(a, b);
  for (const char* n : {a, b}) {
    // Twelve characters are the longest 8.3 name: 8 + 1 + 3.
    EXPECT_LE(std::strlen(n), 12u);
    EXPECT_EQ(std::strpbrk(n, "\\/:"), nullptr) << n;
    struct stat st;
    ASSERT_EQ(stat((dir + "/" + n).c_str(), &st), 0) << n;
    EXPECT_EQ(st.st_size, 0);
  }
  // Without a destination the internal buffer serves.
  const char* c = file_temp_name(nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_GT(std::strlen(c), 0u);
}

TEST_F(TempNames, FailureRaises410) {
  ASSERT_EQ(rmdir(dir.c_str()), 0);  // the current directory is gone
  int error = 0;
  try {
    // If nothing is thrown, error stays 0 and the comparison below fails.
    file_temp_name(nullptr);
  } catch (const ErrorRaised& e) {
    error = e.number;
  }
  EXPECT_EQ(error, ERR_TEMP_FILE);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
}

TEST_F(TempNames, OldDosNameFromDayAndSeconds) {
  setenv("VARNO_DOS_VERSION", "2.11", 1);
  // 24 March 2000 is day 2451628: its digits from the sixth on are "28".
  ASSERT_EQ(date_from_mdy(3, 24, 2000), 2451628.0);
  ASSERT_TRUE(test_set_clock("2000-03-24 10:20:30"));
  // The counter is global and supplies the suffix, so it starts from 0 to give .0 and then .1.
  file_temp_counter = 0;
  char name[FILE_TEMP_NAME_SIZE];
  // 10:20:30 is 36000 + 1200 + 30 = 37230 seconds into the day. With the day digits "28" this
  // gives "t" + "28" + "37230".
  EXPECT_STREQ(file_temp_name(name), "t2837230.0");
  EXPECT_STREQ(file_temp_name(name), "t2837230.1");
  // Nothing is created on the disk.
  EXPECT_NE(access((dir + "/t2837230.0").c_str(), F_OK), 0);
}

}  // namespace
