/*
 * Checks the interpreter's expression operators: value, type, width, decimals and error number. An
 * operator is reached by two routes. run_code evaluates a short expression built with ExprCode, so
 * constants and chained operators take part, while apply pushes two ready values on a fresh stack
 * and calls one handler directly, which admits operands such as NaN, dates or a width of 32000.
 * Both hand back a value and an error, where -1 means none was raised. SET EXACT and SET DECIMALS
 * are globals shared by the tests, so a test that changes them does it through SetState.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "expr_assembler.h"
#include "interp/handlers.h"
#include "interp/operators.h"
#include "base/set_words.h"

namespace {

// Holds the two settings for one scope. The destructor writes false and 2 rather than the values
// it found, so an inner SetState would also end the settings of an outer one. It must be a named
// local, because a temporary would be gone before the tested code runs.
struct SetState {
  SetState(bool exact, uint16_t decimals) {
    set_exact = exact;
    set_decimals = decimals;
  }
  ~SetState() {
    set_exact = false;
    set_decimals = 2;
  }
};

ValueSlot num(double v, int w, int d) {
  ValueSlot s{};
  val_set_number(s, v, w, d);
  return s;
}
ValueSlot integer(int32_t v, int w) {
  ValueSlot s{};
  val_set_integer(s, v, w);
  return s;
}
ValueSlot text(const std::string& t) {
  ValueSlot s{};
  val_set_text(s, t.data(), static_cast<int>(t.size()));
  return s;
}
// A date is its day number in real, and day 0 is the blank date.
ValueSlot date(double day) {
  ValueSlot s{};
  s.type = VT_DATE;
  s.real = day;
  return s;
}
ValueSlot logical(bool b) {
  ValueSlot s{};
  val_set_logical(s, b);
  return s;
}

// Applies a binary operator to two values on a fresh stack; the opcode byte
// is what op_compare reads at code_ptr. error is -1 when none was raised.
struct Applied {
  ValueSlot value{};
  int error = -1;
};
// The operands go on left first, so r is on top when op runs. The result is copied out before
// eval_reset clears the evaluator, and the reset also follows a caught error, so the next call
// does not start from what the failed one left behind.
Applied apply(void (*op)(), const ValueSlot& l, const ValueSlot& r, int opcode = 0) {
  Applied out;
  ValueFrame frame;
  ValueSlot result{};
  uint8_t code = static_cast<uint8_t>(opcode);
  // The code consists of this one local byte, so code_ptr must not be used after apply returns.
  code_set(&code, &code, &code + 1);
  val_frame_open(frame, result);
  val_push() = l;
  val_push() = r;
  try {
    op();
    out.value = val_top();
  } catch (const ErrorRaised& e) {
    out.error = e.number;
  }
  eval_reset();
  return out;
}

// type decides where the result is read from: 'I' means integer, anything else means real.
struct NumberCase {
  const char* name;
  ExprCode code;
  uint8_t type;
  double value;
  int width, decimals;
};

TEST(Operators, ArithmeticResultsWidthsAndDecimals) {
  // A sum is one wider than its wider operand: widths 3 and 4 in 1.5 + 1.25 give 5. A whole
  // product takes both widths plus one, so 65535 * 65535 gives 5 + 5 + 1 = 11. The quotients
  // expect SET DECIMALS to be 2, the value SetState leaves behind: 10 / 4 needs two digits, the
  // point and two decimals, which is 5.
  const NumberCase cases[] = {
      {"5 + 3", ExprCode().i(5).i(3).op(OP_ADD), 'I', 8, 2, 0},
      {"1.5 + 1.25", ExprCode().n(1.5, 3, 1).n(1.25, 4, 2).op(OP_ADD), 'N', 2.75, 5, 2},
      {"10 / 4", ExprCode().i(10).i(4).op(OP_DIVIDE), 'N', 2.5, 5, 2},
      {"1 / 3", ExprCode().i(1).i(3).op(OP_DIVIDE), 'N', 1.0 / 3, 4, 2},
      {"7.5 / 2.5", ExprCode().n(7.5, 3, 1).n(2.5, 3, 1).op(OP_DIVIDE), 'N', 3, 5, 2},
      {"7 * 6", ExprCode().i(7).i(6).op(OP_MULTIPLY), 'I', 42, 3, 0},
      {"65535 * 65535", ExprCode().i(65535).i(65535).op(OP_MULTIPLY), 'N', 4294836225.0, 11, 0},
      {"1.5 * 2.25", ExprCode().n(1.5, 3, 1).n(2.25, 4, 2).op(OP_MULTIPLY), 'N', 3.375, 7, 3},
      {"-1 * (-32768 * 32768 * 2)",
       // clang-format off
       ExprCode().i(1).op(OP_NEGATE).i(32768).op(OP_NEGATE).i(32768).op(OP_MULTIPLY).i(2)
           .op(OP_MULTIPLY).op(OP_MULTIPLY),
       // clang-format on
       'N', 2147483648.0, 17, 0},
      {"-(-32768 * 32768 * 2)",
       ExprCode().i(32768).op(OP_NEGATE).i(32768).op(OP_MULTIPLY).i(2).op(OP_MULTIPLY).op(OP_NEGATE), 'N',
       2147483648.0, 15, 0},
      {"2 ** 10", ExprCode().i(2).i(10).op(OP_POWER), 'N', 1024, 13, 2},
      {"0.1 + 0.2 - 0.3", ExprCode().n(0.1, 3, 1).n(0.2, 3, 1).op(OP_ADD).n(0.3, 3, 1).op(OP_SUBTRACT), 'N',
       0, 5, 1},
      {"1000000000000001 - 1000000000000000",
       ExprCode().n(1000000000000001.0, 16, 0).n(1e15, 16, 0).op(OP_SUBTRACT), 'N', 0, 17, 0},
      {"-5", ExprCode().i(5).op(OP_NEGATE), 'I', -5, 2, 0},
      {"-0.0 stays 0", ExprCode().n(0, 3, 1).op(OP_NEGATE), 'N', 0, 4, 1},
  };
  for (const auto& c : cases) {
    ExprCode code = c.code;
    auto r = run_code(code);
    ASSERT_EQ(r.error, -1) << c.name;
    EXPECT_EQ(r.value.type, c.type) << c.name;
    double v = r.value.type == 'I' ? r.value.integer : r.value.real;
    // The comparison is exact on purpose. Plain doubles leave about 5.55e-17 for 0.1 + 0.2 - 0.3
    // and 1 for 1000000000000001 - 1000000000000000, yet both rows expect 0, so a difference that
    // is tiny beside its operands has to become zero.
    EXPECT_EQ(v, c.value) << c.name;
    // -0.0 == 0.0 is true, so only the sign bit can reveal a negative zero.
    if (v == 0) {
      EXPECT_FALSE(std::signbit(v)) << c.name;
    }
    EXPECT_EQ(r.value.width, c.width) << c.name;
    EXPECT_EQ(r.value.info, c.decimals) << c.name;
  }
}

TEST(Operators, DivisionFollowsSetDecimals) {
  SetState set(false, 5);
  ExprCode code = ExprCode().i(100).i(7).op(OP_DIVIDE);
  auto r = run_code(code);
  // 100 is three digits wide, and 3 + 1 for the point + 5 decimals makes 9.
  EXPECT_EQ(r.value.width, 9);
  EXPECT_EQ(r.value.info, 5);
}

TEST(Operators, IntegerOverflowFallsBackToDoubles) {
  // The true sum is one above what int32_t holds, so the result must change type instead of
  // wrapping to a negative number.
  auto sum = apply(op_add, integer(INT32_MAX, 10), integer(1, 1));
  EXPECT_EQ(sum.value.type, 'N');
  EXPECT_EQ(sum.value.real, 2147483648.0);
  auto diff = apply(op_subtract, integer(INT32_MIN, 11), integer(1, 1));
  EXPECT_EQ(diff.value.type, 'N');
  EXPECT_EQ(diff.value.real, -2147483649.0);
  auto product = apply(op_multiply, integer(-1, 2), integer(INT32_MIN, 11));
  EXPECT_EQ(product.value.type, 'N');
  EXPECT_EQ(product.value.real, 2147483648.0);
  // The neighbour of the case above: -2147483647 still fits, so the result has to stay an integer.
  auto fits = apply(op_multiply, integer(-1, 2), integer(INT32_MAX, 10));
  EXPECT_EQ(fits.value.type, 'I');
  EXPECT_EQ(fits.value.integer, -INT32_MAX);
  // The width of a product grows but never wraps.
  auto wide = apply(op_multiply, integer(1, 32000), integer(1, 32000));
  // 32000 + 32000 is beyond 32767, the largest int16_t, so the width stops there.
  EXPECT_EQ(wide.value.width, INT16_MAX);
  auto capped = apply(op_add, integer(1, 39), integer(1, 1));
  EXPECT_EQ(capped.value.width, 40);
}

TEST(Operators, TextAdditionAndSubtraction) {
  // Subtraction moves the trailing blanks of the left text behind the right text, so the total
  // length stays 5 + 2 = 7.
  auto moved = apply(op_subtract, text("abc  "), text("de"));
  EXPECT_EQ(text_of(moved.value), "abcde  ");
  // 300 characters are cut to the limit of 254, and the byte after them must still be the closing
  // zero.
  auto cut = apply(op_add, text(std::string(200, ' ')), text(std::string(100, 'x')));
  EXPECT_EQ(cut.value.info, 254);
  EXPECT_EQ(cut.value.text[254], 0);
  // The left text is all blanks, so "x" comes first and the blanks follow. 254 + 1 is one too
  // many, and the cut costs a blank, not the "x".
  auto full = apply(op_subtract, text(std::string(254, ' ')), text("x"));
  EXPECT_EQ(text_of(full.value), "x" + std::string(253, ' '));
}

TEST(Operators, DateArithmetic) {
  const double new_year = 2447528;  // 1 January 1989
  auto days = apply(op_subtract, date(new_year), date(new_year - 7));
  EXPECT_EQ(days.value.type, 'I');
  EXPECT_EQ(days.value.integer, 7);
  EXPECT_EQ(days.value.width, 10);
  // A blank operand makes the difference 0, not the raw 2447528 days between the two numbers.
  // Adding 5 to a blank date likewise leaves it blank instead of giving day 5.
  auto blank = apply(op_subtract, date(new_year), date(0));
  EXPECT_EQ(blank.value.type, 'I');
  EXPECT_EQ(blank.value.integer, 0);
  EXPECT_EQ(apply(op_add, date(0), integer(5, 1)).value.real, 0);
  auto later = apply(op_add, date(new_year - 1), integer(1, 1));
  EXPECT_EQ(later.value.type, 'D');
  EXPECT_EQ(later.value.real, new_year);
  auto before = apply(op_add, integer(1, 1), date(new_year - 1));
  EXPECT_EQ(before.value.type, 'D');
  EXPECT_EQ(before.value.real, new_year);
  // The fraction of a day is kept, giving 2447526.5.
  EXPECT_EQ(apply(op_subtract, date(new_year), num(1.5, 3, 1)).value.real, new_year - 1.5);
}

TEST(Operators, TypeErrors) {
  struct Case {
    const char* name;
    void (*op)();
    ValueSlot l, r;
    int opcode;
    int error;
  };
  // Operand order matters: a date minus a number works, but 1 - DATE() is refused. The opcode is 0
  // except for op_compare, the handler that reads it. Code 19 raises error number 0, which is why
  // "no error" has to be -1 and not 0.
  const Case cases[] = {
      {"1 - DATE()", op_subtract, integer(1, 1), date(2447528), 0, 301},
      {"DATE() + DATE()", op_add, date(2447528), date(2447528), 0, 301},
      {"\"a\" + 1", op_add, text("a"), integer(1, 1), 0, 301},
      {"\"a\" * 2", op_multiply, text("a"), integer(2, 1), 0, 302},
      {"\"a\" / 2", op_divide, text("a"), integer(2, 1), 0, 302},
      {"\"a\" ** 2", op_power, text("a"), integer(2, 1), 0, 901},
      {"1 .AND. .T.", op_and, integer(1, 1), logical(true), 0, 901},
      {".T. .OR. 1", op_or, logical(true), integer(1, 1), 0, 901},
      {".T. = .T.", op_compare, logical(true), logical(true), OP_EQ, 301},
      {"DATE() = 5", op_compare, date(2447528), integer(5, 1), OP_EQ, 301},
      {"1 == 1", op_exact_equal, integer(1, 1), integer(1, 1), 0, 301},
      {"1 $ \"a\"", op_contains, integer(1, 1), text("a"), 0, 301},
      {"(-8) ** (1/3)", op_power, integer(-8, 2), num(1.0 / 3, 4, 2), 0, 904},
      {"0 ** -1", op_power, integer(0, 1), integer(-1, 2), 0, 904},
      {"compare code 19", op_compare, integer(1, 1), integer(1, 1), 19, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(apply(c.op, c.l, c.r, c.opcode).error, c.error) << c.name;
  EXPECT_EQ(run_code(ExprCode().c("a").op(OP_NEGATE)).error, 901);
  EXPECT_EQ(run_code(ExprCode().i(1).op(OP_NOT)).error, 302);
  // A negative base with a whole power is fine.
  EXPECT_EQ(apply(op_power, integer(-2, 2), integer(3, 1)).value.real, -8);
}

// The last two fields are the expected answers to the same comparison with SET EXACT off and on.
struct TextCompare {
  const char* left;
  int opcode;
  const char* right;
  bool exact_off, exact_on;
};

TEST(Operators, TextComparisonsBySetExact) {
  // With EXACT off the comparison stops at the end of the right text, so "ABC" = "AB" and "x" = ""
  // hold, but "AB" = "ABC" does not. For the same reason "ABC" > "AB" is false until EXACT is on.
  // Trailing blanks make no difference to = in either mode. Bytes compare as unsigned: 0xEF is 239
  // and sorts above "z" at 122, where a signed char would put it below.
  const TextCompare cases[] = {
      {"ABC", OP_EQ, "AB", true, false}, {"AB", OP_EQ, "ABC", false, false},
      {"ABC", OP_GT, "AB", false, true}, {"AB", OP_LT, "ABC", true, true},
      {"x", OP_EQ, "", true, false},     {"", OP_EQ, "x", false, false},
      {"AB ", OP_EQ, "AB", true, true},  {"\xEF", OP_GT, "z", true, true},
      {"a", OP_EQ, "A", false, false},   {"AB", OP_NE, "ABC", true, true},
      {"ABD", OP_GE, "ABC", true, true}, {"ABB", OP_LE, "ABC", true, true},
  };
  for (bool exact : {false, true}) {
    // Built anew in each pass, so the defaults return even when an ASSERT leaves the test early.
    SetState set(exact, 2);
    for (const auto& c : cases) {
      auto r = run_code(ExprCode().c(c.left).c(c.right).op(c.opcode));
      ASSERT_EQ(r.error, -1);
      EXPECT_EQ(r.value.type, 'L');
      EXPECT_EQ(r.value.info != 0, exact ? c.exact_on : c.exact_off)
          << '"' << c.left << "\" " << c.opcode << " \"" << c.right << "\" exact " << exact;
    }
    // Here the trailing blank does count, unlike with the = operator.
    auto same = run_code(ExprCode().c("AB ").c("AB").op(OP_EXACT_EQ));
    EXPECT_EQ(same.value.info, 0) << "== ignores SET EXACT";
    EXPECT_EQ(run_code(ExprCode().c("AB").c("AB").op(OP_EXACT_EQ)).value.info, 1);
  }
}

TEST(Operators, TextComparisonNeverReadsPastTheLeftText) {
  // A right text holding a zero byte: the left's stale bytes beyond its end
  // must not take part.
  ValueSlot left = text("A");
  // Writing starts at index 2, beyond the one-character text. A comparison that ran on for the
  // right text's three bytes would meet "Z" against zero there and report a difference.
  std::memcpy(left.text + 2, "ZZZ", 3);
  // Filled by hand so that the length of 3 includes the two zero bytes.
  ValueSlot right{};
  std::memcpy(right.text, "A\0\0", 3);
  right.type = VT_CHAR;
  right.info = 3;
  EXPECT_EQ(op_compare_text(left, right), 0);
}

TEST(Operators, NumberComparisons) {
  struct Case {
    const char* name;
    ValueSlot l, r;
    int opcode;
    bool truth;
  };
  const double inf = INFINITY;
  // Equality allows a relative error: 1 part in 1e15 counts as equal, 1 in 1e7 does not.
  // Infinities need care because inf - inf is NaN, so a test on the difference alone would miss
  // inf = inf. NaN equals nothing, itself included, so <> is the comparison that holds for it.
  const Case cases[] = {
      {"1000000000000001 = 1000000000000000", num(1000000000000001.0, 16, 0), num(1e15, 16, 0), OP_EQ, true},
      {"1 = 1.0000001", integer(1, 1), num(1.0000001, 9, 7), OP_EQ, false},
      {"0.1 + 0.2 = 0.3", num(0.1 + 0.2, 4, 1), num(0.3, 3, 1), OP_EQ, true},
      {"2 > 1.5", integer(2, 1), num(1.5, 3, 1), OP_GT, true},
      {"1 < 4 (exponents decide)", integer(1, 1), num(4, 1, 0), OP_LT, true},
      {"-1 < 0", integer(-1, 2), integer(0, 1), OP_LT, true},
      {"-0.5 < 0.5", num(-0.5, 4, 1), num(0.5, 3, 1), OP_LT, true},
      {"blank date < date", date(0), date(2447528), OP_LT, true},
      {"inf = inf", num(inf, 10, 0), num(inf, 10, 0), OP_EQ, true},
      {"-inf < inf", num(-inf, 10, 0), num(inf, 10, 0), OP_LT, true},
      {"inf > 1e300", num(inf, 10, 0), num(1e300, 10, 0), OP_GT, true},
      {"NaN = NaN", num(NAN, 10, 0), num(NAN, 10, 0), OP_EQ, false},
      {"NaN <> 1", num(NAN, 10, 0), integer(1, 1), OP_NE, true},
      {"1 = NaN", integer(1, 1), num(NAN, 10, 0), OP_EQ, false},
  };
  for (const auto& c : cases) {
    auto r = apply(op_compare, c.l, c.r, c.opcode);
    ASSERT_EQ(r.error, -1) << c.name;
    EXPECT_EQ(r.value.info != 0, c.truth) << c.name;
  }
}

TEST(Operators, DivisionByZeroGivesInfinityOrNaNWithoutError) {
  auto inf = apply(op_divide, integer(1, 1), integer(0, 1));
  EXPECT_EQ(inf.error, -1);
  EXPECT_TRUE(std::isinf(inf.value.real));
  auto nan = apply(op_divide, integer(0, 1), integer(0, 1));
  EXPECT_EQ(nan.error, -1);
  // isnan is needed because an equality check against NaN fails even for a correct result.
  EXPECT_TRUE(std::isnan(nan.value.real));
}

TEST(Operators, ContainsAndLogic) {
  struct Case {
    const char* needle;
    const char* haystack;
    bool truth;
  };
  // An empty needle is not found, unlike with std::string::find, which would report position 0.
  // The search respects case.
  const Case cases[] = {{"", "abc", false},
                        {"abcd", "abc", false},
                        {"B", "abc", false},
                        {"bc", "abc", true},
                        {"abc", "abc", true}};
  for (const auto& c : cases)
    EXPECT_EQ(apply(op_contains, text(c.needle), text(c.haystack)).value.info != 0, c.truth)
        << c.needle << " $ " << c.haystack;
  for (int l = 0; l < 2; ++l)
    for (int r = 0; r < 2; ++r) {
      // info must be exactly 0 or 1, since it is compared with the value of the C++ expression and
      // not just tested for nonzero.
      EXPECT_EQ(apply(op_and, logical(l), logical(r)).value.info, l && r);
      EXPECT_EQ(apply(op_or, logical(l), logical(r)).value.info, l || r);
    }
  auto t = run_code(ExprCode().op(OP_FALSE).op(OP_NOT));
  EXPECT_EQ(t.value.type, 'L');
  EXPECT_EQ(t.value.info, 1);
}

TEST(Operators, CollectModeKeepsGoingWithTheErrorCaseResult) {
  // "a" * 2 reports 302 and leaves I 0, which then adds normally.
  auto r = run_code(ExprCode().c("a").i(2).op(OP_MULTIPLY).i(5).op(OP_ADD),
                    EVAL_COLLECT_ERRORS | EVAL_KEEP_INTEGERS);
  // In this mode the error number arrives in collected and error stays -1, so a caller that looks
  // only at error would miss the 302.
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(r.collected, 302);
  EXPECT_EQ(r.value.type, 'I');
  EXPECT_EQ(r.value.integer, 5);
}

}  // namespace
