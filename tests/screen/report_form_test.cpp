// The report form image: the pool and heading routines on their edge cases
// (one table), a form written and read back byte for byte, and damaged form
// files refused whole.
#include "screen/report_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "interp/error.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "tests/engine/engine_fixture.h"

namespace {

using Image = ReportFormImage;

// Lengths and offsets are 16-bit words in two parallel tables indexed by string number, hence the
// step of 2 bytes: the length of string 3 is at FRM_LENGTHS + 6. An offset counts from the start
// of the pool, not of the image.
int length(const Image& im, int n) { return frm_word(im, FRM_LENGTHS + 2 * n); }
int offset(const Image& im, int n) { return frm_word(im, FRM_OFFSETS + 2 * n); }
int used(const Image& im) { return frm_word(im, FRM_POOL_USED); }
// The position counts from the start of the pool. Bytes freed by a deletion must read as zero up
// to the pool's end, and one leftover byte is enough to fail.
bool pool_zero_from(const Image& im, int from) {
  for (int i = from; i < FRM_POOL_SIZE; ++i)
    if (im.bytes[FRM_POOL + i]) return false;
  return true;
}
// The length passed in leaves out the zero byte while the stored length counts it: "XY" goes in as
// 2 and is kept as 3. A failed ASSERT here ends this helper only, not the case that called it.
void add(Image& im, const char* text, int n) {
  ASSERT_EQ(frm_add_string(text, int(std::strlen(text)), n, im), 1);
}

// Heading split into its four lines, the heading as left behind.
struct Split {
  std::string lines[4];
  std::string heading;
};
// One heading buffer goes through all four calls because frm_split_heading may shorten it in
// place, so a cut made by the first call is what the later ones see. The text must fit in 255
// characters plus its zero byte.
Split split(const char* text) {
  Split s;
  char heading[256], work[260];
  std::strcpy(heading, text);
  for (int k = 0; k < 4; ++k) {
    // Zeroed on each pass, so a line that the heading does not have reads as empty and not as the
    // line before it.
    char line[256] = {};
    frm_split_heading(heading, line, work, k + 1);
    s.lines[k] = line;
  }
  s.heading = heading;
  return s;
}

class ReportFormTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    con_reset();
    con_detect_video();
    status_line = StatusLineState{};
    set_status = true;
  }
  void TearDown() override {
    status_line = StatusLineState{};
    EngineTest::TearDown();
  }
};

// Each case starts from a newly initialised image: run changes it and may check steps on the way,
// then holds judges what is left. The heading cases do not touch the image, so their holds simply
// returns true.
TEST_F(ReportFormTest, PoolAndHeadingRoutines) {
  struct Case {
    const char* what;
    std::function<void(Image&)> run;
    std::function<bool(const Image&)> holds;
  };
  const Case cases[] = {
      {"a 10-character string in an empty image takes 11 bytes at 0, a second one follows at 11",
       [](Image& im) {
         // Offsets follow the order of adding, not the string number: 3 takes bytes 0 to 10 and 5
         // takes bytes 11 to 13, which makes 14 in use.
         add(im, "ABCDEFGHIJ", 3);
         add(im, "XY", 5);
       },
       [](const Image& im) {
         return length(im, 3) == 11 && offset(im, 3) == 0 && length(im, 5) == 3 && offset(im, 5) == 11 &&
                used(im) == 14 && std::string(frm_string(im, 3)) == "ABCDEFGHIJ";
       }},
      {"deleting the first of two moves the second to 0 and zeroes the rest of the pool",
       [](Image& im) {
         add(im, "ABCDEFGHIJ", 3);
         add(im, "XY", 5);
         // Removing 11 of the 14 bytes leaves 3. The offset of string 5 has to drop from 11 to 0
         // together with its bytes, or it would point into the zeroed tail.
         frm_delete_string(3, im);
       },
       [](const Image& im) {
         return offset(im, 5) == 0 && std::memcmp(im.bytes + FRM_POOL, "XY", 3) == 0 &&
                pool_zero_from(im, 3) && used(im) == 3 && length(im, 3) == 0 && offset(im, 3) == 0 &&
                !frm_string_used(3, im) && frm_string_used(5, im);
       }},
      {"an add past the pool's end is refused and changes nothing",
       [](Image& im) {
         // With its zero byte this string takes FRM_POOL_SIZE - 4 bytes and leaves 4. "ABCDE"
         // needs 6 and is refused, "ABC" needs exactly 4 and fits.
         std::string big(FRM_POOL_SIZE - 5, 'Z');
         ASSERT_EQ(frm_add_string(big.c_str(), int(big.size()), 0, im), 1);
         Image before = im;
         EXPECT_EQ(frm_add_string("ABCDE", 5, 1, im), 0);
         EXPECT_EQ(std::memcmp(before.bytes, im.bytes, FRM_IMAGE_SIZE), 0);
         EXPECT_EQ(frm_add_string("ABC", 3, 1, im), 1);  // exactly to the end
       },
       [](const Image& im) { return used(im) == FRM_POOL_SIZE; }},
      {"an empty text (a lone zero byte) is not in use, nor is -1", [](Image& im) { add(im, "", 2); },
       [](const Image& im) {
         // Length 1 is the zero byte alone, so a string counts as used only when it has text. -1
         // is what a reference holds when it has no string, and the check accepts it as a number.
         return length(im, 2) == 1 && !frm_string_used(2, im) && !frm_string_used(-1, im);
       }},
      {"the usage map clears a reference to an unused string and finds the first free number",
       [](Image& im) {
         // Number 3 is left out, so it is the free one to be found. Group string 1 refers to 7,
         // which was not added, and is reset to -1; the reference to 4 is good and must survive.
         for (int n : {0, 1, 2, 4}) add(im, "T", n);
         frm_set_word(im, FRM_COLUMN_COUNT, 2);
         frm_set_column_word(im, 0, FRM_COL_CONTENTS, 0);
         frm_set_column_word(im, 0, FRM_COL_HEADING, 1);
         frm_set_column_word(im, 1, FRM_COL_CONTENTS, 2);
         frm_set_group_string(im, 0, 4);
         frm_set_group_string(im, 1, 7);
         EXPECT_EQ(frm_usage_map(im), 3);
       },
       [](const Image& im) { return frm_group_string(im, 1) == -1 && frm_group_string(im, 0) == 4; }},
      {"with all 23 columns and the five group strings in use the map's first free number is 51",
       [](Image& im) {
         // The 23 columns take two numbers each, 0 to 45, and the groups take 46 to 50, so 51 is
         // the first without a reference. The strings must exist first, because the map clears
         // references to unused ones.
         for (int n = 0; n < FRM_STRINGS; ++n) add(im, "S", n);
         frm_set_word(im, FRM_COLUMN_COUNT, FRM_MAX_COLUMNS);
         for (int c = 0; c < FRM_MAX_COLUMNS; ++c) {
           frm_set_column_word(im, c, FRM_COL_CONTENTS, 2 * c);
           frm_set_column_word(im, c, FRM_COL_HEADING, 2 * c + 1);
         }
         for (int g = 0; g < 5; ++g) frm_set_group_string(im, g, 46 + g);
         EXPECT_EQ(frm_usage_map(im), 51);
       },
       [](const Image& im) {
         return frm_group_string(im, 4) == 50 && frm_column_word(im, 22, FRM_COL_HEADING) == 45;
       }},
      {"splitting A;B;C gives A, B, C and nothing for line 4",
       [](Image&) {
         Split s = split("A;B;C");
         EXPECT_EQ(s.lines[0], "A");
         EXPECT_EQ(s.lines[1], "B");
         EXPECT_EQ(s.lines[2], "C");
         EXPECT_EQ(s.lines[3], "");
         EXPECT_EQ(s.heading, "A;B;C");
       },
       [](const Image&) { return true; }},
      {"a heading of four lines and an empty fifth is kept as it is, without a message",
       [](Image&) {
         int bells = test_bell_count();
         Split s = split("A;B;C;D;");
         EXPECT_EQ(test_bell_count(), bells);
         EXPECT_EQ(s.lines[3], "D");
         EXPECT_EQ(s.heading, "A;B;C;D;");
       },
       [](const Image&) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image im;
    frm_init(im);
    // Keys left over from the case before are dropped and one is queued, so that a message waiting
    // for a key would find it.
    con_flush_input();
    test_push_text("x");
    c.run(im);
    EXPECT_TRUE(c.holds(im));
  }
}

TEST_F(ReportFormTest, FiveLinesKeepFourWithTheMessage) {
  int bells = test_bell_count();
  test_push_text("x");
  char heading[256] = "A;B;C;D;E", work[260], line[256] = {};
  frm_split_heading(heading, line, work, 2);
  EXPECT_STREQ(line, "B");
  EXPECT_STREQ(heading, "A;B;C;D");
  EXPECT_EQ(test_bell_count(), bells + 1);
  test_push_text("x");
  // The first of the four calls cuts the heading, so the other three get one that already has four
  // lines. The empty fifth line does not excuse it here, because a sixth with text follows.
  Split s = split("A;B;C;D;;F");
  EXPECT_EQ(s.heading, "A;B;C;D");
  EXPECT_EQ(s.lines[3], "D");
}

// A form with strings, columns, groups and settings.
Image sample_form() {
  Image im;
  frm_init(im);
  // frm_put_string takes the byte position of a reference word in the image and stores the new
  // string's number there. The title goes in first and so becomes string 0, which the damage cases
  // rely on.
  frm_put_string(im, FRM_GROUPS + 2 * FRM_TITLE, "Список;товаров"_cp);
  frm_set_word(im, FRM_COLUMN_COUNT, 2);
  int record = FRM_COLUMNS;
  frm_put_string(im, record + FRM_COL_CONTENTS, "NAME");
  frm_put_string(im, record + FRM_COL_HEADING, "Товар"_cp);
  frm_set_column_word(im, 0, FRM_COL_WIDTH, 20);
  // The record position must move along with the column index: the string and flag writes go by
  // byte position, while frm_set_column_word counts columns.
  record += FRM_COLUMN_SIZE;
  frm_put_string(im, record + FRM_COL_CONTENTS, "PRICE*QTY");
  frm_set_column_word(im, 1, FRM_COL_WIDTH, 10);
  frm_set_column_word(im, 1, FRM_COL_DECIMALS, 2);
  im.bytes[record + FRM_COL_FLAGS] = FRM_COLUMN_TOTALS;
  frm_put_string(im, FRM_GROUPS + 2 * FRM_GROUP1_EXPR, "KIND");
  im.bytes[FRM_GROUP_FLAGS] = FRM_GROUP_EJECT;
  frm_set_word(im, FRM_PAGE_FLAGS, FRM_DOUBLE_SPACE | FRM_PLAIN);
  return im;
}

TEST_F(ReportFormTest, SavedAndReadBackByteForByte) {
  Image im = sample_form();
  char name[FILE_NAME_SIZE] = "GOODS";
  fname_resolve(name, "FRM", 1);
  frm_save(name, im);
  EXPECT_EQ(get("WORK/GOODS.FRM").size(), size_t(FRM_IMAGE_SIZE));
  Image back;
  char again[FILE_NAME_SIZE] = "goods";
  // The name is passed in lower case, without directory or extension, and must still reach the
  // file written under the resolved name.
  frm_load(again, back);
  EXPECT_EQ(std::memcmp(im.bytes, back.bytes, FRM_IMAGE_SIZE), 0);
  EXPECT_STREQ(frm_string(back, frm_column_word(back, 1, FRM_COL_CONTENTS)), "PRICE*QTY");
  // Saved again over itself: the same bytes.
  frm_save(name, back);
  EXPECT_EQ(get("WORK/GOODS.FRM"), std::string(reinterpret_cast<const char*>(im.bytes), FRM_IMAGE_SIZE));
}

TEST_F(ReportFormTest, DamagedFormsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // Words are stored low byte first: 0x1234 becomes 34 12.
  auto word = [](std::string& b, int at, int v) {
    b[size_t(at)] = char(v);
    b[size_t(at) + 1] = char(v >> 8);
  };
  // Each entry spoils one thing in a good form, so a refusal can be traced to one check. Some
  // depend on the sample: its first column is 20 wide, so a page width of 15 is too small, and -2
  // is refused where -1 would mean no string.
  const Case cases[] = {
      {"too short", [](std::string& b) { b.resize(FRM_IMAGE_SIZE - 1); }},
      {"empty", [](std::string& b) { b.clear(); }},
      {"longer than an image", [](std::string& b) { b += 'x'; }},
      {"not a form", [&](std::string& b) { word(b, FRM_MARK, 0x1234); }},
      {"24 columns", [&](std::string& b) { word(b, FRM_COLUMN_COUNT, 24); }},
      {"a column's string number 55", [&](std::string& b) { word(b, FRM_COLUMNS + FRM_COL_HEADING, 55); }},
      {"a group's string number -2", [&](std::string& b) { word(b, FRM_GROUPS + 4, 0xFFFE); }},
      {"pool bytes in use past the pool", [&](std::string& b) { word(b, FRM_POOL_USED, FRM_POOL_SIZE + 1); }},
      {"a string past the bytes in use", [&](std::string& b) { word(b, FRM_OFFSETS, 1440); }},
      {"a string's length past the pool", [&](std::string& b) { word(b, FRM_LENGTHS, 0x7FFF); }},
      {"a string without its zero byte", [&](std::string& b) { b[FRM_POOL + 14] = 'x'; }},
      {"a column of width 0", [&](std::string& b) { word(b, FRM_COLUMNS + FRM_COL_WIDTH, 0); }},
      {"a column wider than the page", [&](std::string& b) { word(b, FRM_PAGE_WIDTH, 15); }},
      {"no lines per page", [&](std::string& b) { word(b, FRM_PAGE_LINES, 0); }},
  };
  Image good = sample_form();
  ASSERT_EQ(frm_string_used(0, good), 1);
  // The zero byte of string 0 is therefore at pool byte 14, the one that a damage case overwrites.
  // If the sample's title changes, that position must change too.
  ASSERT_EQ(length(good, 0), 15);  // "Список;товаров" and its zero byte
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes(reinterpret_cast<const char*>(good.bytes), FRM_IMAGE_SIZE);
    c.damage(bytes);
    put("WORK/BAD.FRM", bytes);
    Image im;
    char name[FILE_NAME_SIZE] = "BAD";
    EXPECT_EQ(RAISED(ErrorGuard guard; frm_load(name, im)), ERR_BAD_REPORT_FORM);
    EXPECT_EQ(file_find_open(name), 0);  // closed again
  }
  // A missing file must raise its own error and not be reported as a damaged form.
  char missing[FILE_NAME_SIZE] = "NONE";
  Image im;
  EXPECT_EQ(RAISED(ErrorGuard guard; frm_load(missing, im)), ERR_FILE_NOT_FOUND);
}

}  // namespace
