// READ's input-error messages: the exact texts for invalid input, overflow,
// a bad date and RANGE bounds of numbers and dates (one bound, both, wide
// bounds shown again in width 12), with " (press SPACE)" behind the short
// ones or whenever the status area shows them.
#include "screen/read.h"

#include <gtest/gtest.h>

#include <string>

#include "base/set_words.h"
#include "platform/cp866.h"
#include "services/dates.h"

namespace {

struct Message {
  int kind;
  bool low, high;
  double low_value, high_value;
  int decimals;
  bool status;
  const char* text;
};

double day(int m, int d, int y) { return date_from_mdy(m, d, y); }

TEST(ReadMessage, TextsOfEveryKind) {
  const Message cases[] = {
      {READ_ERROR_INVALID, false, false, 0, 0, 0, false, "Ввод неверен  (press SPACE)"_cp},
      {READ_ERROR_OVERFLOW, false, false, 0, 0, 0, false, "Переполнение     (press SPACE)"_cp},
      {READ_ERROR_DATE, false, false, 0, 0, 0, false, "Дата неверна  (press SPACE)"_cp},
      {READ_ERROR_NUMBER, true, true, 1, 10, 0, true, "RANGE: 1 В  10 (press SPACE)"_cp},
      {READ_ERROR_NUMBER, true, true, 1, 10, 0, false, "RANGE: 1 В  10 (press SPACE)"_cp},
      {READ_ERROR_NUMBER, true, false, 5, 0, 0, false, "RANGE: 5 and greater (press SPACE)"_cp},
      {READ_ERROR_NUMBER, false, true, 0, 100, 0, false, "RANGE: not to exceed 100 (press SPACE)"_cp},
      {READ_ERROR_NUMBER, true, true, 1.5, 2, 2, true, "RANGE: 1.50 В  2.00 (press SPACE)"_cp},
      {READ_ERROR_NUMBER, true, true, 1234567890123.0, 1234567890124.0, 0, false,
       "RANGE:  .123456E+13 В   .123456E+13"_cp},
      {READ_ERROR_DATE, true, true, day(1, 1, 1989), day(12, 31, 1989), 0, false,
       "RANGE: 01/01/89 В  12/31/89"_cp},
      {READ_ERROR_DATE, true, true, day(1, 1, 1989), day(12, 31, 1989), 0, true,
       "RANGE: 01/01/89 В  12/31/89 (press SPACE)"_cp},
      // clang-format off
      {READ_ERROR_DATE, false, true, 0, day(12, 31, 1989), 0, false, "RANGE: not after 12/31/89 (press SPACE)"_cp},
      {READ_ERROR_DATE, true, false, day(1, 1, 1989), 0, 0, false, "RANGE: 01/01/89 and after (press SPACE)"_cp},
      // clang-format on
  };
  bool saved = set_status;
  for (const Message& m : cases) {
    set_status = m.status;
    char out[READ_MESSAGE_SIZE];
    read_error_message(out, m.low ? 8 : 0, m.low_value, m.high ? 16 : 0, m.high_value, m.kind, m.decimals);
    EXPECT_STREQ(out, m.text);
  }
  set_status = saved;
}

}  // namespace
