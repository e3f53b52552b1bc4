/*
 * Checks conversion between calendar dates, day numbers and text, where day number 0 stands for a
 * blank or invalid date. The format and century settings are globals, so the table tests wrap each
 * case in a DateState, which sets them and later puts the defaults back. Text then passes through
 * dtoc and ctod, thin wrappers over the library calls. The E flag is shared state too, and one
 * conversion uses it up. The last test fixes the clock and clears it again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "services/dates.h"
#include "platform/cp866.h"
#include "services/picture_functions.h"

namespace {

struct DateState {
  // date_set_picture takes no arguments, so both globals must be set before it is called.
  DateState(int format, bool century) {
    set_date_format = format;
    set_century = century;
    date_set_picture();
  }
  // Restores fixed defaults, not the earlier values, so an inner DateState would not bring back
  // the settings of an outer one.
  ~DateState() {
    set_date_format = DATE_AMERICAN;
    set_century = false;
    date_set_picture();
  }
};

std::string dtoc(double day) {
  char out[16];
  date_to_text(out, day);
  return out;
}

double ctod(const char* text) {
  // Starting at -1 tells a parse that left the result untouched from one that stored 0.
  double day = -1;
  date_parse(day, text);
  return day;
}

TEST(Dates, CalendarAnchors) {
  // 15 October 1582 is the first day accepted, and the day before gives 0. The upper end is 31
  // December 9999.
  EXPECT_EQ(date_from_mdy(10, 15, 1582), 2299161);
  EXPECT_EQ(date_from_mdy(10, 14, 1582), 0);
  EXPECT_EQ(date_from_mdy(12, 31, 9999), 5373484);
  EXPECT_EQ(date_from_mdy(1, 1, 10000), 0);
  EXPECT_EQ(date_from_mdy(1, 1, 1989), 2447528);
  EXPECT_EQ(date_from_mdy(2, 29, 1900), 0);
  EXPECT_EQ(date_from_mdy(2, 29, 2000), 2451604);
  double dow;
  date_dow(dow, 2299161);
  // Weekdays count from Sunday = 1, so this Friday is 6. Day 0 has weekday 0.
  EXPECT_EQ(dow, 6);
  date_dow(dow, 2447528);
  EXPECT_EQ(dow, 1);
  date_dow(dow, 0);
  EXPECT_EQ(dow, 0);
  int m, d, y, w;
  EXPECT_EQ(date_split(2447591, m, d, y, w), 1);
  // Month, day and year are packed into one number: 3, 5 and 1989 give 3051989.
  EXPECT_EQ(m * 1000000 + d * 10000 + y, 3051989);
  EXPECT_EQ(date_split(1e12, m, d, y, w), 0);
  // The fraction is dropped before the range check, so 5373484.9 is still the last valid day.
  EXPECT_EQ(date_split(5373484.9, m, d, y, w), 1);
  for (double bad : {2299160.9, 5373485.0, -2447591.0, std::nan(""), HUGE_VAL, -HUGE_VAL})
    EXPECT_EQ(date_split(bad, m, d, y, w), 0) << bad;
  // A failed split zeroes all four outputs instead of leaving the values of the last good one.
  EXPECT_EQ(m + d + y + w, 0);
}

TEST(Dates, TextInEveryFormat) {
  struct Case {
    int format;
    const char *plain, *century, *blank, *blank_century;
  } cases[] = {
      {DATE_AMERICAN, "03/05/89", "03/05/1989", "  /  /  ", "  /  /    "},
      {DATE_ANSI, "89.03.05", "1989.03.05", "  .  .  ", "    .  .  "},
      {DATE_BRITISH, "05/03/89", "05/03/1989", "  /  /  ", "  /  /    "},
      {DATE_ITALIAN, "05-03-89", "05-03-1989", "  -  -  ", "  -  -    "},
      {DATE_FRENCH, "05/03/89", "05/03/1989", "  /  /  ", "  /  /    "},
      {DATE_GERMAN, "05.03.89", "05.03.1989", "  .  .  ", "  .  .    "},
  };
  for (const Case& c : cases) {
    {
      // The inner block ends the state without century before the one with century begins.
      DateState s(c.format, false);
      EXPECT_EQ(dtoc(2447591), c.plain) << c.format;
      EXPECT_EQ(dtoc(0), c.blank) << c.format;
    }
    DateState s(c.format, true);
    EXPECT_EQ(dtoc(2447591), c.century) << c.format;
    EXPECT_EQ(dtoc(0), c.blank_century) << c.format;
  }
}

TEST(Dates, ParseByFormat) {
  // A missing year counts as 0 and, like other short years, gets 1900 added: "15/03" is 15 March
  // 1900. Spaces inside a number are skipped. 67525 is 65536 + 1989, so a year cut to 16 bits
  // would wrongly pass as 1989.
  struct Case {
    int format;
    const char* text;
    double day;
  } cases[] = {
      // clang-format off
      {DATE_BRITISH, "15.03.89", 2447601},  {DATE_BRITISH, "15/03/89", 2447601},
      {DATE_BRITISH, "15-03-89", 2447601},  {DATE_BRITISH, "1 5/03/89", 2447601},
      {DATE_BRITISH, "15/03", 2415094},     {DATE_BRITISH, "01/01/0000", 2415021},
      {DATE_BRITISH, "29/02/2000", 2451604}, {DATE_BRITISH, "29/02/1900", 0},
      {DATE_BRITISH, "31/04/89", 0},        {DATE_BRITISH, "15//89", 0},
      {DATE_BRITISH, "0/0/0", 0},           {DATE_BRITISH, "14/10/1582", 0},
      {DATE_BRITISH, "13/13/89", 0},        {DATE_BRITISH, "15/10/1582", 2299161},
      {DATE_BRITISH, "01/01/67525", 0},     {DATE_BRITISH, "01/01/99999999999", 0},
      {DATE_AMERICAN, "1/2/3", 2416117},    {DATE_AMERICAN, "12/31/99", 2451544},
      {DATE_AMERICAN, "3/5/89x", 2447591},  {DATE_AMERICAN, "13/13/89", 0},
      {DATE_ANSI, "89.03.05", 2447591},     {DATE_ANSI, "1989.03.05", 2447591},
      {DATE_ANSI, "05.03.89", 0},           {DATE_GERMAN, "31.12.9999", 5373484},
      {DATE_GERMAN, "1.1.10000", 0},        {DATE_GERMAN, "1.1.2000", 2451545},
      // clang-format on
  };
  for (const Case& c : cases) {
    DateState s(c.format, false);
    EXPECT_EQ(ctod(c.text), c.day) << c.format << " " << c.text;
  }
  double day = 1;
  EXPECT_EQ(date_parse(day, ""), 0);
  EXPECT_EQ(day, 0);
  EXPECT_EQ(date_parse(day, "ab"), 0);
  // A lone number returns 1 although it names no full date; text without digits returns 0.
  EXPECT_EQ(date_parse(day, "1"), 1);
}

TEST(Dates, EFlagForcesBritishOnce) {
  DateState s(DATE_AMERICAN, false);
  picture_functions.e = true;
  EXPECT_EQ(dtoc(2447591), "05/03/89");
  // The first conversion cleared the flag, so the same day comes out in American order again.
  EXPECT_EQ(dtoc(2447591), "03/05/89");
  picture_functions.e = true;
  EXPECT_EQ(ctod("15/03/89"), 2447601);
  EXPECT_FALSE(picture_functions.e);
}

TEST(Dates, NamesAndParts) {
  char out[32];
  date_cdow_text(out, 2447591);
  // The expected names are converted to code page 866, the encoding the library writes.
  EXPECT_STREQ(out, "Воскресенье"_cp);
  date_cmonth_text(out, 2447591);
  EXPECT_STREQ(out, "Март"_cp);
  date_cmonth_text(out, 0);
  EXPECT_STREQ(out, "");
  double r;
  date_day(r, 2451544);
  EXPECT_EQ(r, 31);
  date_month(r, 2451544);
  EXPECT_EQ(r, 12);
  date_year(r, 2451544);
  EXPECT_EQ(r, 1999);
  date_year(r, 0);
  EXPECT_EQ(r, 0);
}

}  // namespace

#include "platform/test_hooks.h"

TEST(Dates, DosClock) {
  ASSERT_TRUE(test_set_clock("1989-03-05 09:05:07"));
  int y, m, d;
  date_dos_today(y, m, d);
  EXPECT_EQ(y * 10000 + m * 100 + d, 19890305);
  char out[16];
  date_time_text(out, false);
  EXPECT_STREQ(out, "09:05:07");
  date_time_text(out, true);
  // The fraction's digits are left open; the length of 11 below requires exactly two of them.
  EXPECT_EQ(std::string(out).substr(0, 9), "09:05:07.");
  EXPECT_EQ(std::string(out).size(), 11u);
  test_clear_clock();
}
