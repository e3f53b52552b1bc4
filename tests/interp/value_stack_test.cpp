/*
 * Checks the evaluator's value stack, partly by pushing and popping directly inside an opened
 * frame and partly by running assembled code through run_code. The stack pointer, the argument
 * count and the error state are globals shared by the tests. Frame therefore resets the evaluator
 * when it goes out of scope, and tests that set eval_flags clear it themselves. With
 * EVAL_COLLECT_ERRORS an error number is left in eval_error and the call returns; without it
 * ErrorRaised is thrown.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "expr_assembler.h"
#include "interp/handlers.h"
#include "interp/value_stack.h"

namespace {

// A fresh frame for direct stack work, released afterwards.
struct Frame {
  ValueFrame frame;
  ValueSlot result{};
  Frame() { val_frame_open(frame, result); }
  // Runs on every way out of the scope, so argument frames that a test opened and never popped do
  // not reach the next one.
  ~Frame() { eval_reset(); }
};

ValueSlot number(double v) {
  ValueSlot s{};
  val_set_number(s, v, 10, 2);
  return s;
}
ValueSlot integer(int32_t v) {
  ValueSlot s{};
  // Conversions below relies on this width of 5 surviving the change to a number.
  val_set_integer(s, v, 5);
  return s;
}

TEST(ValueStack, IntRangeReader) {
  struct Case {
    const char* name;
    ValueSlot value;
    int32_t min, max;
    int error;
    int16_t expect;
    int reported;
  };
  ValueSlot text{};
  val_set_text(text, "5", 1);
  // A number is first cut to the range 0 to 32767 and only then checked, so -3.7 becomes 0 without
  // an error, and 40000 becomes 32767, then 254 with error 303. An integer is checked with its
  // sign, so -3 is reported.
  const Case cases[] = {
      {"N -3.7 reads as 0", number(-3.7), 0, 254, 303, 0, 0},
      {"I -3 keeps its sign", integer(-3), 0, 254, 303, 0, 303},
      {"N 40000 clamps", number(40000), 0, 254, 303, 254, 303},
      {"N 2.9 truncates", number(2.9), 0, 254, 303, 2, 0},
      {"N 0.5 below 1", number(0.5), 1, 10, 228, 1, 228},
      {"error 0 clamps silently", integer(100000), 0, 254, 0, 254, 0},
      {"NaN reads as 0", number(NAN), 0, 254, 303, 0, 0},
      {"infinity reads as 32767", number(INFINITY), 0, 40000, 303, 32767, 0},
      {"text", text, 3, 9, 303, 3, 901},
  };
  for (const auto& c : cases) {
    eval_flags = EVAL_COLLECT_ERRORS;
    // Cleared for each case, or a number left by an earlier one would be taken for this one's.
    eval_error = 0;
    EXPECT_EQ(val_to_int_range(c.value, c.min, c.max, c.error), c.expect) << c.name;
    EXPECT_EQ(eval_error, c.reported) << c.name;
  }
  eval_flags = 0;
  eval_error = 0;
  EXPECT_THROW(val_to_int_range(integer(-3), 0, 254, 303), ErrorRaised);
}

TEST(ValueStack, CallWithoutArgumentsGetsAClearedSlot) {
  Frame f;
  // Leave stale contents in entry 1, then pop an empty frame above entry 0.
  val_push();
  ValueSlot& stale = val_push();
  val_set_text(stale, "stale", 5);
  val_pop();
  op_begin_arguments();
  ValueSlot& result = val_pop_frame();
  // With no arguments the result takes the entry where the first argument would have gone, which
  // still held the stale text.
  EXPECT_EQ(&result, &stale);
  EXPECT_EQ(arg_count, 0);
  EXPECT_EQ(result.type, VT_NONE);
  EXPECT_EQ(value_sp, 1);
}

TEST(ValueStack, ArgumentsAreConsecutiveFromTheFrame) {
  Frame f;
  val_set_integer(val_push(), 1, 1);
  op_begin_arguments();
  val_set_integer(val_push(), 10, 2);
  val_set_integer(val_push(), 20, 2);
  val_set_integer(val_push(), 30, 2);
  int count = 0;
  ValueSlot& first = val_pop_frame_count(count);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(first.integer, 10);
  // Arguments are counted from 1 and stay readable after the frame is popped.
  EXPECT_EQ(val_argument(2).integer, 20);
  EXPECT_EQ(val_argument(3).integer, 30);
  EXPECT_EQ(value_sp, 1);
}

TEST(ValueStack, OverflowOfValuesAndArgumentFramesRaises999) {
  // 24 values fit (entry 0 included), the 25th does not.
  ExprCode fits;
  for (int k = 0; k < 24; ++k) fits.i(1);
  // Each addition turns two values into one, so 23 of them reduce 24 ones to the single value 24.
  for (int k = 0; k < 23; ++k) fits.op(OP_ADD);
  auto ok = run_code(fits);
  EXPECT_EQ(ok.error, -1);
  EXPECT_EQ(ok.value.integer, 24);
  ExprCode too_many;
  for (int k = 0; k < 25; ++k) too_many.i(1);
  EXPECT_EQ(run_code(too_many).error, ERR_EXPRESSION_OPERATION);

  Frame f;
  for (int k = 0; k < ARG_FRAMES; ++k) op_begin_arguments();
  EXPECT_THROW(op_begin_arguments(), ErrorRaised);
}

TEST(ValueStack, MalformedCodeCannotPopBelowTheFrame) {
  EXPECT_EQ(run_code(ExprCode().op(OP_ADD)).error, 903);
  EXPECT_EQ(run_code(ExprCode().i(1).op(OP_SUBTRACT)).error, 903);
}

TEST(ValueStack, AreaArgument) {
  Frame f;
  op_begin_arguments();
  val_set_integer(val_push(), 11, 2);
  val_pop_frame();
  eval_flags = EVAL_COLLECT_ERRORS;
  eval_error = 0;
  // The 11 is out of range: the reader records the error and returns 10.
  EXPECT_EQ(val_area_argument(1), 10);
  EXPECT_EQ(eval_error, ERR_AREA_RANGE);
  eval_flags = 0;
  eval_error = 0;
}

TEST(ValueStack, Conversions) {
  ValueSlot v = integer(-7);
  val_int_to_num(v);
  EXPECT_EQ(v.type, VT_NUMBER);
  EXPECT_EQ(v.real, -7);
  EXPECT_EQ(v.info, 0);
  EXPECT_EQ(v.width, 5);
  EXPECT_EQ(num_to_short_clamped(-1), 0);
  EXPECT_EQ(num_to_short_clamped(32767.5), 32767);
  EXPECT_EQ(num_to_short_clamped(12.99), 12);
  // The biased exponent of the double 1.0 is 1023, and the result takes the sign of the number.
  EXPECT_EQ(num_signed_exponent(1.0), 1023);
  EXPECT_EQ(num_signed_exponent(-1.0), -1023);
}

}  // namespace
