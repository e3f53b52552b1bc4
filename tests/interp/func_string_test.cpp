// String built-in functions: results, widths and errors as ? shows them.
#include "interp/func_string.h"

#include <gtest/gtest.h>

#include <string>

#include "func_eval.h"
#include "platform/cp866.h"

namespace {

// Each case is compiled and run from its source text, then checked by type letter and by the exact
// characters shown, padding included. SetUp clears the global trim_suppressed, so the test that
// sets it cannot change the results of a later test in this fixture.
class StringFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    name_reset();
    trim_suppressed = 0;
  }
};

// Spells out the copy because a string_view does not convert to std::string implicitly; needed for
// expected texts written as _cpv literals.
std::string cp(std::string_view s) { return std::string(s); }

// Widths are part of the result: ASC shows in 4 columns, LEN and AT in 10. CHR takes codes 0 to
// 255 and drops decimals, so 65.9 gives "A". CHR(0) has length 0 because a zero byte ends a text.
TEST_F(StringFunctions, CodesLengthsAndPositions) {
  expect_cases({
      {"ASC(\"A\")", 'I', "  65"},
      {"ASC(\"\")", 'I', "   0"},
      {"ASC(\"я\")"_cp, 'I', " 239"},  // unsigned CP866
      {"LEN(\"abc\")", 'I', "         3"},
      {"LEN(\"\")", 'I', "         0"},
      {"LEN(SPACE(254))", 'I', "       254"},
      {"AT(\"C\",\"ABCABC\")", 'I', "         3"},
      {"AT(\"\",\"ABC\")", 'I', "         0"},
      {"AT(\"ABCD\",\"ABC\")", 'I', "         0"},
      {"AT(\"bc\",\"ABC\")", 'I', "         0"},
      {"CHR(65)", 'C', "A"},
      {"CHR(65.9)", 'C', "A"},
      {"LEN(CHR(0))", 'I', "         0"},
      {"CHR(256)", 'E', "901"},
      {"CHR(-1)", 'E', "901"},
      {"LEN(CHR(-1.5))", 'I', "         0"},  // a negative N reads as 0
      {"ASC(5)", 'E', "901"},
      {"AT(\"a\",5)", 'E', "901"},
  });
}

// A length that runs past the end is clipped: start 2, length 99 in six characters gives the last
// five. A start behind the last character is error 303, so 7 fails for "ABCDEF" and 1 fails for
// "", while start 0 gives an empty text. LEFT and RIGHT never fail on the count.
TEST_F(StringFunctions, PartsOfTexts) {
  expect_cases({
      {"SUBSTR(\"ABCDEF\",2,3)", 'C', "BCD"},
      {"SUBSTR(\"ABCDEF\",2,99)", 'C', "BCDEF"},
      {"SUBSTR(\"ABCDEF\",6)", 'C', "F"},
      {"SUBSTR(\"ABCDEF\",0)", 'C', ""},
      {"SUBSTR(\"\",0)", 'C', ""},
      {"SUBSTR(\"ABC\",2,-1)", 'C', ""},
      {"SUBSTR(\"ABC\",-1.5)", 'C', ""},  // a negative N reads as 0
      {"SUBSTR(\"ABCDEF\",7)", 'E', "303"},
      {"SUBSTR(\"\",1)", 'E', "303"},
      {"SUBSTR(\"ABC\",-1)", 'E', "303"},
      {"SUBSTR(5,1)", 'E', "901"},
      {"LEFT(\"ABCDEF\",2)", 'C', "AB"},
      {"LEFT(\"ABC\",10)", 'C', "ABC"},
      {"LEFT(\"ABC\",-1)", 'C', ""},
      {"RIGHT(\"ABCDEF\",2)", 'C', "EF"},
      {"RIGHT(\"ABC\",0)", 'C', ""},
      {"RIGHT(\"ABC\",99)", 'C', "ABC"},
      {"RIGHT(\"ABC\",-1)", 'C', ""},
      {"LEFT(1,1)", 'E', "901"},
  });
}

// The class tests look at the first character alone: "a1" is alphabetic, "1a" is not. In UPPER's
// third case "`" and "{" are the codes just before "a" and just after "z", which catches a range
// check that is off by one.
TEST_F(StringFunctions, CaseAndLetterClassesAreLatinOnly) {
  expect_cases({
      {"UPPER(\"abcабв\")"_cp, 'C', cp("ABCабв"_cpv)},
      {"LOWER(\"ABCАБВ\")"_cp, 'C', cp("abcАБВ"_cpv)},
      {"UPPER(\"a1z{`\")", 'C', "A1Z{`"},
      {"ISALPHA(\"a1\")", 'L', ".T."},
      {"ISALPHA(\"1a\")", 'L', ".F."},
      {"ISALPHA(\"\")", 'L', ".F."},
      {"ISALPHA(\"Ж\")"_cp, 'L', ".F."},
      {"ISUPPER(\"Abc\")", 'L', ".T."},
      {"ISLOWER(\"Abc\")", 'L', ".F."},
      {"ISLOWER(\"abc\")", 'L', ".T."},
      {"ISLOWER(\"\")", 'L', ".F."},
      {"UPPER(1)", 'E', "901"},
      {"ISUPPER(1)", 'E', "901"},
  });
}

TEST_F(StringFunctions, TrimmingDropsBlanksOnly) {
  expect_cases({
      {"LTRIM(\"  a b  \")", 'C', "a b  "},
      {"TRIM(\"  a b  \")", 'C', "  a b"},
      {"RTRIM(\"  a b  \")", 'C', "  a b"},
      {"TRIM(\"   \")", 'C', ""},
      {"LTRIM(\"   \")", 'C', ""},
      {"LEN(TRIM(\"a\"+CHR(9)))", 'I', "         2"},  // a tab is no blank
      {"TRIM(1)", 'E', "901"},
  });
}

TEST_F(StringFunctions, TrimSuppressedKeepsTheLength) {
  // Has to follow SetUp, which clears the flag.
  trim_suppressed = 1;
  expect_cases({
      {"LEN(TRIM(\"ab  \"))", 'I', "         4"},
      {"LEN(LTRIM(\"  ab\"))", 'I', "         4"},
  });
}

// The limit is on the product: 2 * 127 = 254 passes, 2 * 128 = 256 is error 903. STUFF cuts an
// overlong result instead of raising. It treats position 0 as 1 and appends when the position lies
// behind the end.
TEST_F(StringFunctions, BuiltTextsStayWithin254) {
  expect_cases({
      {"REPLICATE(\"ab\",3)", 'C', "ababab"},
      {"REPLICATE(\"\",1000)", 'C', ""},
      {"REPLICATE(\"\",\"x\")", 'C', ""},  // the count is not read
      {"REPLICATE(\"x\",0)", 'C', ""},
      {"LEN(REPLICATE(\"ab\",127))", 'I', "       254"},
      {"REPLICATE(\"ab\",128)", 'E', "903"},
      {"REPLICATE(\"abcdefghij\",26)", 'E', "903"},
      {"REPLICATE(\"a\",-1)", 'E', "903"},
      {"LEN(REPLICATE(\"abcdefghij\",25))", 'I', "       250"},
      {"SPACE(0)", 'C', ""},
      {"SPACE(3)", 'C', "   "},
      {"LEN(SPACE(254))", 'I', "       254"},
      {"SPACE(255)", 'E', "903"},
      {"SPACE(-1)", 'E', "903"},
      {"SPACE(\"a\")", 'E', "901"},
      {"STUFF(\"ABCDEF\",2,3,\"xy\")", 'C', "AxyEF"},
      {"STUFF(\"ABCDEF\",10,3,\"xy\")", 'C', "ABCDEFxy"},
      {"STUFF(\"ABCDEF\",0,1,\"x\")", 'C', "xBCDEF"},
      {"STUFF(\"ABCDEF\",2,0,\"xy\")", 'C', "AxyBCDEF"},
      {"STUFF(\"ABCDEF\",2,99,\"\")", 'C', "A"},
      {"STUFF(\"\",1,1,\"ab\")", 'C', "ab"},
      {"LEN(STUFF(SPACE(254),1,0,SPACE(254)))", 'I', "       254"},
      {"STUFF(1,1,1,\"a\")", 'E', "901"},
      {"STUFF(\"a\",1,1,1)", 'E', "901"},
  });
}

TEST_F(StringFunctions, StuffCutsAtTheTextLimitKeepingTheFront) {
  // The insertion would give 100 + 200 = 300 characters; the cut at 254 keeps every "b" and 254 -
  // 100 = 154 of the "a"s.
  Outcome o = evaluate("STUFF(REPLICATE(\"a\",200),1,0,REPLICATE(\"b\",100))");
  ASSERT_EQ(o.type, 'C');
  EXPECT_EQ(o.shown, std::string(100, 'b') + std::string(154, 'a'));
  // The kept characters fill indexes 0 to 253, so the ending zero must stand at 254.
  EXPECT_EQ(o.value.text[254], 0);
}

// Neighbours with the same code count once, also against the first letter: in "Pfister" the f
// shares P's code and is dropped, leaving s, t, r = 236. In "Ashcraft" s and c both give 2 because
// the h parts them. Short codes are filled with zeros, leading blanks are skipped, and a first
// character outside the Latin letters is kept as it is. A wrong type is error 240 here, not 901.
TEST_F(StringFunctions, Soundex) {
  expect_cases({
      {"SOUNDEX(\"Robert\")", 'C', "R163"},
      {"SOUNDEX(\"Rupert\")", 'C', "R163"},
      {"SOUNDEX(\"Tymczak\")", 'C', "T522"},
      {"SOUNDEX(\"Ashcraft\")", 'C', "A226"},  // H separates like a vowel
      {"SOUNDEX(\"Pfister\")", 'C', "P236"},
      {"SOUNDEX(\"Lloyd\")", 'C', "L300"},
      {"SOUNDEX(\"Gutierrez\")", 'C', "G362"},
      {"SOUNDEX(\"Jackson\")", 'C', "J250"},
      {"SOUNDEX(\"Burroughs\")", 'C', "B622"},
      {"SOUNDEX(\"\")", 'C', "0000"},
      {"SOUNDEX(\"   \")", 'C', "0000"},
      {"SOUNDEX(\"  abc\")", 'C', "A120"},
      {"SOUNDEX(\"Иван\")"_cp, 'C', cp("И000"_cpv)},
      {"SOUNDEX(\"123\")", 'C', "1000"},
      {"SOUNDEX(5)", 'E', "240"},
  });
}

TEST_F(StringFunctions, TransformNeedsATextPicture) { expect_cases({{"TRANSFORM(\"x\",5)", 'E', "901"}}); }

// The number keeps its own width as well: 5 shows as one character, without the padding LEN's
// result gets.
TEST_F(StringFunctions, DifferenceReturnsItsArgument) {
  expect_cases({
      {"DIFFERENCE(\"abc\")", 'C', "abc"},
      {"DIFFERENCE(5)", 'I', "5"},
  });
}

// In collect-errors mode a wrong type is recorded and the function leaves a
// harmless value instead of reading a text that is not there.
TEST_F(StringFunctions, CollectModeRecordsTheFirstError) {
  // The last expression goes on after the error and adds 1 to the substitute value; the outcome
  // must still be the recorded 901, not a number.
  for (const char* expr : {"SUBSTR(5,1)", "STUFF(1,1,1,2)", "UPPER(.T.)", "LEN(1)+1"}) {
    Outcome o = evaluate(expr, EVAL_KEEP_INTEGERS | EVAL_COLLECT_ERRORS);
    EXPECT_EQ(o.type, 'E') << expr;
    EXPECT_EQ(o.shown, "901") << expr;
  }
}

}  // namespace
