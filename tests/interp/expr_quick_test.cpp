// The quick evaluator gives what the full one gives, field for field, or
// leaves the expression to it: every case is compiled from source, run by
// both over the same variables and record, and compared.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/expr_quick.h"
#include "interp/references.h"
#include "interp/variables.h"
#include "tests/engine/engine_fixture.h"

namespace {

struct Result {
  bool quick = false;  // the quick evaluator took it
  int error = -1;      // the full evaluator's error, -1 none
  ValueSlot value;
  size_t consumed = 0;
};

// Compiles source into code (0xFC .. 0xFD, then the line end).
std::vector<uint8_t> compile(const std::string& source) {
  LexState lex;
  lex_init(lex, source.c_str());
  uint8_t out[256];
  int n = compile_expr(lex, out, 255);
  EXPECT_GT(n, 0) << source;
  std::vector<uint8_t> code(out, out + (n > 0 ? n : 0));
  code.push_back(CODE_LINE_END);
  return code;
}

// The caller's slot starts with a width of its own, which a text result
// keeps.
ValueSlot start_slot() {
  ValueSlot v;
  std::memset(&v, 0x5A, sizeof v);
  v.type = VT_NONE;
  v.width = 7;
  return v;
}

Result run_quick(const std::vector<uint8_t>& code) {
  Result r;
  r.value = start_slot();
  code_set(code.data(), code.data(), code.data() + code.size());
  r.quick = expr_quick(r.value);
  r.consumed = size_t(code_ptr - code.data());
  return r;
}

Result run_full(const std::vector<uint8_t>& code) {
  Result r;
  r.value = start_slot();
  code_set(code.data(), code.data(), code.data() + code.size());
  try {
    expr_eval_full(r.value, EVAL_KEEP_INTEGERS);
  } catch (const ErrorRaised& e) {
    r.error = e.number;
    eval_reset();
  }
  r.consumed = size_t(code_ptr - code.data());
  return r;
}

// What a user of the value may read of it.
void expect_same(const ValueSlot& q, const ValueSlot& f, const std::string& source) {
  ASSERT_EQ(q.type, f.type) << source;
  EXPECT_EQ(q.width, f.width) << source;
  EXPECT_EQ(q.info, f.info) << source;
  switch (f.type) {
    case VT_INTEGER: EXPECT_EQ(q.integer, f.integer) << source; break;
    case VT_NUMBER:
    case VT_DATE:
      EXPECT_EQ(std::memcmp(&q.real, &f.real, sizeof f.real), 0) << source << " " << q.real;
      break;
    case VT_CHAR:
      EXPECT_EQ(std::string(q.text, q.info + 1), std::string(f.text, f.info + 1)) << source;
      break;
    default: break;
  }
}

class QuickEval : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    set_exact = false;
    set_decimals = 2;
    create(1, "PEOPLE",
           {{"NAME", 'C', 10, 0},
            {"AGE", 'N', 3, 0},
            {"PAY", 'N', 9, 2},
            {"BORN", 'D', 8, 0},
            {"OK", 'L', 1, 0},
            {"N", 'N', 5, 0},
            {"BIG", 'N', 12, 0}});
    append_raw(1, {"Smith     ", " 52", "  1234.50", "19700315", "T", "   -7", "123456789012"});
    append_raw(1, {"          ", "   ", "*********", "        ", " ", "  1.5", "           "});
    table_goto(work_areas[1], 1);
  }
  void TearDown() override {
    set_exact = false;
    set_fields = false;
    EngineTest::TearDown();
  }

  void set(const char* name, const ValueSlot& v) {
    ValueSlot copy = v;
    var_assign_by_name(name_lookup(name, 1), copy, 1);
  }
  void set_int(const char* name, int32_t x, int width = 10) {
    ValueSlot v{};
    val_set_integer(v, x, width);
    set(name, v);
  }
  void set_num(const char* name, double x, int width, int decimals) {
    ValueSlot v{};
    val_set_number(v, x, width, decimals);
    set(name, v);
  }
  void set_text(const char* name, const std::string& text) {
    ValueSlot v{};
    val_set_text(v, text.data(), int(text.size()));
    set(name, v);
  }

  // Both evaluators on each source; taken says which the quick one must take.
  void check(const std::vector<std::string>& sources, bool taken) {
    for (const std::string& s : sources) {
      std::vector<uint8_t> code = compile(s);
      Result f = run_full(code);
      Result q = run_quick(code);
      EXPECT_EQ(q.quick, taken) << s;
      if (q.quick) {
        EXPECT_EQ(f.error, -1) << s;
        expect_same(q.value, f.value, s);
        EXPECT_EQ(q.consumed, f.consumed) << s;
        // Again from its plan, as a loop would.
        Result again = run_quick(code);
        EXPECT_TRUE(again.quick) << s;
        expect_same(again.value, f.value, s);
      } else {
        EXPECT_EQ(q.consumed, 0u) << s << ": code_ptr moved";
        EXPECT_EQ(q.value.width, 7) << s << ": the slot changed";
      }
    }
  }
};

TEST_F(QuickEval, NumbersAsTheOperatorsMakeThem) {
  set_int("I", 41, 5);
  set_int("MAXI", 2147483647);
  set_num("X", 2.5, 10, 1);
  set_num("Y", 0.1, 10, 1);
  check({"I + 1",
         "1 + I",
         "I - 100",
         "I * I",
         "MAXI + 1",
         "MAXI * 2",
         "MAXI - (-5)",
         "I / 3",
         "X / 4",
         "X * Y",
         "Y + 0.2 - 0.3",
         "0.1 + 0.2 - 0.3",
         "-I",
         "-X",
         "-(I + 1)",
         "I + X",
         "12345678 * 1000",
         "1000000",
         "3.14159",
         "I",
         "X",
         "(I + 2) * (X - 1)",
         "I * 2 + X * 3 - 4 / I"},
        true);
  set_decimals = 5;
  check({"I / 7", "X / 3"}, true);
}

TEST_F(QuickEval, ComparisonsAndLogicals) {
  set_int("I", 5);
  set_num("X", 0.3, 10, 1);
  set_text("S", "ABC");
  check({"I < 10",
         "I >= 5",
         "I <> 5",
         "I # 4",
         "X = 0.1 + 0.2",
         "X > 0.3",
         "I = 5.0",
         "S = 'AB'",
         "'AB' = S",
         "S = ''",
         "S == 'ABC'",
         "S == 'AB'",
         "'B' $ S",
         "'Z' $ S",
         "S < 'ABD'",
         ".T. .AND. I > 2",
         ".F. .AND. I > 2",
         ".T. .OR. I > 9",
         "I > 9 .OR. .F.",
         ".NOT. I > 2",
         ".NOT. (I > 2 .AND. X < 1)",
         "I > 2 .AND. X < 1 .AND. S = 'A'"},
        true);
  set_exact = true;
  check({"S = 'AB'", "S = 'ABC  '", "'ABC ' = S", "S < 'ABCD'"}, true);
}

TEST_F(QuickEval, TextsKeepTheirWidthAndLength) {
  set_text("S", "ABC   ");
  set_text("T", "xy");
  check(
      {"S + T", "S - T", "T + S + T", "'lit'", "S", "'a' + 'b'", "S - 'z' - 'w'", "IIF(T = 'x', 'yes', 'no')",
       "IIF(T = 'q', S, T + '!')", "IIF(.F., 1, IIF(.T., 2, 3))", "IIF(T > 'a', 1.5, 2)"},
      true);
  std::string long_text(200, 'q');
  set_text("L", long_text);
  check({"L + L", "L - L + 'end'"}, true);
}

TEST_F(QuickEval, FieldsOfTheCurrentAreaBeforeVariables) {
  set_int("AGE", 999);  // hidden by the field
  set_int("ONLY", 3);
  check({"AGE", "AGE > 50", "AGE + ONLY", "PAY", "PAY * 2", "NAME", "NAME = 'Smi'", "NAME + '!'", "BORN",
         "BORN + 30", "BORN - BORN", "OK", ".NOT. OK", "N", "N * AGE", "BIG", "BIG + 1", "M->AGE"},
        true);
  table_goto(work_areas[1], 2);  // blanks, stars and a fraction in an integer field
  check({"AGE", "PAY", "PAY > 0", "NAME", "BORN", "BORN + 1", "OK", "N", "BIG"}, true);
  set_fields = true;
  work_areas[1].fields[1].out_of_list = 1;  // AGE outside SET FIELDS: the variable shows
  check({"AGE", "AGE + 1"}, true);
}

TEST_F(QuickEval, DatesAsNumbers) {
  ValueSlot d{};
  d.type = VT_DATE;
  d.real = 2451545;
  set("D", d);
  ValueSlot blank{};
  blank.type = VT_DATE;
  set("B", blank);
  check({"D + 1", "1 + D", "D - 10", "D - D", "D - B", "B + 5", "D > B", "D = D"}, true);
}

TEST_F(QuickEval, TheRestIsLeftToTheFullEvaluator) {
  set_int("I", 5);
  set_text("S", "abc");
  check({"I ** 2", "I ^ 2", "NOSUCH", "NOSUCH + 1", "S + 1", "I + S", "S * 2", "I .AND. .T.", ".NOT. I", "-S",
         "IIF(I, 1, 2)", "RECNO()", "A->AGE", "PEOPLE->AGE", "S = 1"},
        false);
  VariableRef ref{};
  ref.name = uint16_t(name_lookup("ARR", 1));
  ref.area = -1;
  ref.subscripts = 1;
  ref.subscript1 = 3;
  var_create_array(ref, 0);
  check({"ARR[1]", "ARR", "ARR + 1"}, false);
}

TEST_F(QuickEval, BuiltInsThatOnlyComputeRunAsTheFullEvaluatorRunsThem) {
  set_int("I", 5);
  set_num("X", 2.75, 10, 2);
  set_text("S", "abc");
  ValueSlot d{};
  d.type = VT_DATE;
  d.real = 2451545;
  set("D", d);
  check({"LEN(S)",
         "UPPER(S)",
         "LOWER('AbC')",
         "STR(I)",
         "STR(X, 8, 2)",
         "STR(I * 7919, 9)",
         "'N' + STR(MOD(I * 7919, 1000000000), 9)",
         "MOD(I, 3)",
         "MOD(-7, 3)",
         "MOD(X, 1)",
         "INT(X * 3)",
         "ROUND(X / 3, 2)",
         "ABS(-I)",
         "MAX(I, X)",
         "MIN(I, 2)",
         "SUBSTR(S, 2)",
         "SUBSTR(S, 2, 1)",
         "LEFT(S, 2) + RIGHT(S, 1)",
         "TRIM('ab  ') + 'x'",
         "LTRIM('  ab')",
         "REPLICATE('-', I)",
         "SPACE(3)",
         "AT('b', S)",
         "ASC(S)",
         "CHR(65)",
         "VAL('12.5')",
         "VAL(S)",
         "SQRT(16)",
         "EXP(1)",
         "LOG(10)",
         "STUFF(S, 2, 1, 'XY')",
         "ISALPHA(S)",
         "ISUPPER(S)",
         "ISLOWER(S)",
         "SOUNDEX('Smith')",
         "DAY(D)",
         "MONTH(D)",
         "YEAR(D)",
         "DOW(D)",
         "CDOW(D)",
         "CMONTH(D)",
         "DTOC(D)",
         "CTOD('03/15/70')",
         "LEN(NAME) + AGE",
         "UPPER(NAME) + S",
         "18 + MOD(I, 72)",
         "MOD(I * 37, 10000000) / 100",
         "STR(LEN(TRIM(NAME)) * 2, 4) + '|'",
         "LEN(SPACE(I) + S) > 7"},
        true);
  // What a built-in refuses is the full evaluator's to raise, nothing
  // changed meanwhile; built-ins that read more than their arguments are
  // left to it as well.
  check({"SUBSTR(S, 'x')", "STR('a')", "UPPER(I)", "LEN(I)", "MOD(S, 2)", "1 + LEN(I)",
         "LEFT(S, 1) + UPPER(I)", "RECNO()", "DATE()", "TIME()", "TRANSFORM(I, '999')"},
        false);
  // Then the same built-ins are taken again.
  check({"LEN(S)", "UPPER(S) + 'x'"}, true);
}

TEST_F(QuickEval, ItsPlansFollowTheirCode) {
  // One buffer, new code in it: the plan made of the old code is not used.
  set_int("I", 5);
  std::vector<uint8_t> code = compile("I + 1");
  Result first = run_quick(code);
  ASSERT_TRUE(first.quick);
  EXPECT_EQ(first.value.integer, 6);
  std::vector<uint8_t> other = compile("I * 3");
  ASSERT_EQ(other.size(), code.size());
  std::memcpy(code.data(), other.data(), code.size());
  Result second = run_quick(code);
  ASSERT_TRUE(second.quick);
  EXPECT_EQ(second.value.integer, 15);
  // A variable made afresh, of another type, is resolved afresh.
  set_text("I", "x");
  std::vector<uint8_t> text = compile("I + 'y'");
  EXPECT_EQ(std::string(run_quick(text).value.text), "xy");
  // A line too short for its expression is the full reader's error.
  std::vector<uint8_t> cut = compile("I + 'yz'");
  code_set(cut.data(), cut.data(), cut.data() + cut.size() - 4);
  ValueSlot v = start_slot();
  EXPECT_FALSE(expr_quick(v));
}

}  // namespace
