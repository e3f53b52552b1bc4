// Pictures: one table of values through pictures as TRANSFORM() and SAY show
// them (and the GET display where it differs), the completed templates the
// editor gets, the function-letter parse, and TRANSFORM()'s own limits.
#include "screen/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "services/dates.h"
#include "platform/cp866.h"
#include "tests/interp/func_eval.h"

namespace {

ValueSlot number(double x, int width, int decimals) {
  ValueSlot v{};
  v.type = VT_NUMBER;
  v.real = x;
  v.width = int16_t(width);
  v.info = uint16_t(decimals);
  return v;
}

ValueSlot text(std::string_view s) {
  ValueSlot v{};
  val_set_text(v, s.data(), int(s.size()));
  return v;
}

ValueSlot logical(bool truth) {
  ValueSlot v{};
  val_set_logical(v, truth);
  return v;
}

ValueSlot date(double day) {
  ValueSlot v{};
  v.type = VT_DATE;
  v.real = day;
  return v;
}

ValueSlot memo() {
  ValueSlot v{};
  v.type = VT_MEMO;
  return v;
}

struct Formatted {
  std::string output, picture;
  int decimals;
};

Formatted format(ValueSlot v, std::string_view picture, int mode = PICT_SAY) {
  char pic[PICT_BUFFER_SIZE] = {};
  char out[PICT_BUFFER_SIZE] = {};
  picture.copy(pic, picture.size());
  int d = pict_format(v, pic, out, mode);
  return {out, pic, d};
}

class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    set_date_format = DATE_AMERICAN;
    set_century = false;
    date_set_picture();
    name_reset();
  }
  void TearDown() override { SetUp(); }
};

struct Row {
  ValueSlot value;
  const char* picture;
  std::string shown;      // SAY and TRANSFORM()
  const char* get_shown;  // the GET display, when it differs
};

TEST_F(Pictures, ValuesThroughPictures) {
  const double march_5_1989 = date_from_mdy(3, 5, 1989);
  const Row rows[] = {
      // Numbers through a template: overflow, sign, truncation, fill.
      {number(1234, 4, 0), "999", "***", nullptr},
      {number(-5, 2, 0), "9999", "  -5", nullptr},
      {number(-5, 2, 0), "999", " -5", nullptr},
      {number(-123, 4, 0), "999", "***", nullptr},   // the minus does not fit
      {number(3.75, 4, 2), "9.9", "3.7", nullptr},   // cut, not rounded
      {number(2.996, 6, 2), "9.9", "3.0", nullptr},  // rounded to its own decimals first
      {number(3, 1, 0), "9.99", "3.00", nullptr},
      {number(2.999, 5, 3), "999.99", "  2.99", nullptr},
      {number(0.5, 3, 1), "999", "  0", nullptr},
      {number(0.5, 3, 1), "9.99", "0.50", nullptr},
      {number(42, 2, 0), "999.99", " 42.00", nullptr},
      {number(12, 2, 0), "$$$9", " $12", nullptr},  // floating dollar
      {number(-12, 3, 0), "$$$9", "$-12", nullptr},
      {number(12, 2, 0), "$999", "$ 12", nullptr},  // fixed dollar
      {number(12, 2, 0), "***9", "**12", nullptr},
      {number(1000, 4, 0), "$$,$$9", "$1,000", nullptr},
      {number(1234, 4, 0), "99,999", " 1,234", nullptr},
      {number(123, 3, 0), "99,999", "   123", nullptr},  // a comma in the fill is a blank
      {number(-123, 4, 0), "99,999", "  -123", nullptr},
      {number(-1234, 5, 0), "99,999", "-1,234", nullptr},
      {number(-12345, 6, 0), "99,999", "**,***", nullptr},
      {number(12, 2, 0), "99x9", " 1x2", nullptr},  // other literals are copied
      // Overflow with decimal places stars them too.
      {number(1234.5, 6, 1), "999.99", "***.**", nullptr},
      {number(123, 3, 0), "9.99", "*.**", nullptr},
      // A number that shows as zero shows no sign.
      {number(-0.004, 6, 3), "99.99", " 0.00", nullptr},
      {number(-0.004, 6, 3), "@( 99.99", "  0.00 ", " 0.00"},
      {number(-0.0, 3, 0), "999", "  0", nullptr},
      // Function letters with a template.
      {number(5, 1, 0), "@C 999", "  5 CR", "  5"},
      {number(-5, 2, 0), "@X 999", "  5 DB", " -5"},
      {number(-5, 2, 0), "@( 999", "(  5)", " -5"},
      {number(5, 1, 0), "@( 999", "   5 ", "  5"},
      {number(-42.5, 5, 1), "@( 999.99", "( 42.50)", "-42.50"},
      {number(0, 1, 0), "@Z 999", "   ", nullptr},
      {number(5, 1, 0), "@B 999", "5  ", nullptr},
      {number(-7, 2, 0), "@B 999", "-7 ", nullptr},
      {number(-7, 2, 0), "@(B 999", "(7  )", "-7 "},
      // Numbers without a template: their own width and decimals.
      {number(-5, 10, 0), "", "        -5", nullptr},
      {number(-5, 10, 0), "@(", "(         5)", "        -5"},
      {number(0, 10, 2), "@Z", "          ", nullptr},
      {number(5, 5, 0), "@B", "5    ", nullptr},
      {number(5, 5, 0), "@C", "    5 CR", "    5"},
      {number(-5, 5, 0), "@X", "    5 DB", "   -5"},
      {number(-5, 5, 0), "@BX", "5     DB", "-5   "},
      {number(2.996, 6, 2), "", "  3.00", nullptr},
      {number(-0.004, 6, 2), "@(", "  0.00", nullptr},
      {number(3, 2, 2), "", " 3", nullptr},  // decimals given up to fit the width
      // Texts.
      {text("abc"), "@!", "ABC", nullptr},
      {text("абв"_cpv), "@!", "абв"_cp, nullptr},   // Latin letters only
      {text("abcdef"), "XX-XX", "ab-de", nullptr},  // a literal replaces a character
      {text("abcdef"), "@R XX-XX", "ab-cd", nullptr},
      {text("5551234"), "@R 999-9999", "555-1234", nullptr},
      {text("5551234"), "999-9999", "555-234", nullptr},
      {text("ab"), "XXXX", "ab", nullptr},
      {text("ab"), "XX-", "ab", nullptr},
      {text("abc"), "!XX", "Abc", nullptr},
      {text("abc"), "YYY", "ABC", nullptr},
      {text("abc"), "AAA", "abc", nullptr},
      {text("abc"), "xx!", "abC", nullptr},  // lower-case template letters count
      {text("hello"), "b", "b", nullptr},
      {text("12345678"), "@E", "12/45/78", nullptr},
      {text("12345678"), "@ER", "12/34/56", nullptr},
      {text("12345678"), "@D", "12/45/78", nullptr},
      {text("abcdefghij"), "@S5", "abcdefghij", nullptr},  // no cut here
      {text("abcd"), "X\x06X", "abc", nullptr},            // byte 6 takes a character
      // Logicals.
      {logical(true), "", "T", nullptr},
      {logical(false), "", "F", nullptr},
      {logical(false), "Y", "N", nullptr},
      {logical(true), "y", "Y", nullptr},
      {logical(true), "LLL", "T", nullptr},
      {logical(true), "X", "X", nullptr},
      {logical(true), "!", "!", nullptr},
      // Dates: the SET DATE text whatever the template.
      {date(march_5_1989), "", "03/05/89", nullptr},
      {date(march_5_1989), "XXXX", "03/05/89", nullptr},
      {date(march_5_1989), "@E", "05/03/89", nullptr},
      {date(0), "", "  /  /  ", nullptr},
      {memo(), "", "Прим"_cp, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("picture \"") + r.picture + "\"");
    EXPECT_EQ(format(r.value, r.picture).output, r.shown);
    EXPECT_EQ(format(r.value, r.picture, PICT_GET).output, r.get_shown ? r.get_shown : r.shown);
    EXPECT_EQ(format(r.value, r.picture, PICT_REDISPLAY).output, r.get_shown ? r.get_shown : r.shown);
  }
}

TEST_F(Pictures, CenturyAndDateFormats) {
  const double march_5_1989 = date_from_mdy(3, 5, 1989);
  set_century = true;
  date_set_picture();
  EXPECT_EQ(format(date(march_5_1989), "").output, "03/05/1989");
  EXPECT_EQ(format(text("1234567890"), "@E").output, "12/45/7890");
  set_century = false;
  set_date_format = DATE_ANSI;
  date_set_picture();
  EXPECT_EQ(format(date(march_5_1989), "").output, "89.03.05");
  Formatted f = format(date(march_5_1989), "@E");
  EXPECT_EQ(f.output, "05/03/89");
  EXPECT_EQ(f.picture, "@E 99.99.99");
  EXPECT_EQ(set_date_format, DATE_ANSI);
  EXPECT_EQ(picture_functions.e, 0);  // the date conversion took it
}

// The template that the GET editor then edits by, and the decimals.
TEST_F(Pictures, CompletedTemplates) {
  struct Case {
    ValueSlot value;
    const char* picture;
    const char* completed;
    int decimals;
  };
  const Case cases[] = {
      {number(2.5, 6, 2), "", "###.##", 2},
      {number(2.5, 6, 2), "@Z", "@Z ###.##", 2},
      {number(5, 3, 0), "", "###", 0},
      {number(3, 2, 2), "", "##", 2},  // no point where it cannot stand
      {number(3, 5, 1), "999.99", "999.99", 2},
      {text("abc"), "", "XXX", 0},
      {text("abc"), "@!", "@! XXX", 0},
      {text("ab"), "XXXX", "XX", 0},
      {text("abc"), "@E", "@E 99/", 0},  // cut where the text ended
      {logical(true), "", "L", 0},
      {logical(true), "@Z", "@Z L", 0},
      {date(0), "", "99/99/99", 0},
      {date(0), "@E XXXX", "@E  99/99/99", 0},
      {memo(), "", "\x07\x07\x07\x07", 0},
  };
  for (const Case& c : cases) {
    Formatted f = format(c.value, c.picture, PICT_GET);
    EXPECT_EQ(f.picture, c.completed) << c.picture;
    EXPECT_EQ(f.decimals, c.decimals) << c.picture;
  }
  // A logical's template letters are inserted from then on.
  format(logical(true), "L");
  EXPECT_EQ(picture_functions.r, 1);
}

TEST_F(Pictures, FunctionLettersAndTemplateClasses) {
  char pic[PICT_BUFFER_SIZE] = "@rs12x!  99";
  EXPECT_STREQ(pict_parse_functions(pic), "99");
  EXPECT_EQ(picture_functions.r, 1);
  EXPECT_EQ(picture_functions.x, 1);
  EXPECT_EQ(picture_functions.upper, 1);
  EXPECT_EQ(picture_functions.s, 12);
  EXPECT_EQ(picture_functions.c, 0);
  for (const char* wide : {"@S300", "@S65536", "@S99999999999999999999"}) {
    std::strcpy(pic, wide);
    pict_parse_functions(pic);
    EXPECT_EQ(picture_functions.s, 255) << wide;
  }
  std::strcpy(pic, "99");
  EXPECT_EQ(pict_parse_functions(pic), pic);
  EXPECT_EQ(picture_functions.r, 0);  // cleared by every parse

  // S is for texts only.
  format(number(5, 3, 0), "@S10 999");
  EXPECT_EQ(picture_functions.s, 0);
  format(text("abc"), "@S10");
  EXPECT_EQ(picture_functions.s, 10);

  struct Class {
    char type;
    const char* editable;
  };
  const Class classes[] = {
      {'C', "9#XAN!LY\x05\x07"}, {'N', "9#$*\x07"}, {'L', "LY\x05\x07"}, {'D', "9\x07"}, {'M', "\x07"},
      {'Q', "9#XAN!LY\x05\x07"},
  };
  const std::string all = "9#XAN!LY$*\x05\x07\x06.,-/ a";
  for (const Class& c : classes) {
    pict_current_class = pict_type_class(uint8_t(c.type));
    for (char ch : all)
      EXPECT_EQ(get_is_template_char(uint8_t(ch)), std::strchr(c.editable, ch) != nullptr)
          << c.type << " " << int(ch);
  }
}

TEST_F(Pictures, TransformCallsTheServiceWithinTextLimits) {
  expect_cases({
      {"TRANSFORM(-5, \"@( 999\")", 'C', "(  5)"},
      {"TRANSFORM(1+1, \"\")", 'C', " 2"},  // an integer widened to a number
      {"LEN(TRANSFORM(REPLICATE(\"a\", 254), \"@!\"))", 'I', "       254"},
      {"RIGHT(TRANSFORM(REPLICATE(\"a\", 254), \"@!\"), 2)", 'C', "AA"},
      // " " + 250 digits + " " + " CR" is 255 characters: cut to 254.
      {"LEN(TRANSFORM(5, \"@(C \" + REPLICATE(\"9\", 250)))", 'I', "       254"},
      {"TRANSFORM(\"x\", 5)", 'E', "901"},
  });
}

}  // namespace
