/*
 * Runs hand-assembled expression code through the evaluator and checks the value, the error and
 * the state left behind. Operands come before their operators, and a call or array element is
 * written as OP_ARGS, the arguments, then the name's id. Calls reach a hook that plays the part of
 * the user's program, so a test can nest evaluations, overwrite code or fail in the middle of an
 * expression. Mode flags, error word, result slot and code_ptr are global, which is why many
 * checks look at what a nested evaluation or an error leaves in them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "expr_assembler.h"
#include "services/dictionary.h"
#include "interp/references.h"
#include "interp/variables.h"
#include "services/memory.h"

namespace {

// Installs a user-defined function runner for one test.
struct HookInstall {
  // This initializer runs before the constructor body, so it catches the hook that was in place
  // earlier, and the destructor puts that one back even when an assertion leaves the test early.
  UdfCallHook saved = udf_call_hook;
  explicit HookInstall(UdfCallHook hook) { udf_call_hook = hook; }
  ~HookInstall() { udf_call_hook = saved; }
};

// The name table is reset on the first call only. A later reset could give new ids to names whose
// ids are already held by arrays and variables made in this file.
int name_id(const char* name) {
  static bool ready = false;
  if (!ready) name_reset(), ready = true;
  return name_lookup(name, 1);
}

// 0xF6 with the name's id: closes the argument frame opened by OP_ARGS.
ExprCode& call(ExprCode& c, const char* name) {
  // The id is stored low byte first: 300 becomes 0x2C, 0x01.
  int id = name_id(name);
  return c.raw({CODE_ARRAY, id & 0xFF, id >> 8});
}

ValueSlot shared_slot;                 // where RETURN's value would be evaluated
std::vector<uint8_t>* program_window;  // overwritten by WIPE, as another program would
// Snapshot of the evaluator's global state, taken by SEE while the call is in progress.
struct Seen {
  int flags, error;
  ValueSlot* result_slot;
  int guards;
} seen;

// Plays the user's program, chosen by name. A branch that leaves result alone counts as a function
// without a value, which the evaluator reports as ERR_SYNTAX.
void functions(const char* name, ValueSlot* const* args, int count, ValueSlot& result) {
  std::string n = name;
  if (n == "F") {
    val_set_integer(result, args[0]->integer * 2, 5);
  } else if (n == "G") {
    // Stops before args[1] is read if the call passed a different number of arguments.
    ASSERT_EQ(count, 2);
    // The factor 10 makes the argument order visible: G(7, 4) gives 74, while swapped arguments
    // would give 47.
    val_set_integer(result, args[0]->integer * 10 + args[1]->integer, 5);
  } else if (n == "FACT") {
    int k = args[0]->integer;
    if (k <= 1) {
      val_set_integer(result, 1, 1);
      return;
    }
    // RETURN k * FACT(k - 1), evaluated into the one shared slot.
    ExprCode code;
    // For k = 5 this is 5, then FACT(5 - 1), then multiply. The 5 is already on the value stack
    // when the inner call starts, so it must survive an evaluation that writes to the same
    // shared_slot.
    code.i(k).op(OP_ARGS).i(k).i(1).op(OP_SUBTRACT);
    call(code, "FACT").op(OP_MULTIPLY).end();
    // The code vector is local to this branch, so the caller's position is kept here and put back
    // before the vector goes away.
    const uint8_t* saved = code_ptr;
    code_set(code.bytes.data(), code.bytes.data(), code.bytes.data() + code.bytes.size());
    expr_eval_flags(shared_slot, EVAL_FUNCTIONS | EVAL_KEEP_INTEGERS);
    code_ptr = saved;
    result = shared_slot;
  } else if (n == "SEE") {
    // The order follows the fields of Seen.
    seen = {eval_flags, eval_error, eval_result_slot, guard_depth};
    val_set_integer(result, 1, 1);
  } else if (n == "WIPE") {
    // Anything the evaluator still read from the window after this call would be 0xFF instead of
    // the line's code.
    std::fill(program_window->begin(), program_window->end(), uint8_t(0xFF));
    val_set_integer(result, 9, 1);
  } else if (n == "FAIL") {
    err_raise(333);
  }
  // Any other name returns no value.
}

// Without EVAL_KEEP_INTEGERS an integer result is handed over as type N with its value in real;
// the width stays 1.
TEST(Eval, ModesWidenOrKeepIntegers) {
  auto widened = run_code(ExprCode().i(5), 0);
  EXPECT_EQ(widened.value.type, 'N');
  EXPECT_EQ(widened.value.real, 5);
  EXPECT_EQ(widened.value.width, 1);
  auto kept = run_code(ExprCode().i(5), EVAL_KEEP_INTEGERS);
  EXPECT_EQ(kept.value.type, 'I');
}

TEST(Eval, ModeAndErrorWordSurviveARaisedError) {
  eval_flags = 5;
  eval_error = 77;
  // Adding a number to a text raises an error in the middle of the evaluation. The 5 and 77 set
  // beforehand show that the caller's mode and error word are put back on that path too.
  ExprCode code = ExprCode().c("a").i(1).op(OP_ADD).end();
  code_set(code.bytes.data(), code.bytes.data(), code.bytes.data() + code.bytes.size());
  ValueSlot slot{};
  EXPECT_THROW(expr_eval_flags(slot, EVAL_FUNCTIONS), ErrorRaised);
  EXPECT_EQ(eval_flags, 5);
  EXPECT_EQ(eval_error, 77);
  EXPECT_EQ(eval_result_slot, nullptr);
  eval_reset();
  EXPECT_EQ(eval_flags, 0);
  EXPECT_EQ(eval_error, 0);
}

// The outer frame holds 11 and 22 when 3 * 4 is evaluated. The inner run must stack its operands
// above them, then give back both the stack top and the outer result slot.
TEST(Eval, NestedEvaluationRunsAboveTheCurrentTop) {
  ValueFrame frame;
  ValueSlot outer{};
  val_frame_open(frame, outer);
  val_set_integer(val_push(), 11, 2);
  val_set_integer(val_push(), 22, 2);
  ExprCode code = ExprCode().i(3).i(4).op(OP_MULTIPLY).end();
  code_set(code.bytes.data(), code.bytes.data(), code.bytes.data() + code.bytes.size());
  ValueSlot inner{};
  EXPECT_EQ(expr_eval_flags(inner, EVAL_KEEP_INTEGERS), 0);
  EXPECT_EQ(inner.integer, 12);
  // value_sp is the index of the top entry, not a count, so two entries leave it at 1.
  EXPECT_EQ(value_sp, 1);
  EXPECT_EQ(val_entry(0).integer, 11);
  EXPECT_EQ(val_entry(1).integer, 22);
  EXPECT_EQ(eval_result_slot, &outer);
  eval_reset();
}

// The code is 1 + F(2), which gives 1 + 4 = 5. Without EVAL_FUNCTIONS the same bytes are taken as
// an array element, so the hook is not asked and the run ends in an error, or records 129 when
// errors are collected.
TEST(Eval, FunctionCallsNeedTheirMode) {
  HookInstall hook(functions);
  ExprCode code;
  code.i(1).op(OP_ARGS).i(2);
  call(code, "F").op(OP_ADD);
  auto r = run_code(code, EVAL_FUNCTIONS | EVAL_KEEP_INTEGERS);
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(r.value.integer, 5);
  EXPECT_EQ(run_code(code, 0).error, ERR_BAD_SUBSCRIPT);
  auto collected = run_code(code, EVAL_COLLECT_ERRORS);
  EXPECT_EQ(collected.error, -1);
  EXPECT_EQ(collected.collected, 129);
}

TEST(Eval, ParkedStateComesBackAfterTheCall) {
  HookInstall hook(functions);
  // G(7, F(2)): the outer argument frame is open across the inner call.
  ExprCode nested;
  nested.op(OP_ARGS).i(7).op(OP_ARGS).i(2);
  call(nested, "F");
  call(nested, "G");
  auto r = run_code(nested, EVAL_FUNCTIONS | EVAL_KEEP_INTEGERS);
  EXPECT_EQ(r.error, -1);
  // F(2) is 4, so G(7, 4) gives 7 * 10 + 4. The 7 has to outlast the inner call.
  EXPECT_EQ(r.value.integer, 74);

  // Recursion through one shared result slot: entry 0 is parked too.
  ExprCode fact;
  fact.op(OP_ARGS).i(5);
  call(fact, "FACT").end();
  code_set(fact.bytes.data(), fact.bytes.data(), fact.bytes.data() + fact.bytes.size());
  // The outermost evaluation uses the same slot as the recursive ones. If a waiting factor were
  // lost when an inner level stored its result, the product would not reach 5 * 4 * 3 * 2 * 1 =
  // 120.
  expr_eval_flags(shared_slot, EVAL_FUNCTIONS | EVAL_KEEP_INTEGERS);
  EXPECT_EQ(shared_slot.integer, 120);
}

TEST(Eval, TheCommandReadsTheRestOfItsLineAfterACall) {
  HookInstall hook(functions);
  ExprCode code;
  code.op(OP_ARGS).i(2);
  call(code, "F").end();
  // Goes in just before the line end, so the expression stops at TO.
  code.bytes.insert(code.bytes.end() - 1, KW_TO);  // a clause behind the expression
  auto r = run_code(code.bytes, EVAL_FUNCTIONS);
  EXPECT_EQ(r.value.real, 4);
  // The position now lies in the command area, not in code.bytes: the line was moved there, and
  // the command goes on reading its clause from the copy.
  ASSERT_GE(code_ptr, command_area);
  ASSERT_LT(code_ptr, command_area + COMMAND_AREA_SIZE);
  EXPECT_EQ(code_ptr[0], KW_TO);
  EXPECT_EQ(code_ptr[1], CODE_LINE_END);
}

TEST(Eval, ALineInAProgramWindowIsCopiedBeforeTheCall) {
  HookInstall hook(functions);
  ExprCode line;
  line.op(OP_ARGS);
  call(line, "WIPE").i(1).op(OP_ADD).end();
  line.bytes.insert(line.bytes.end() - 1, 0x6C);
  std::vector<uint8_t> window(2048, 0x55);
  // The line sits in the middle of the window, which is the memory WIPE overwrites during the
  // call. The + 1 and the clause behind it can then only come from a copy: 9 + 1 = 10.
  std::copy(line.bytes.begin(), line.bytes.end(), window.begin() + 700);
  program_window = &window;
  code_set(window.data() + 700, window.data(), window.data() + window.size());
  ValueSlot slot{};
  expr_eval_flags(slot, EVAL_FUNCTIONS);
  EXPECT_EQ(slot.real, 10);
  EXPECT_EQ(code_ptr[0], KW_TO);
  EXPECT_EQ(code_ptr[1], CODE_LINE_END);
}

TEST(Eval, FunctionProgramRunsInAModeOfItsOwn) {
  HookInstall hook(functions);
  ExprCode code;
  // No variable has this id, 0x07F0. The caller's error word is therefore already 129 when SEE
  // runs, yet SEE must find 0 there, and the 129 must be back after the call.
  code.raw({CODE_NAME, 0xF0, 0x07});  // records 129 first
  code.op(OP_ARGS);
  call(code, "SEE").op(OP_ADD);
  // Values that SEE would not store, so the checks below fail if it never ran.
  seen = {-1, -1, nullptr, -1};
  auto r = run_code(code, EVAL_FUNCTIONS | EVAL_COLLECT_ERRORS);
  EXPECT_EQ(r.collected, 129);
  EXPECT_EQ(seen.flags, 0);
  EXPECT_EQ(seen.error, 0);
  EXPECT_EQ(seen.result_slot, nullptr);
  // The guarded operand read does not guard the function's own program.
  EXPECT_EQ(seen.guards, 0);
  EXPECT_EQ(guard_depth, 0);
}

TEST(Eval, FunctionFailures) {
  HookInstall hook(functions);
  ExprCode none;
  none.op(OP_ARGS);
  call(none, "NOVALUE");
  EXPECT_EQ(run_code(none, EVAL_FUNCTIONS).error, ERR_SYNTAX);
  // Also in collect-errors mode (READ's VALID): the calling line's error.
  EXPECT_EQ(run_code(none, EVAL_FUNCTIONS | EVAL_COLLECT_ERRORS).error, ERR_SYNTAX);
  ExprCode fail;
  fail.op(OP_ARGS);
  call(fail, "FAIL");
  // An error raised inside the function reaches the caller under its own number.
  EXPECT_EQ(run_code(fail, EVAL_FUNCTIONS).error, 333);
}

// Serves two purposes: for var_create_array the numbers are the dimensions, for var_assign the
// subscripts of one element. A columns value of 0 means one dimension.
VariableRef array_ref(const char* name, int rows, int columns) {
  VariableRef ref{};
  ref.area = -1;
  ref.name = static_cast<uint16_t>(name_id(name));
  ref.field = -1;
  ref.subscripts = columns ? 2 : 1;
  ref.subscript1 = static_cast<uint16_t>(rows);
  ref.subscript2 = static_cast<uint16_t>(columns);
  return ref;
}

// DIMENSION A[3,3] holding row * 10 + column, and B[3] holding 1..3.
void make_arrays() {
  static bool ready = false;
  if (!ready) mem_init(), ready = true;
  VariableRef a = array_ref("A", 3, 3);
  var_create_array(a, 1);
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 3; ++c) {
      VariableRef e = array_ref("A", r, c);
      ValueSlot v{};
      // The value spells out its position, so a wrong element is recognised at once: A[2,3] holds
      // 23.
      val_set_integer(v, r * 10 + c, 2);
      var_assign(v, e, 1);
    }
  VariableRef b = array_ref("B", 3, 0);
  var_create_array(b, 1);
  for (int k = 1; k <= 3; ++k) {
    VariableRef e = array_ref("B", k, 0);
    ValueSlot v{};
    val_set_integer(v, k, 1);
    var_assign(v, e, 1);
  }
}

// A negative subscript stands for a text argument, to test a wrong type. An empty list gives a
// call without arguments.
ExprCode element(const char* name, std::initializer_list<int> subscripts) {
  ExprCode code;
  code.op(OP_ARGS);
  for (int s : subscripts) {
    if (s < 0) code.c("x");
    else code.i(static_cast<uint32_t>(s));
  }
  call(code, name);
  return code;
}

TEST(Eval, ArrayElements) {
  make_arrays();
  struct Case {
    const char* name;
    ExprCode code;
    int error;  // -1: value expected
    int value;
  };
  // Elements lie row by row, and only the resulting position is checked against the array's size.
  // A[1,4] is position 4, which is A[2,1] = 21; A[4,1] is position 3 * 3 + 1 = 10 of 9 and gives
  // 234. Subscripts that are unusable in themselves, such as 0, 3601, a text or the wrong count,
  // give 224 instead.
  const Case cases[] = {
      {"A[2,3] is element 6", element("A", {2, 3}), -1, 23},
      {"A[7] by linear position", element("A", {7}), -1, 31},
      {"A[1,4] runs into the next row", element("A", {1, 4}), -1, 21},
      {"A[4,1] past the end", element("A", {4, 1}), 234, 0},
      {"B[3]", element("B", {3}), -1, 3},
      {"B[1,1] on one dimension", element("B", {1, 1}), 224, 0},
      {"B[0]", element("B", {0}), 224, 0},
      {"B[3601]", element("B", {3601}), 224, 0},
      {"B[4]", element("B", {4}), 234, 0},
      {"B[\"x\"]", element("B", {-1}), 224, 0},
      {"B()", element("B", {}), 224, 0},
      {"A[1,1,1]", element("A", {1, 1, 1}), 224, 0},
  };
  for (const auto& c : cases) {
    auto r = run_code(c.code);
    EXPECT_EQ(r.error, c.error) << c.name;
    if (c.error < 0) {
      EXPECT_EQ(r.value.type, 'I') << c.name;
      EXPECT_EQ(r.value.integer, c.value) << c.name;
    }
    // Collect-errors mode records the error and reads no element.
    auto collected = run_code(c.code, EVAL_COLLECT_ERRORS | EVAL_KEEP_INTEGERS);
    EXPECT_EQ(collected.error, -1) << c.name;
    EXPECT_EQ(collected.collected, c.error < 0 ? 0 : c.error) << c.name;
  }
  // An element as an operand among others: 1 + A[3,3] * 2.
  ExprCode code;
  code.i(1).op(OP_ARGS).i(3).i(3);
  call(code, "A").i(2).op(OP_MULTIPLY).op(OP_ADD);
  // 1 + 33 * 2 = 67.
  EXPECT_EQ(run_code(code).value.integer, 67);
}

TEST(Eval, VariablesLoadAsStored) {
  ValueSlot v{};
  // The largest signed 32-bit integer, so adding 1 has to leave the integer form.
  val_set_integer(v, 2147483647, 10);
  var_assign_by_name(name_id("BIG"), v, 1);
  ExprCode code;
  code.raw({CODE_NAME, name_id("BIG") & 0xFF, name_id("BIG") >> 8}).i(1).op(OP_ADD);
  auto r = run_code(code);
  EXPECT_EQ(r.error, -1);
  EXPECT_EQ(r.value.type, 'N');  // the I form overflowed into N
  EXPECT_EQ(r.value.real, 2147483648.0);
  ExprCode memvar;
  memvar.raw({CODE_AREA_REF, AREA_MEMVAR, CODE_NAME, name_id("BIG") & 0xFF, name_id("BIG") >> 8});
  auto m = run_code(memvar);
  EXPECT_EQ(m.value.type, 'I');
  EXPECT_EQ(m.value.integer, 2147483647);
  ExprCode missing;
  missing.raw({CODE_NAME, name_id("NOSUCH") & 0xFF, name_id("NOSUCH") >> 8});
  EXPECT_EQ(run_code(missing).error, ERR_VARIABLE_NOT_FOUND);
  EXPECT_EQ(run_code(missing, EVAL_COLLECT_ERRORS).collected, 129);
}

// No HookInstall here: the call goes to the hook that is in place by default, and F is looked for
// as a program.
TEST(Eval, WithoutTheProgramMachineryACallFindsNoProgram) {
  ExprCode none;
  none.op(OP_ARGS);
  call(none, "F");
  EXPECT_EQ(run_code(none, EVAL_FUNCTIONS).error, ERR_FILE_NOT_FOUND);
}

}  // namespace
