// Numeric and date built-in functions: results, widths, decimals and errors
// as ? shows them, with SET DECIMALS 2 and SET DATE AMERICAN.
#include "interp/func_numeric.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "func_eval.h"
#include "services/dates.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"

namespace {

// Puts the settings back before each test, so a test may change them freely. Expected texts
// include the padding, so their leading blanks check the width of a result as well as its value.
class NumericFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    name_reset();
    set_decimals = 2;
    set_date_format = DATE_AMERICAN;
    set_century = false;
    // Must come after the format and century are set; tests that change either one call it again
    // before they look at dates.
    date_set_picture();
  }
  void TearDown() override {
    set_decimals = 2;
    set_century = false;
    date_set_picture();
    // Keeps a clock fixed by one test from reaching the next.
    test_clear_clock();
  }
};

// Case::shown is a std::string, which a string_view does not convert to implicitly.
std::string cp(std::string_view s) { return std::string(s); }

// Both functions keep the operand's width: ABS(-5) fills two columns because the sign counted,
// ABS(5) one. INT cuts toward zero, so -3.7 gives -3, and leaves an integer an integer.
TEST_F(NumericFunctions, AbsAndInt) {
  expect_cases({
      {"ABS(-5)", 'I', " 5"},
      {"ABS(-2.5)", 'N', " 2.5"},
      {"ABS(5)", 'I', "5"},
      {"STR(ABS(-32768*65536),12)", 'C', "  2147483648"},  // INT32_MIN widens
      {"INT(-3.7)", 'N', "  -3"},
      {"INT(3.99)", 'N', "   3"},
      {"INT(7)", 'I', "7"},
      {"ABS(\"a\")", 'E', "901"},
      {"INT(.T.)", 'E', "901"},
  });
}

// Rounding changes the value but not the number of decimals shown: 1234.5678 to -2 places is
// 1200.0000. A negative value that rounds to zero loses its minus sign.
TEST_F(NumericFunctions, RoundHalvesAwayFromZero) {
  expect_cases({
      {"ROUND(2.5,0)", 'N', " 3.0"},
      {"ROUND(-2.5,0)", 'N', " -3.0"},
      {"ROUND(1234.5678,-2)", 'N', " 1200.0000"},
      {"ROUND(1234.5678,2)", 'N', " 1234.5700"},
      {"ROUND(0.125,2)", 'N', " 0.130"},
      {"ROUND(1.005,2)", 'N', " 1.000"},  // 1.005 is below the half in binary
      {"ROUND(15,-1)", 'N', " 20"},
      {"ROUND(-15,-1)", 'N', " -20"},
      {"ROUND(1.5,0.9)", 'N', " 2.0"},  // the places truncate
      {"ROUND(-0.4,0)", 'N', "  0.0"},
      {"ROUND(123.456,99)", 'N', " 123.456"},  // at most 16 places
      {"ROUND(\"a\",1)", 'E', "901"},
      {"ROUND(1,\"a\")", 'E', "901"},
  });
}

// Scaling 10**300 by 10**16 would pass the largest double, about 1.8 * 10**308, so the value has
// to come back unchanged. The comparison is made inside the expression, which avoids printing 301
// digits.
TEST_F(NumericFunctions, RoundOfHugeValuesStaysFinite) {
  expect_cases({
      {"ROUND(10**300,16) = 10**300", 'L', ".T."},
      {"ROUND(-(10**300),2) = -(10**300)", 'L', ".T."},
      {"ROUND(10**300,-16) = 10**300", 'L', ".T."},
  });
}

// The quotient is rounded down, not toward zero: -7 / 3 becomes -3, and -7 + 9 = 2; 7 / -3 becomes
// -3, and 7 - 9 = -2. A zero divisor is an error for integers, reals and a mix of both.
TEST_F(NumericFunctions, ModFollowsTheDivisorsSign) {
  expect_cases({
      {"MOD(-7,3)", 'I', "  2"},
      {"MOD(7,-3)", 'I', "-2"},
      {"MOD(7,3)", 'I', " 1"},
      {"MOD(-6,3)", 'I', "  0"},
      {"MOD(-7.0,3)", 'N', "  2.0"},
      {"MOD(5.5,2)", 'N', " 1.5"},
      {"MOD(7,-3.0)", 'N', "-2"},
      {"MOD(-32768*65536,-1) = 0", 'L', ".T."},  // no 32-bit trap
      {"MOD(5,0)", 'E', "307"},
      {"MOD(5.0,0)", 'E', "307"},
      {"MOD(5,0.0)", 'E', "307"},
      {"MOD(\"a\",2)", 'E', "901"},
  });
}

// The result takes the larger count of decimals, even from the operand that lost: MAX(3.5,2.25)
// shows 3.50. Two integers stay integer, and a blank date sorts before a real one.
TEST_F(NumericFunctions, MaxAndMinFitBothOperandsDecimals) {
  expect_cases({
      {"MAX(1.5,2)", 'N', "2.0"},
      {"MAX(3,3.0)", 'N', "3.0"},  // the first wins a tie
      {"MAX(3.5,2.25)", 'N', "3.50"},
      {"MIN(3.5,2.25)", 'N', "2.25"},
      {"MIN(1,20)", 'I', "1"},
      {"MAX(1,20)", 'I', "20"},
      {"MAX(CTOD(\"01/02/89\"),CTOD(\"01/01/89\"))", 'D', "01/02/89"},
      {"MIN(CTOD(\"\"),CTOD(\"01/01/89\"))", 'D', "  /  /  "},
      {"MAX(1,\"a\")", 'E', "901"},
      {"MIN(CTOD(\"\"),1)", 'E', "901"},
  });
}

// Decimals are the larger of SET DECIMALS and the argument's own. EXP takes ten columns, the point
// and the decimals: 13 with two, 16 for the five of 1.12345. Negative zero is not below zero, so
// SQRT accepts it.
TEST_F(NumericFunctions, ExpLogAndSqrtWidthsAndDomainErrors) {
  expect_cases({
      {"EXP(0)", 'N', "         1.00"},
      {"EXP(1)", 'N', "         2.72"},
      {"EXP(1.12345)", 'N', "         3.07545"},
      {"EXP(1000)", 'N', "*************"},  // overflow: infinity, no error
      {"SQRT(16)", 'N', " 4.00"},
      {"SQRT(2.25)", 'N', "1.50"},
      {"SQRT(0)", 'N', "0.00"},
      {"SQRT(-0.0)", 'N', " 0.00"},
      {"LOG(1)", 'N', "0.00"},
      {"LOG(100)", 'N', "  4.61"},
      {"LOG(0)", 'E', "905"},
      {"LOG(-1)", 'E', "905"},
      {"SQRT(-1)", 'E', "906"},
      {"SQRT(\"a\")", 'E', "901"},
      {"EXP(.T.)", 'E', "901"},
  });
}

TEST_F(NumericFunctions, MathWidthsFollowSetDecimals) {
  set_decimals = 4;
  expect_cases({
      {"SQRT(2)", 'N', "1.4142"},
      {"EXP(0)", 'N', "         1.0000"},
      {"LOG(10)", 'N', " 2.3026"},
  });
}

// Without further arguments the width is 10 with no decimals, and halves round away from zero. A
// number too long for its width turns to exponent form if that fits: nine digits in 8 columns give
// .12E+09, while 6 columns leave only stars. Width 254 still works, 255 is refused.
TEST_F(NumericFunctions, StrGivesExactlyTheWidth) {
  expect_cases({
      {"STR(3.14159,6,2)", 'C', "  3.14"},
      {"STR(123456,3)", 'C', "***"},
      {"STR(5)", 'C', "         5"},
      {"STR(-5)", 'C', "        -5"},
      {"STR(3.7)", 'C', "         4"},
      {"STR(2.5)", 'C', "         3"},
      {"STR(-2.5)", 'C', "        -3"},
      {"STR(-0.004,6,2)", 'C', "  0.00"},
      {"STR(1,0)", 'C', ""},
      {"STR(123456789,8)", 'C', " .12E+09"},
      {"STR(123456789,6)", 'C', "******"},
      {"LEN(STR(1,254))", 'I', "       254"},
      {"STR(1,255)", 'E', "908"},
      {"STR(1,10,17)", 'E', "908"},
      {"STR(1,-1)", 'E', "908"},
      {"STR(\"a\")", 'E', "901"},
  });
}

// Reading stops at the first character that cannot continue the number, such as a second point,
// and text without a number gives 0. Blanks may stand before the number and also between sign and
// digits.
TEST_F(NumericFunctions, ValTakesTheLeadingNumber) {
  expect_cases({
      {"VAL(\"abc\")", 'N', "  0.00"},
      {"VAL(\"123\")", 'N', "123.00"},
      {"VAL(\"-12.5xyz\")", 'N', "     -12.50"},
      {"VAL(\"+7\")", 'N', " 7.00"},
      {"VAL(\"- 5\")", 'N', " -5.00"},
      {"VAL(\"  .5\")", 'N', "   0.50"},
      {"VAL(\"1.5.3\")", 'N', "    1.50"},
      {"VAL(\"123456789\")", 'N', "123456789.00"},
      {"VAL(\"1E5\")", 'N', "  1.00"},  // no exponent form
      {"VAL(\"*****\") > 10**300", 'L', ".T."},
      {"VAL(5)", 'E', "901"},
  });
  // With no decimals to show, 12.7 appears rounded, not cut to 12.
  set_decimals = 0;
  expect_cases({{"VAL(\"12.7\")", 'N', "  13"}});
}

TEST_F(NumericFunctions, NumFromTextKeepsTheWrittenForm) {
  struct Row {
    const char* text;
    char type;
    int width, decimals;
    double value;
  };
  // The sign is not counted in the width, so -42 has width 2, and the trailing zero of 12.50 still
  // counts as a decimal. 65536 already becomes a real.
  for (const Row& r : std::initializer_list<Row>{
           {"42", 'I', 2, 0, 42},
           {"-42", 'I', 2, 0, -42},
           {"65536", 'N', 5, 0, 65536},
           {"12.50", 'N', 5, 2, 12.5},
           {"x", 'I', 1, 0, 0},
       }) {
    ValueSlot s{};
    num_from_text(r.text, s);
    EXPECT_EQ(s.type, r.type) << r.text;
    EXPECT_EQ(s.width, r.width) << r.text;
    // The type decides which member holds the value; reading the other one would compare the wrong
    // data.
    EXPECT_EQ(s.type == 'I' ? s.integer : s.real, r.value) << r.text;
    if (s.type == 'N') {
      EXPECT_EQ(s.info, r.decimals) << r.text;
    }
  }
  // A leading star gives the largest double whatever digits follow, with width 4 although only
  // three characters were written.
  ValueSlot s{};
  num_from_text("*12", s);
  EXPECT_EQ(s.real, DBL_MAX);
  EXPECT_EQ(s.width, 4);
}

// Days of the week count from Sunday = 1. A blank date is no error: its numeric parts are 0 and
// its names empty.
TEST_F(NumericFunctions, DatePartsAndNames) {
  expect_cases({
      {"DAY(CTOD(\"03/05/89\"))", 'N', "  5"},
      {"MONTH(CTOD(\"03/05/89\"))", 'N', "  3"},
      {"YEAR(CTOD(\"03/05/89\"))", 'N', " 1989"},
      {"DOW(CTOD(\"03/05/89\"))", 'N', " 1"},
      {"CDOW(CTOD(\"03/05/89\"))", 'C', cp("Воскресенье"_cpv)},
      {"CMONTH(CTOD(\"03/05/89\"))", 'C', cp("Март"_cpv)},
      {"CMONTH(CTOD(\"01/01/89\"))", 'C', cp("Январь"_cpv)},
      {"CDOW(CTOD(\"12/31/99\"))", 'C', cp("Пятница"_cpv)},
      {"DOW(CTOD(\"10/15/1582\"))", 'N', " 6"},
      {"DAY(CTOD(\"\"))", 'N', "  0"},
      {"YEAR(CTOD(\"\"))", 'N', "    0"},
      {"DOW(CTOD(\"\"))", 'N', " 0"},
      {"CDOW(CTOD(\"\"))", 'C', ""},
      {"CMONTH(CTOD(\"\"))", 'C', ""},
      {"DAY(1)", 'E', "901"},
      {"CDOW(\"a\")", 'E', "901"},
  });
}

// An impossible date becomes blank instead of raising an error; 1900 was no leap year, 2000 was.
// Any second argument to DTOC, number or text, selects the year-month-day form. March 5 plus 30
// days uses 26 days to reach March 31 and 4 more to reach April 4.
TEST_F(NumericFunctions, CtodAndDtoc) {
  expect_cases({
      {"CTOD(\"03/05/89\")", 'D', "03/05/89"},
      {"CTOD(\"10/14/1582\")", 'D', "  /  /  "},
      {"CTOD(\"02/29/1900\")", 'D', "  /  /  "},
      {"CTOD(\"02/29/2000\")", 'D', "02/29/00"},
      {"CTOD(\"13/13/89\")", 'D', "  /  /  "},
      {"YEAR(CTOD(\"1/2/3\"))", 'N', " 1903"},  // two-digit years are 19xx
      {"DTOC(CTOD(\"03/05/89\"))", 'C', "03/05/89"},
      {"DTOC(CTOD(\"03/05/89\"),1)", 'C', "19890305"},
      {"DTOC(CTOD(\"03/05/89\"),\"x\")", 'C', "19890305"},
      {"DTOC(CTOD(\"\"),1)", 'C', "        "},
      {"DTOC(CTOD(\"\"))", 'C', "  /  /  "},
      {"DTOC(CTOD(\"03/05/89\")+30)", 'C', "04/04/89"},
      {"CTOD(1)", 'E', "901"},
      {"DTOC(\"03/05/89\")", 'E', "901"},
  });
  set_century = true;
  date_set_picture();
  expect_cases({
      {"DTOC(CTOD(\"03/05/89\"))", 'C', "03/05/1989"},
      {"DTOC(CTOD(\"\"))", 'C', "  /  /    "},
      {"DTOC(CTOD(\"12/31/9999\"))", 'C', "12/31/9999"},
  });
  // Day and month change places, and the dots in the input are accepted although slashes are
  // printed. The century setting is still on from above.
  set_date_format = DATE_BRITISH;
  date_set_picture();
  expect_cases({{"DTOC(CTOD(\"15.03.89\"))", 'C', "15/03/1989"}});
}

TEST_F(NumericFunctions, DateAndTimeFromTheClock) {
  // Stops the test if the clock cannot be fixed, since the cases below would then be compared with
  // the real time.
  ASSERT_TRUE(test_set_clock("2026-12-21 09:05:07"));
  // An argument of whatever type makes TIME longer, 11 characters instead of 8. Only the first
  // nine are compared, up to the point.
  expect_cases({
      {"DATE()", 'D', "12/21/26"},
      {"DOW(DATE())", 'N', " 2"},
      {"DATE() - CTOD(\"12/01/2026\")", 'I', "        20"},
      {"TIME()", 'C', "09:05:07"},
      {"LEN(TIME(0))", 'I', "        11"},
      {"LEFT(TIME(.T.),9)", 'C', "09:05:07."},
  });
}

// The branches need not agree in type; only the condition must be logical. The nested case checks
// that a choice works as an operand: 2 + MOD(7,4) = 2 + 3 = 5.
TEST_F(NumericFunctions, IifKeepsTheChosenValueWhateverItsType) {
  expect_cases({
      {"IIF(.T.,\"yes\",2)", 'C', "yes"},
      {"IIF(.F.,\"yes\",2)", 'I', "2"},
      {"IIF(1 > 2, 1, CTOD(\"03/05/89\"))", 'D', "03/05/89"},
      {"LEN(IIF(.T.,\"ab\",\"c\")) + MOD(7,IIF(.F.,2,4))", 'I', "          5"},
      {"IIF(1,2,3)", 'E', "901"},
  });
}

}  // namespace
