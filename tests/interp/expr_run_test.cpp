/*
 * Feeds the evaluator byte code put together by hand, damaged sequences included. run_code points
 * the reader at the bytes, evaluates them and hands back the value, the raised or collected error
 * and the number of bytes read. Operands that must be skipped are names nobody has defined, so
 * running one by mistake shows up as error 129. The later tests pin down where reading stops and
 * how malformed code is refused.
 */
#include <gtest/gtest.h>

#include "expr_assembler.h"

namespace {

// A name no variable or field has: reading it fails with 129.
ExprCode& unknown_name(ExprCode& c) { return c.raw({CODE_NAME, 0xF0, 0x07}); }

TEST(ExprRun, ShortCircuitSkipsTheRightOperand) {
  struct Case {
    const char* name;
    int left;  // OP_TRUE or OP_FALSE
    int jump;  // 0xF0 for .AND., 0xF1 for .OR.
    int op;
    int error;  // -1: none, result is the left operand's truth
  };
  // Where the left operand settles the result, no error may appear; in the other two rows 129
  // proves that the right operand really ran.
  const Case cases[] = {
      {".F. .AND. x", OP_FALSE, CODE_JUMP_IF_FALSE, OP_AND, -1},
      {".T. .OR. x", OP_TRUE, CODE_JUMP_IF_TRUE, OP_OR, -1},
      {".T. .AND. x", OP_TRUE, CODE_JUMP_IF_FALSE, OP_AND, 129},
      {".F. .OR. x", OP_FALSE, CODE_JUMP_IF_TRUE, OP_OR, 129},
  };
  for (const auto& c : cases) {
    ExprCode code;
    code.op(c.left);
    size_t j = code.jump(c.jump);
    // The name's id is 0x07F0 = 2032, below the 2048 that is refused as malformed, so a read ends
    // in 129 and not 903.
    unknown_name(code).op(c.op);
    // Patched after the operator, so a taken jump skips it too: three bytes of name and one of
    // operator give an offset of 4.
    code.patch(j);
    auto r = run_code(code);
    EXPECT_EQ(r.error, c.error) << c.name;
    if (c.error < 0) {
      EXPECT_EQ(r.value.type, 'L');
      EXPECT_EQ(r.value.info, c.left == OP_TRUE ? 1 : 0) << c.name;
    }
  }
  // The offset here is 0, so the jump skips nothing and the error can only come from its test of
  // the integer.
  ExprCode bad;
  bad.i(1);
  bad.patch(bad.jump(CODE_JUMP_IF_FALSE));
  EXPECT_EQ(run_code(bad).error, ERR_BAD_ARGUMENT);
}

// c F2 (to b) a F3 (past b) b: only the chosen branch runs.
ExprCode choice(int condition, bool a_unknown) {
  ExprCode code;
  code.op(condition);
  size_t to_b = code.jump(CODE_POP_JUMP_FALSE);
  if (a_unknown) unknown_name(code);
  else code.i(1);
  size_t past_b = code.jump(CODE_JUMP);
  // Must follow the writing of the jump over b, or a false condition would land on that jump and
  // skip b as well. With the literal 1 as a, the offset is 3 + 2 = 5.
  code.patch(to_b);
  if (a_unknown) code.c("b");
  else unknown_name(code);
  code.patch(past_b);
  return code;
}

TEST(ExprRun, ConditionalJumpsRunOnlyTheChosenBranch) {
  auto first = run_code(choice(OP_TRUE, false));
  EXPECT_EQ(first.error, -1);
  EXPECT_EQ(first.value.integer, 1);
  auto second = run_code(choice(OP_FALSE, true));
  EXPECT_EQ(second.error, -1);
  EXPECT_EQ(text_of(second.value), "b");
  ExprCode not_logical;
  not_logical.i(1);
  not_logical.patch(not_logical.jump(CODE_POP_JUMP_FALSE));
  not_logical.i(2);
  EXPECT_EQ(run_code(not_logical).error, ERR_BAD_ARGUMENT);
}

TEST(ExprRun, NoOpsAndInvalidOpcodes) {
  // Codes 2, 3, 118 and the comma leave the operands alone, even before the first one is there, so
  // the sum is 4 + 5.
  auto r = run_code(ExprCode().op(2).i(4).op(3).op(OP_COMMA).op(118).i(5).op(OP_ADD));
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(r.value.integer, 9);
  EXPECT_EQ(run_code(ExprCode().i(1).op(21)).error, 999);
}

TEST(ExprRun, LiteralsAndTheEnd) {
  ExprCode code = ExprCode().i(65535).end();
  code.bytes.push_back(0x77);  // behind the line: must stay unread
  auto r = run_code(code.bytes);
  EXPECT_EQ(r.value.integer, 65535);
  EXPECT_EQ(r.value.width, 5);
  // Begin mark, item code, width, two value bytes and end mark make 6; the reader stops on the
  // line end.
  EXPECT_EQ(r.consumed, 6u);
  auto n = run_code(ExprCode().n(-2.25, 5, 2));
  EXPECT_EQ(n.value.type, 'N');
  EXPECT_EQ(n.value.real, -2.25);
  EXPECT_EQ(n.value.info, 2);
  auto empty = run_code(ExprCode().c(""));
  EXPECT_EQ(empty.value.type, 'C');
  EXPECT_EQ(empty.value.info, 0);
}

TEST(ExprRun, BrokenCodeIsRefusedNotRead) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int error;
  };
  // Each row isolates one check: OP_FALSE makes the overlong jump be taken, and OP_ARGS gives the
  // array its frame so that the id itself is refused.
  const Case cases[] = {
      {"no 0xFC", {CODE_INT8, 1, 1, CODE_EXPR_END}, 902},
      {"0xEF", {CODE_EXPR_BEGIN, CODE_ELEMENT, CODE_EXPR_END}, 903},
      {"0xFC as operand", {CODE_EXPR_BEGIN, CODE_EXPR_BEGIN, CODE_EXPR_END}, 903},
      {"0xFE as operand", {CODE_EXPR_BEGIN, CODE_LINE_END}, 903},
      {"0xFF as operand", {CODE_EXPR_BEGIN, 0xFF, CODE_EXPR_END}, 903},
      {"no end", {CODE_EXPR_BEGIN, CODE_INT8, 1, 1}, 903},
      {"text past the end", {CODE_EXPR_BEGIN, CODE_TEXT, 200, 'a', 'b', CODE_EXPR_END}, 903},
      {"real cut short", {CODE_EXPR_BEGIN, CODE_REAL, 3, 1, 0, 0, CODE_EXPR_END}, 903},
      {"jump past the end", {CODE_EXPR_BEGIN, OP_FALSE, CODE_JUMP_IF_FALSE, 200, CODE_EXPR_END}, 903},
      {"area 11", {CODE_EXPR_BEGIN, CODE_AREA_REF, 11, CODE_NAME, 1, 0, CODE_EXPR_END}, 903},
      {"area 0", {CODE_EXPR_BEGIN, CODE_AREA_REF, 0, CODE_NAME, 1, 0, CODE_EXPR_END}, 903},
      {"area without name", {CODE_EXPR_BEGIN, CODE_AREA_REF, 13, CODE_INT8, 1, 0, CODE_EXPR_END}, 903},
      {"name id 2048", {CODE_EXPR_BEGIN, CODE_NAME, 0x00, 0x08, CODE_EXPR_END}, 903},
      {"alias id 4000", {CODE_EXPR_BEGIN, CODE_ALIAS_REF, 0xA0, 0x0F, CODE_NAME, 1, 0, CODE_EXPR_END}, 903},
      {"array id 2048", {CODE_EXPR_BEGIN, OP_ARGS, CODE_ARRAY, 0x00, 0x08, CODE_EXPR_END}, 903},
      {"array without its frame", {CODE_EXPR_BEGIN, CODE_ARRAY, 1, 0, CODE_EXPR_END}, 999},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run_code(c.bytes).error, c.error) << c.name;
    // Refused also in collect-errors mode, which must not loop or read on.
    auto collected = run_code(c.bytes, EVAL_COLLECT_ERRORS);
    // A missing begin mark is only recorded in collect mode, while the other errors are still
    // raised there.
    EXPECT_EQ(collected.error, c.error == 902 ? -1 : c.error) << c.name << " (collect)";
    if (c.error == 902) {
      EXPECT_EQ(collected.collected, 902);
    }
  }
}

TEST(ExprRun, CollectModeRecordsTheFirstErrorAndGoesOn) {
  ExprCode code;
  // The unknown name must come first: negating a text is a later mistake and may not replace the
  // recorded 129.
  unknown_name(code).i(1).op(OP_ADD);
  code.c("a").op(OP_NEGATE).op(OP_ADD).end();
  auto r = run_code(code, EVAL_COLLECT_ERRORS | EVAL_KEEP_INTEGERS);
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(r.collected, 129);
  EXPECT_EQ(r.value.type, 'I');
  EXPECT_EQ(r.value.integer, 1);
  EXPECT_EQ(r.consumed, code.bytes.size() - 1);
  // A non-logical value at a jump is recorded too.
  ExprCode jump;
  jump.i(0);
  jump.patch(jump.jump(CODE_JUMP_IF_FALSE));
  EXPECT_EQ(run_code(jump, EVAL_COLLECT_ERRORS).collected, 901);
}

}  // namespace
