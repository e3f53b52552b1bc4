// The label form image: a form written and read back is the same form, and
// every kind of damage is refused when it is read, never read past.
#include "screen/label_form.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

#include "base/error_list.h"

namespace {

// The second of the three lines is left unset, so the round trip covers a gap between expressions.
// The damage cases count on this height of 3 and on the ten characters of the first line.
LabelForm sample_form() {
  LabelForm f;
  f.width = 30;
  f.height = 3;
  f.margin = 4;
  f.gap_lines = 2;
  f.gap_spaces = 5;
  f.across = 3;
  std::strcpy(f.lines[0], "TRIM(NAME)");
  std::strcpy(f.lines[2], "CITY+\" \"+ZIP");
  return f;
}

using Image = std::array<uint8_t, LABEL_FILE_SIZE>;

Image image_of(const LabelForm& f) {
  Image b{};
  label_to_image(f, b.data());
  return b;
}

TEST(LabelForm, ImageReadBackIsTheSameForm) {
  LabelForm f = sample_form();
  Image b = image_of(f);
  EXPECT_EQ(std::memcmp(b.data(), "VLBL\x01", 5), 0);
  LabelForm g;
  ASSERT_EQ(label_from_image(b.data(), b.size(), g), 0);
  // Comparing the images compares everything the file stores, without a field-by-field list here.
  EXPECT_EQ(image_of(g), b);
  EXPECT_EQ(g.across, 3);
  EXPECT_STREQ(g.lines[2], "CITY+\" \"+ZIP");
  // Three labels have two gaps between them: 4 + 90 + 10 = 104 columns.
  EXPECT_EQ(label_row_width(g), 4 + 3 * 30 + 2 * 5);
}

TEST(LabelForm, DamagedImagesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Image&)> damage;
    size_t size;
  };
  // The expression lines start at byte 16, LABEL_EXPR_SIZE apart. TRIM(NAME) fills bytes 16 to 25
  // and its zero is byte 26, so byte 56 lies behind the zero. The last three cases leave the image
  // whole and give a wrong size.
  const Case cases[] = {
      {"signature", [](Image& b) { b[0] = 'X'; }, LABEL_FILE_SIZE},
      {"version", [](Image& b) { b[4] = 2; }, LABEL_FILE_SIZE},
      {"width 0", [](Image& b) { b[5] = 0; }, LABEL_FILE_SIZE},
      {"height 17", [](Image& b) { b[6] = 17; }, LABEL_FILE_SIZE},
      {"across 6", [](Image& b) { b[10] = 6; }, LABEL_FILE_SIZE},
      {"reserved byte", [](Image& b) { b[12] = 1; }, LABEL_FILE_SIZE},
      {"line without its zero", [](Image& b) { std::memset(b.data() + 16, 'A', LABEL_EXPR_SIZE); },
       LABEL_FILE_SIZE},
      {"bytes behind a line's zero", [](Image& b) { b[16 + 40] = 'A'; }, LABEL_FILE_SIZE},
      {"control code in a line", [](Image& b) { b[16 + 2] = 7; }, LABEL_FILE_SIZE},
      {"line below the height", [](Image& b) { b[16 + 3 * LABEL_EXPR_SIZE] = 'A'; }, LABEL_FILE_SIZE},
      {"too short", [](Image&) {}, LABEL_FILE_SIZE - 1},
      {"empty", [](Image&) {}, 0},
      {"too long", [](Image&) {}, LABEL_FILE_SIZE + 1},
  };
  for (const Case& c : cases) {
    // One byte longer than an image, so the "too long" case still reads inside the array.
    std::array<uint8_t, LABEL_FILE_SIZE + 1> b{};
    Image image = image_of(sample_form());
    c.damage(image);
    std::memcpy(b.data(), image.data(), image.size());
    LabelForm g;
    // A mark that must survive: the reader may fill the form only once the whole image has passed.
    g.width = 99;
    EXPECT_EQ(label_from_image(b.data(), c.size, g), ERR_BAD_LABEL_FILE) << c.what;
    EXPECT_EQ(g.width, 99) << c.what << ": the form is left alone";
  }
}

TEST(LabelForm, ARowWiderThanThePageIsRefused) {
  LabelForm f = sample_form();
  f.width = 40;
  f.margin = 2;
  f.gap_spaces = 5;  // 2 + 3 * 40 + 2 * 5 = 132: just fits
  EXPECT_EQ(label_check(f), 0);
  LabelForm g;
  Image b = image_of(f);
  EXPECT_EQ(label_from_image(b.data(), b.size(), g), 0);
  f.margin = 3;
  EXPECT_EQ(label_check(f), ERR_LABEL_TOO_WIDE);
  // label_to_image writes the form even at 133 columns, so the reader has to find the excess
  // itself, and it reports it as too wide, not as a damaged file.
  b = image_of(f);
  EXPECT_EQ(label_from_image(b.data(), b.size(), g), ERR_LABEL_TOO_WIDE);
  f.margin = 0;
  f.across = 0;
  EXPECT_EQ(label_check(f), ERR_OUT_OF_RANGE);
}

}  // namespace
