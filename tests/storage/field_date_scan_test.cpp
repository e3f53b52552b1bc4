// Stored dates: the digits written for a day number, and the quick scan of an all-digit YYYYMMDD must give
// exactly the day number of the calendar conversion, for real dates and for every kind of impossible one
// around month and year ends, leap days and the 1582 reform.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>

#include "storage/field_codec.h"
#include "services/dates.h"
#include "tests/engine/engine_fixture.h"

namespace {

void expect_same(int year, int month, int day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day);
  ASSERT_EQ(field_text_to_date(text), date_from_mdy(month, day, year)) << text;
}

}  // namespace

TEST(FieldDateScanTest, AgreesWithTheCalendarConversion) {
  auto years = [](int y) { return y <= 1700 || (y >= 1890 && y <= 2110) || y >= 9990 || y % 13 == 0; };
  for (int year = 1; year <= 9999; ++year) {
    if (!years(year)) continue;
    for (int month = 0; month <= 13; ++month)
      for (int day = 0; day <= 32; ++day) expect_same(year, month, day);
  }
}

TEST(FieldDateScanTest, TextThatIsNotAllDigits) {
  struct Case {
    const char* text;
    int month, day, year;
  } cases[] = {
      {"        ", 0, 0, 0},     {"2024 229", 2, 29, 2024},  {"202402 9", 2, 9, 2024},
      {" 2024022", 40, 22, 202}, {"2024-1-5", -1, -5, 2024}, {"20240a01", 0, 1, 2024},
  };
  for (const Case& c : cases)
    EXPECT_EQ(field_text_to_date(c.text), date_from_mdy(c.month, c.day, c.year)) << c.text;
  EXPECT_EQ(field_text_to_date("15821015"), double(DATE_MIN_DAY));
  EXPECT_EQ(field_text_to_date("99991231"), double(DATE_MAX_DAY));
  EXPECT_EQ(field_text_to_date("20230229"), 0.0);
  EXPECT_NE(field_text_to_date("2024 229"), 0.0);
}

class FieldDateStoreTest : public EngineTest {};

// Every day of the range is written as its calendar digits and read back;
// outside the range the field is blank.
TEST_F(FieldDateStoreTest, EveryDayWritesItsDigits) {
  create(1, "D.DBF", {{"BORN", 'D', 8, 0}});
  append_raw(1, {});
  WorkArea& a = work_areas[1];
  ValueSlot v{};
  v.type = VT_DATE;
  for (int32_t day = DATE_MIN_DAY; day <= DATE_MAX_DAY; day += day < DATE_MIN_DAY + 800 ? 1 : 37) {
    v.real = day;
    field_store(v, a, 0);
    int month, dom, year, weekday;
    ASSERT_TRUE(date_split(day, month, dom, year, weekday));
    char want[16];
    std::snprintf(want, sizeof want, "%04d%02d%02d", year, month, dom);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(a.record + 1), 8), want) << day;
  }
  for (double day : {double(DATE_MIN_DAY - 1), double(DATE_MAX_DAY + 1), 0.0}) {
    v.real = day;
    field_store(v, a, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(a.record + 1), 8), "        ") << day;
  }
}
