/*
 * Pins the exact text and result codes of the number formatting routines, from fixed-width fields
 * and free-length text to integers, exponent form and the binary exponent and sign. Width cases go
 * through format and free-length ones through to_text; both copy a local buffer into a string, so
 * a test compares plain values. The tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "services/number_format.h"

namespace {

struct Formatted {
  std::string text;
  // 0 when the text stands for the value as asked, 1 when stars or a shortened exponent form had
  // to replace it.
  int result;
};

// The 64 spare bytes leave room for fields wider than the number itself, such as the 25-column
// cases. With fixed = 0 the text may be longer than w, so w must not be used to size the buffer.
Formatted format(double x, int w, int d, int fixed = 1) {
  char out[NUM_TEXT_SIZE + 64];
  int r = num_format(out, x, w, d, fixed);
  return {out, r};
}

// Besides the text, each call checks that the returned count equals the length up to the
// terminator.
std::string to_text(double x, int d, int round = 1) {
  char out[NUM_TEXT_SIZE];
  int n = num_to_text(x, d, out, round);
  EXPECT_EQ(n, static_cast<int>(std::string(out).size()));
  return out;
}

struct FormatCase {
  double x;
  int w, d;
  const char* text;
  int result;
};

TEST(NumFormat, FixedWidthTable) {
  // A tight width is met in steps: decimals go first (12.3456 in 4 columns gives 12.3), then the
  // leading zero (0.5 in 2 gives .5), then the whole number is rounded (0.5 in 1 gives 1). If the
  // whole part still doesn't fit, an exponent form is used where it has room, otherwise stars.
  // 2^64 takes the exponent form even in 25 columns, while 1e19 still prints its digits. The full
  // 13-digit mantissa returns 0, a shorter one 1.
  const FormatCase cases[] = {
      {3.14159, 6, 2, "  3.14", 0},
      {-0.004, 6, 2, "  0.00", 0},
      {0.5, 2, 2, ".5", 0},
      {0.5, 1, 2, "1", 0},
      {0, 10, 2, "      0.00", 0},
      {0, 1, 2, "0", 0},
      {0.125, 10, 2, "      0.13", 0},
      {2.5, 10, 0, "         3", 0},
      {-2.5, 10, 0, "        -3", 0},
      {7, 6, 2, "  7.00", 0},
      {12.3456, 4, 2, "12.3", 0},
      {123.456, 4, 2, " 123", 0},
      {1234.5, 4, 1, "1235", 0},
      {12345.678, 4, 2, "****", 1},
      {-0.5, 3, 2, "-.5", 0},
      {0.04, 2, 2, ".0", 0},
      {-0.04, 2, 2, " 0", 0},
      {999.5, 5, 0, " 1000", 0},
      {999.5, 3, 0, "***", 1},
      {100, 2, 0, "**", 1},
      {-100, 3, 0, "***", 1},
      {3, 2, 1, " 3", 0},
      {-3, 2, 1, "-3", 0},
      {30, 2, 1, "30", 0},
      {123456789, 6, 0, "******", 1},
      {123456789, 8, 0, " .12E+09", 1},
      {123456789, 9, 0, "123456789", 0},
      {-123456789, 8, 0, "-.12E+09", 1},
      {-123456789, 7, 0, "-.1E+09", 1},
      {65535.5, 10, 0, "     65536", 0},
      {-65535.5, 10, 0, "    -65536", 0},
      {2147483647.5, 12, 0, "  2147483648", 0},
      {1.5e20, 19, 0, " .1500000000000E+21", 0},
      {1.5e20, 10, 0, " .1500E+21", 1},
      {1.5e20, 6, 0, "******", 1},
      {18446744073709551616.0, 25, 0, "       .1844674407370E+20", 0},
      {1e19, 25, 0, "     10000000000000000000", 0},
      {1e19, 10, 0, " .1000E+20", 1},
      {1.0 / 3, 12, 10, "0.3333333333", 0},
      {2.0 / 3, 25, 20, "   0.66666666666666660000", 0},
      {12345678901234567.0, 20, 0, "   12345678901234560", 0},
      // Near-halves follow double arithmetic: x * 10^d is rounded to a
      // double before the half is added.
      {1.15, 4, 1, " 1.2", 0},
      {0.145, 4, 2, "0.14", 0},
  };
  for (const auto& c : cases) {
    auto f = format(c.x, c.w, c.d);
    EXPECT_EQ(f.text, c.text) << c.x << " w" << c.w << " d" << c.d;
    EXPECT_EQ(f.result, c.result) << c.x << " w" << c.w << " d" << c.d;
  }
}

// Without fixed the width shortens nothing: 0.5 in 2 columns keeps its zero and both decimals, and
// the 19-character exponent text overruns 5 columns with result 0.
TEST(NumFormat, NotFixedKeepsTheWholeText) {
  EXPECT_EQ(format(123456789, 6, 0, 0).text, "123456789");
  EXPECT_EQ(format(12.3456, 4, 2, 0).text, "12.35");
  EXPECT_EQ(format(0.5, 2, 2, 0).text, "0.50");
  auto big = format(1.5e20, 5, 0, 0);
  EXPECT_EQ(big.text, " .1500000000000E+21");
  EXPECT_EQ(big.result, 0);
}

TEST(NumFormat, StarsForHugeInfinityAndNaN) {
  // clang-format off
  const double values[] = {1e100, std::ldexp(1.0, 328), -std::ldexp(1.0, 400),
                           // clang-format on
                           std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double x : values) {
    // Stars fill exactly the width under both settings, so fixed = 0 doesn't let these values
    // overrun the field.
    for (int fixed : {0, 1}) {
      auto f = format(x, 8, 2, fixed);
      EXPECT_EQ(f.text, "********") << x;
      EXPECT_EQ(f.result, 1);
    }
  }
  // With no width to fill, the whole part becomes ten stars and each decimal one more; a negative
  // value keeps its minus.
  EXPECT_EQ(to_text(std::numeric_limits<double>::infinity(), 0), "**********");
  EXPECT_EQ(to_text(std::numeric_limits<double>::quiet_NaN(), 1), "**********.*");
  EXPECT_EQ(to_text(std::ldexp(1.0, 328), 0), "**********");
  EXPECT_EQ(to_text(-std::ldexp(1.0, 400), 2), "-**********.**");
}

// Digits past the 16th significant one print as zeros, a carry may lengthen the whole part
// (0.9999999999 gives 1.000000000), and a negative value that rounds to zero loses its minus.
TEST(NumToText, DigitsAndRounding) {
  EXPECT_EQ(to_text(1e20, 0), "100000000000000000000");
  EXPECT_EQ(to_text(1e20, 2), "100000000000000000000.00");
  EXPECT_EQ(to_text(123456789.987654321, 9), "123456789.987654300");
  EXPECT_EQ(to_text(0.000123456789012345678, 20), "0.00012345678901230000");
  EXPECT_EQ(to_text(1e-7, 2), "0.00");
  EXPECT_EQ(to_text(-1e-50, 2), "0.00");
  EXPECT_EQ(to_text(0.05, 2), "0.05");
  EXPECT_EQ(to_text(-0.004, 2), "0.00");
  EXPECT_EQ(to_text(0.9999999999, 9), "1.000000000");
  EXPECT_EQ(to_text(-0.0, 0), "0");
  // 2^60 is exact: 1152921504606846976, cut to 16 significant digits.
  EXPECT_EQ(to_text(std::ldexp(1.0, 60), 0), "1152921504606846000");
  EXPECT_EQ(to_text(65535.5, 0), "65536");
}

TEST(NumToText, TruncatingFormAddsAQuarterOfAUnitOnly) {
  // Scaled by 100 this is 29.9999999; adding 0.25 passes 30, so the cut gives 0.30. For 0.296 the
  // sum is 29.85 and is cut to 29, while rounding adds 0.5 and reaches 30.1.
  EXPECT_EQ(to_text(0.299999999, 2, 0), "0.30");
  EXPECT_EQ(to_text(0.296, 2, 0), "0.29");
  EXPECT_EQ(to_text(0.296, 2, 1), "0.30");
  EXPECT_EQ(to_text(7.0, 0, 0), "7");
}

TEST(NumFormatLong, WidthsAndOverflow) {
  struct Case {
    int32_t v;
    int w;
    const char* text;
    int result;
  };
  // INT32_MIN is the edge case, as its magnitude doesn't fit an int32_t. 2147483647 in 9 columns
  // shows .214, not .215, because the mantissa is cut.
  const Case cases[] = {
      // clang-format off
      {-12345, 8, "  -12345", 0},  {-12345, 5, "*****", 1},
      {-1234567, 7, "-.1E+07", 1}, {2147483647, 9, " .214E+10", 1},
      {INT32_MIN, 11, "-2147483648", 0}, {42, 1, "*", 1},
      // clang-format on
      {0, 3, "  0", 0},
  };
  for (const auto& c : cases) {
    char out[64];
    int r = num_format_long(out, c.v, c.w, 1);
    EXPECT_EQ(std::string(out), c.text) << c.v << " w" << c.w;
    EXPECT_EQ(r, c.result) << c.v << " w" << c.w;
  }
  char out[64];
  EXPECT_EQ(num_format_long(out, -12345, 3, 0), 0);
  EXPECT_EQ(std::string(out), "-12345");
}

TEST(NumFormatExponent, MantissaIsCutNotRounded) {
  char out[64];
  EXPECT_EQ(num_format_exponent(out, 1.5e20, 13), 19);
  EXPECT_EQ(std::string(out), " .1500000000000E+21");
  // 0.000999 is .999E-03; rounding to two digits would carry, cutting leaves .99.
  num_format_exponent(out, 0.000999, 2);
  EXPECT_EQ(std::string(out), " .99E-03");
  // 2^500 is about .327E+151, and an exponent of three digits shows as two stars.
  num_format_exponent(out, -std::ldexp(1.0, 500), 3);
  EXPECT_EQ(std::string(out), "-.327E+**");
}

TEST(NumBits, ExponentAndSign) {
  // Zero has an all-zero exponent field, so removing the bias of 1023 leaves -1023.
  EXPECT_EQ(num_exponent(0.0), -1023);
  EXPECT_EQ(num_exponent(1.0), 0);
  EXPECT_EQ(num_exponent(-65535.0), 15);
  EXPECT_EQ(num_sign(0.0), 0);
  EXPECT_EQ(num_sign(-2.0), -1);
  EXPECT_EQ(num_sign(3.0), 1);
}

}  // namespace
