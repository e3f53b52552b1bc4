// The expression compiler's bytes and the command compiler's lines.
#include "interp/compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/code.h"
#include "services/dictionary.h"
#include "interp/error.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Compiles short texts and compares the bytes that come out, or the error number, with
// expectations written by hand. The helpers hide the compilers' shared convention: a result above
// zero is a code length, a negative one a negated error number. Expected codes are put together
// from small byte pieces, with dictionary ids looked up first so that they can stand inside the
// expectation. The dictionary and the text block flag are global state, so SetUp resets both
// before each test; a flag left open would turn the next test's command lines into literal text.
class Compiler : public ::testing::Test {
 protected:
  void SetUp() override {
    name_reset();
    text_block_open = false;
  }
  // Compiled code refers to a name by its dictionary id. The tests ask for the upper-case name and
  // write the text in lower case, so a match also shows that both reach the same entry.
  int id(const char* name) { return name_lookup(name, 1); }
  // Folds three outcomes into one comparable value: the code itself, two bytes for an error, or
  // the single byte 0xEE when the expression ended before the text did.
  Bytes expr(const char* text) {
    LexState lex;
    lex_init(lex, text);
    uint8_t out[256];
    int n = compile_expr(lex, out, 255);
    // High byte first: error 200 comes back as {0, 200}. Compiled expressions start with 0xFC, so
    // the two cannot be confused.
    if (n < 0) return Bytes{uint8_t(-n >> 8), uint8_t(-n)};
    if (lex_peek(lex) != LEX_END) return Bytes{0xEE};
    return Bytes(out, out + n);
  }
  // A refused line gives an empty vector, which equals none of the expected codes; a caller that
  // wants the error number passes `result` and gets the raw return value.
  Bytes line(const char* text, int* result = nullptr) {
    uint8_t out[256];
    int n = compile_line(text, out, 255);
    if (result) *result = n;
    if (n < 0) return Bytes{};
    return Bytes(out, out + n);
  }
  // Turns the negated number positive, -209 into 209, and gives 0 for a line that compiled.
  int line_error(const char* text) {
    int n = 0;
    line(text, &n);
    return n < 0 ? -n : 0;
  }
};

// A number with decimals or above 65535: marker, display width, decimals, then the eight bytes of
// the double as the host stores them. "1.50" has width 4 and 2 decimals, so the typed form
// survives beside the value 1.5.
Bytes real(uint8_t width, uint8_t decimals, double v) {
  Bytes b(11);
  b[0] = 0xFA, b[1] = width, b[2] = decimals;
  std::memcpy(&b[3], &v, 8);
  return b;
}

// Puts the start and end marks of a complete expression around its code. The argument is a copy,
// so a piece can be used again unwrapped.
Bytes wrap(Bytes inner) {
  inner.insert(inner.begin(), 0xFC);
  inner.push_back(0xFD);
  return inner;
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(Compiler, Literals) {
  struct Case {
    const char* text;
    Bytes code;
  } cases[] = {
      {"1", {0xF8, 1, 1}},
      {"255", {0xF8, 3, 255}},
      {"007", {0xF8, 3, 7}},
      {"256", {0xF9, 3, 0x00, 0x01}},
      {"65535", {0xF9, 5, 0xFF, 0xFF}},
      {"65536", real(5, 0, 65536)},
      {"1.50", real(4, 2, 1.5)},
      {".5", real(2, 1, 0.5)},
      {"\"ab\"", {0xFB, 2, 'a', 'b'}},
      {"'a\"b'", {0xFB, 3, 'a', '"', 'b'}},
      {"[x]", {0xFB, 1, 'x'}},
      {"\"\"", {0xFB, 0}},
      {".T.", {199}},
      {".n.", {200}},
  };
  // The first byte after the marker of a whole number is the count of digits typed, not of digits
  // needed: "007" gives width 3 and value 7. Values to 255 take one byte, to 65535 two bytes with
  // the low one first, and 65536 moves on to the double form.
  for (const Case& c : cases) EXPECT_EQ(expr(c.text), wrap(c.code)) << c.text;
}

TEST_F(Compiler, OperatorsAndPrecedence) {
  Bytes one{0xF8, 1, 1}, two{0xF8, 1, 2}, three{0xF8, 1, 3}, four{0xF8, 1, 4};
  struct Case {
    const char* text;
    Bytes code;
  } cases[] = {
      {"-1", cat({one, {119}})},
      {"--1", cat({one, {119, 119}})},
      {"+1", one},
      {"1+2*3", cat({one, two, three, {4, 6}})},
      {"(1+2)*3", cat({one, two, {6}, three, {4}})},
      {"1-2-3", cat({one, two, {8}, three, {8}})},
      {"2**3^2", cat({two, three, {5}, two, {5}})},
      {"-2**2", cat({two, {119}, two, {5}})},
      {"1/2", cat({one, two, {12}})},
      {"1<2", cat({one, two, {13}})},
      {"1<=2", cat({one, two, {14}})},
      {"1#2", cat({one, two, {15}})},
      {"1<>2", cat({one, two, {15}})},
      {"1=2", cat({one, two, {16}})},
      {"1>2", cat({one, two, {17}})},
      {"1>=2", cat({one, two, {18}})},
      {"1==2", cat({one, two, {73}})},
      {"\"a\"$\"b\"", {0xFB, 1, 'a', 0xFB, 1, 'b', 1}},
      {"1+2=3", cat({one, two, {6}, three, {16}})},
      // Short-circuit jumps pass the right operand and the operator.
      {".T. .AND. .F.", {199, 0xF0, 2, 200, 9}},
      {".T. .OR. .F.", {199, 0xF1, 2, 200, 11}},
      {".T. .OR. .F. .AND. .T.", {199, 0xF1, 6, 200, 0xF0, 2, 199, 9, 11}},
      {".NOT. 1<2", cat({one, two, {13, 10}})},
      {"!.T.", {199, 10}},
      {"1<2 .AND. .NOT. 3=4", cat({one, two, {13, 0xF0, 9}, three, four, {16, 10, 9}})},
  };
  // Operands come before their operator, so 1+2*3 is 1 2 3 times plus. Powers group from the left,
  // 2**3^2 being (2**3)^2, and the minus sign binds tighter than the power in -2**2. A jump's
  // distance counts the bytes behind it: the 6 after .OR. covers 200, 0xF0, 2, 199, 9 and 11.
  for (const Case& c : cases) EXPECT_EQ(expr(c.text), wrap(c.code)) << c.text;
}

TEST_F(Compiler, FunctionsNamesAndArrays) {
  int x = id("X"), cust = id("CUST"), name = id("NAME"), a = id("A"), f = id("F");
  // Ids are stored low byte first: 300 would be 44, 1.
  auto lo = [](int v) { return uint8_t(v & 0xFF); };
  auto hi = [](int v) { return uint8_t(v >> 8); };
  struct Case {
    const char* text;
    Bytes code;
  } cases[] = {
      {"x", {0xF7, lo(x), hi(x)}},
      {"M->x", {0xF5, 13, 0xF7, lo(x), hi(x)}},
      {"b->x", {0xF5, 2, 0xF7, lo(x), hi(x)}},
      {"cust->name", {0xF4, lo(cust), hi(cust), 0xF7, lo(name), hi(name)}},
      {"a[2,3]", {120, 0xF8, 1, 2, 0xF8, 1, 3, 0xF6, lo(a), hi(a)}},
      {"a(2)", {120, 0xF8, 1, 2, 0xF6, lo(a), hi(a)}},
      {"f()", {120, 0xF6, lo(f), hi(f)}},
      {"SUBSTR(\"abc\",2)", {120, 0xFB, 3, 'a', 'b', 'c', 0xF8, 1, 2, 105}},
      {"subs(\"abc\",2,1)", {120, 0xFB, 3, 'a', 'b', 'c', 0xF8, 1, 2, 0xF8, 1, 1, 105}},
      {"DATE()", {120, 42}},
      {"IIF(.T.,1,2)", {120, 199, 0xF2, 5, 0xF8, 1, 1, 0xF3, 3, 0xF8, 1, 2, 153}},
      {"LEN(x)+1", {120, 0xF7, lo(x), hi(x), 71, 0xF8, 1, 1, 6}},
  };
  // In IIF the first distance, 5, passes the true value (3 bytes) and the jump behind it (2
  // bytes); the second, 3, passes the false value and lands on 153. A one-letter alias becomes an
  // area number (b is 2, M is 13), a longer one an id. An unknown name with parentheses compiles
  // exactly like an array element.
  for (const Case& c : cases) EXPECT_EQ(expr(c.text), wrap(c.code)) << c.text;
  // Names keep 10 significant characters.
  EXPECT_EQ(expr("ABCDEFGHIJKL"), expr("abcdefghij"));
  // Compiled names are kept alive in the dictionary.
  EXPECT_NE(name_table[x].flags & 0x80, 0);
}

TEST_F(Compiler, ExpressionErrors) {
  const Bytes syntax{0, 200};
  for (const char* text :
       {"1 +", "(1", "\"abc", "&x", "LEN()", "LEN(1,2)", "SUBSTR(\"a\")", "1 2 )", "IIF(.T.,1)", "*3"}) {
    Bytes got = expr(text);
    // Either outcome counts as a refusal: the compiler may report the error itself, or stop after
    // a valid beginning and leave the rest, as "1 2 )" allows after the 1.
    EXPECT_TRUE(got == syntax || got == Bytes{0xEE}) << text;
  }
  // The value stack holds 24 values: deeper expressions are refused.
  auto nested = [](int levels) {
    std::string e;
    for (int i = 0; i < levels; ++i) e += "1+(";
    e += "1";
    for (int i = 0; i < levels; ++i) e += ")";
    return e;
  };
  // Each level leaves its left 1 waiting on the stack while the parenthesis is worked out. With 22
  // levels that makes 23 values with the innermost 1, which fits; 30 levels need 31.
  EXPECT_NE(expr(nested(22).c_str()), (Bytes{0, 212}));
  EXPECT_EQ(expr(nested(30).c_str()), (Bytes{0, 212}));
  LexState lex;
  lex_init(lex, "");
  uint8_t out[16];
  EXPECT_EQ(compile_expr(lex, out, 16), 0);  // no expression at all
  lex_init(lex, "1+2+3+4");
  // Four numbers of 3 bytes, three operators and the two marks need 17 bytes, more than the 8
  // allowed.
  EXPECT_EQ(compile_expr(lex, out, 8), -252);  // does not fit
}

TEST_F(Compiler, Lexer) {
  LexState lex;
  lex_init(lex, "disp  \"a b\" 12.5 .AND. -> <= x && comment");
  EXPECT_EQ(lex_next(lex), LEX_WORD);
  EXPECT_STREQ(lex.text, "DISP");
  EXPECT_EQ(lex_next(lex), LEX_STRING);
  EXPECT_STREQ(lex.text, "a b");
  // Peeking must not consume: the next call returns the same number.
  EXPECT_EQ(lex_peek(lex), LEX_NUMBER);
  EXPECT_EQ(lex_next(lex), LEX_NUMBER);
  EXPECT_STREQ(lex.text, "12.5");
  EXPECT_EQ(lex_next(lex), LEX_OPERATOR);
  // Operator codes are the bytes that end up in compiled expressions; 9 is .AND. here as in the
  // precedence test.
  EXPECT_EQ(lex.code, 9);
  // Steps back one token, so .AND. is delivered a second time with its code intact.
  lex_unget(lex);
  EXPECT_EQ(lex_next(lex), LEX_OPERATOR);
  EXPECT_EQ(lex.code, 9);
  EXPECT_EQ(lex_next(lex), LEX_OPERATOR);
  EXPECT_EQ(lex.code, 244);
  EXPECT_EQ(lex_next(lex), LEX_OPERATOR);
  EXPECT_EQ(lex.code, 14);
  EXPECT_EQ(lex_next(lex), LEX_WORD);
  EXPECT_EQ(lex_next(lex), LEX_END);  // "&&" starts a comment
  lex_init(lex, "c:\\data\\cust.dbf rest");
  EXPECT_EQ(lex_name(lex), LEX_NAME);
  // A file name is read up to the blank as one token, with colon, backslashes and period, and
  // keeps its letter case, unlike a word.
  EXPECT_STREQ(lex.text, "c:\\data\\cust.dbf");
  EXPECT_EQ(lex_char_digit('7'), 7);
  // Zero is a valid digit, so "no digit" has to be -1; for name characters 0 can serve as "none".
  EXPECT_EQ(lex_char_digit('x'), -1);
  EXPECT_EQ(lex_char_name('a'), 'A');
  EXPECT_EQ(lex_char_name('-'), 0);
}

TEST_F(Compiler, CommandLines) {
  int a = id("A"), b = id("B"), c = id("C"), x = id("X");
  // A bare name, without expression marks: the form of a variable to be stored into or passed by
  // reference. Where its value is wanted, the expectation wraps it.
  auto n = [](int v) { return Bytes{0xF7, uint8_t(v), uint8_t(v >> 8)}; };
  Bytes one = wrap({0xF8, 1, 1}), two = wrap({0xF8, 1, 2}), five = wrap({0xF8, 1, 5});
  struct Case {
    const char* text;
    Bytes code;
  } cases[] = {
      {"? 1, 2", cat({{0x02}, one, {7}, two, {0xFE}})},
      {"?", {0x02, 0xFE}},
      {"?? 1", cat({{0x03}, one, {0xFE}})},
      {"STORE 1 TO a, b", cat({{0x4A}, one, {108}, n(a), {7}, n(b), {0xFE}})},
      {"x = 5", cat({{0x54}, n(x), {16}, five, {0xFE}})},
      {"DISP", {0x17, 0xFE}},
      {"quit", {0x38, 0xFE}},
      {"NOTE anything", {0x30, 0xFE}},
      {"* anything", {0x30, 0xFE}},
      {"   ", {0x30, 0xFE}},
      // Clauses in any order come out in the command table's order.
      {"SUM a TO b FOR c", cat({{0x4B, 61}, wrap(n(c)), {108}, n(b), wrap(n(a)), {0xFE}})},
      {"LOCATE WHILE x FOR a NEXT 5", cat({{0x2D, 79}, five, {61}, wrap(n(a)), {115}, wrap(n(x)), {0xFE}})},
      {"ON ERROR DO h", {0x31, 148, 0xFB, 4, 'D', 'O', ' ', 'h', 0xFE}},
      {"ON ESCAPE", {0x31, 54, 0xFE}},
      {"ON KEY = 5 DO x", cat({{0x31, 193, 16}, five, {0xFB, 4, 'D', 'O', ' ', 'x', 0xFE}})},
      {"DO WHILE x", cat({{0x18, 115}, wrap(n(x)), {0xFE}})},
      {"DO CASE", {0x18, 32, 0xFE}},
      {"DO prog WITH 1", cat({{0x18, 0xFB, 4, 'p', 'r', 'o', 'g', 116}, one, {0xFE}})},
      {"IF x", cat({{0x25}, wrap(n(x)), {0xFE}})},
      {"GO TOP", {0x23, 109, 0xFE}},
      {"SELECT 2", {0x46, 0xF8, 1, 2, 0xFE}},
      {"SELECT 0", {0x46, 0xF8, 1, 0, 0xFE}},
      {"SELECT b", {0x46, 0xF8, 1, 2, 0xFE}},  // a letter is an area number of width 1
      {"RETURN TO MASTER", {0x42, 108, 125, 0xFE}},
      {"USE cust ALIAS c INDEX i1, i2 EXCLUSIVE",
       {0x51, 0xFB, 4,   'c', 'u', 's',  't', 124, 0xFB, 1,   'c', 68,
        0xFB, 2,    'i', '1', 7,   0xFB, 2,   'i', '2',  206, 0xFE}},
      {"RENAME a.dbf TO b.dbf",
       {0x3D, 0xFB, 5, 'a', '.', 'd', 'b', 'f', 108, 0xFB, 5, 'b', '.', 'd', 'b', 'f', 0xFE}},
      {"CLOSE ALL", {0x0F, 21, 0xFE}},
      // clang-format off
      {"@ 1, 2 SAY \"x\" PICTURE \"9\" FUNCTION \"B\"",
       cat({{0x04}, one, {7}, two, {95}, wrap({0xFB, 1, 'x'}), {64}, wrap({0xFB, 1, 'B'}), {84},
            wrap({0xFB, 1, '9'}), {0xFE}})},
      // clang-format on
      {"? \"&x\"", {0x02, 0xFC, 0xFB, 2, '&', 'x', 0xFD, 0xFE}},
      // Text left after a clause with an opening word goes to the clause
      // without one.
      {"REPLACE NEXT 5 a WITH 1 FOR x", cat({{0x3E, 79}, five, {61}, wrap(n(x)), n(a), {116}, one, {0xFE}})},
      {"ENDDO while .t.", {0x1D, 0xFE}},
      {"FIND Smith ", {0x22, 0xFB, 5, 'S', 'm', 'i', 't', 'h', 0xFE}},
      {"FIND ' Sm' ", {0x22, 0xFB, 3, ' ', 'S', 'm', 0xFE}},
      {"RUN echo 'x'", {0x43, 0xFB, 8, 'e', 'c', 'h', 'o', ' ', '\'', 'x', '\'', 0xFE}},
      {"ENDIF x > 1", {0x1E, 0xFE}},
      {"CALL mod WITH 1", cat({{0x0A, 0xFB, 3, 'm', 'o', 'd', 116}, one, {0xFE}})},
      {"CALL mod WITH x", cat({{0x0A, 0xFB, 3, 'm', 'o', 'd', 116}, n(x), {0xFE}})},
      // DO passes a plain variable by reference, anything else by value.
      // clang-format off
      {"DO p WITH x, (x), x+1, 2",
       cat({{0x18, 0xFB, 1, 'p', 116}, n(x), {7}, wrap(n(x)), {7}, wrap(cat({n(x), {0xF8, 1, 1, 6}})),
            {7}, two, {0xFE}})},
      // clang-format on
  };
  // A line is its command byte, its clauses and a closing 0xFE. The LOCATE case shows the fixed
  // order: typed as WHILE, FOR, NEXT, it comes out as NEXT (79), FOR (61), WHILE (115).
  for (const Case& cs : cases) EXPECT_EQ(line(cs.text), cs.code) << cs.text;
}

TEST_F(Compiler, CommandErrors) {
  struct Case {
    const char* text;
    int error;
  } cases[] = {
      {"DIS", 200},   {"NOSUCHCOMMAND", 200}, {"STORE 1", 200},   {"RENAME a", 200},   {"DO", 200},
      {"@", 200},     {"CLOSE", 200},         {"GO", 200},        {"INDEX ON x", 200}, {"SELECT", 200},
      {"IF", 200},    {"EXPORT", 200},        {"? &x", 200},      {"ON ERROR", 0},     {"DISPLAYX", 200},
      {"? 1 2", 200}, {"ZAP now", 200},       {"SELECT 11", 200},
  };
  // Abbreviation has a lower limit: DISP compiles in the test above, DIS does not. The one 0 in
  // the table marks ON ERROR without a command, which is accepted.
  for (const Case& c : cases) EXPECT_EQ(line_error(c.text), c.error) << c.text;

  std::string long_line = "? \"" + std::string(260, 'x') + "\"";
  // The line has 264 characters, so its code would not fit either; the limit on the text is the
  // one reported.
  EXPECT_EQ(line_error(long_line.c_str()), 209);
  std::string many = "?";
  for (int i = 0; i < 60; ++i) many += " 1,";
  many += " 1";
  // The text has only 183 characters, but 61 wrapped numbers of 5 bytes, 60 commas and the two
  // framing bytes make 367.
  EXPECT_EQ(line_error(many.c_str()), 252);  // fits as text, not as code
  uint8_t small[8];
  EXPECT_EQ(compile_line("? 1, 2", small, 8), -252);
}

// The steps depend on each other through text_block_open: TEXT opens the block, lines inside
// become plain strings without the closing 0xFE, and ENDTEXT closes it.
TEST_F(Compiler, TextBlocks) {
  EXPECT_EQ(line("TEXT"), (Bytes{0x4D, 0xFE}));
  EXPECT_TRUE(text_block_open);
  // Inside a block an & is ordinary text; the same sign in a command, once the block is closed,
  // must wait for run time. Signs that belong to a && comment do not count.
  EXPECT_EQ(compile_line_needs_runtime("a &b"), 0);
  EXPECT_EQ(line("a &b"), (Bytes{0xFB, 4, 'a', ' ', '&', 'b'}));
  EXPECT_EQ(line("ENDTEXT"), (Bytes{0x1F, 0xFE}));
  EXPECT_FALSE(text_block_open);
  EXPECT_EQ(compile_line_needs_runtime("? &b"), 1);
  EXPECT_EQ(compile_line_needs_runtime("? b && note"), 0);
}

}  // namespace
