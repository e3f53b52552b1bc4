// Table-state and environment functions evaluated from compiled text: the
// ERROR() number table, INKEY()'s key map and waits, DISKSPACE() on a large
// drive, and the work-area functions against an open table.
#include "interp/func_state.h"

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/eval.h"
#include "platform/bios.h"
#include "services/console.h"
#include "tests/engine/engine_fixture.h"

namespace {

class FuncTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    con_reset();
  }
  // The value of an expression, or error number -n.
  ValueSlot eval(const char* text, int* error = nullptr) {
    uint8_t code[256];
    LexState lex;
    lex_init(lex, text);
    int n = compile_expr(lex, code, sizeof code);
    EXPECT_GT(n, 0) << text;
    code_set(code, code, code + n);
    ValueSlot v{};
    int e = RAISED(expr_eval_flags(v, EVAL_KEEP_INTEGERS));
    if (error) *error = e;
    return v;
  }
};

}  // namespace

TEST(ErrorNumbers, InternalToExternal) {
  struct Case {
    int internal, external;
  } cases[] = {{200, 10},   {129, 12}, {137, 13}, {228, 17}, {224, 31},   {301, 107}, {302, 9},
               {303, 62},   {901, 11}, {902, 67}, {904, 78}, {905, 58},   {906, 61},  {240, 45},
               {101, 1101}, {120, 1},  {100, 6},  {906, 61}, {999, 1999}, {903, 1903}};
  for (const Case& c : cases) EXPECT_EQ(error_external_number(c.internal), c.external) << c.internal;
}

TEST(InkeyKeys, Mapping) {
  struct Case {
    int key, value;
  } cases[] = {{315, 28}, {316, 60}, {8, 127},  {327, 1},  {328, 5}, {329, 18},  {331, 19}, {333, 4},
               {335, 6},  {336, 24}, {337, 3},  {338, 22}, {339, 7}, {371, 26},  {372, 2},  {373, 23},
               {374, 30}, {375, 29}, {388, 31}, {385, 19}, {387, 4}, {'a', 'a'}, {400, 144}};
  for (const Case& c : cases) EXPECT_EQ(inkey_map_key(c.key), c.value) << c.key;
}

TEST_F(FuncTest, InkeyWaits) {
  EXPECT_EQ(eval("INKEY()").integer, 0);
  uint32_t before = bios_ticks();
  ValueSlot v = eval("INKEY(0.01)");  // shorter than a tick: one poll, no endless wait
  EXPECT_EQ(v.integer, 0);
  EXPECT_EQ(bios_ticks() - before, 1u);
  before = bios_ticks();
  EXPECT_EQ(eval("INKEY(1)").integer, 0);
  EXPECT_EQ(bios_ticks() - before, 19u);  // 18 ticks a second, and the first poll
  test_push_key(0x3B00);                  // F1
  EXPECT_EQ(eval("INKEY(0)").integer, 28);
  int error = 0;
  eval("INKEY(-1)", &error);
  EXPECT_EQ(error, ERR_BAD_ARGUMENT);
}

TEST_F(FuncTest, DiskspaceOnLargeDrive) {
  test_set_free_space(int64_t(500) << 30);
  ValueSlot v = eval("DISKSPACE()");
  EXPECT_EQ(v.type, VT_INTEGER);
  EXPECT_GT(v.integer, 2000000000);  // no wrap to a negative count
  test_set_free_space(-1);
}

TEST_F(FuncTest, WorkAreaState) {
  create(2, "T.DBF", {{"NAME", 'C', 10, 0}});
  append_raw(2, {"ANNA"});
  table_goto(work_areas[2], 2);
  name_table[work_areas[2].alias = uint16_t(name_lookup("T", 1))].flags = 2;
  EXPECT_EQ(eval("RECNO(2)").integer, 2);
  EXPECT_EQ(eval("EOF(2)").info, 1);
  EXPECT_EQ(eval("RECCOUNT(2)").integer, 1);
  EXPECT_STREQ(eval("FIELD(1, 2)").text, "NAME");
  EXPECT_STREQ(eval("FIELD(2, 2)").text, "");
  EXPECT_STREQ(eval("ALIAS(2)").text, "T");
  EXPECT_EQ(eval("RECNO()").integer, 0);  // area 1 is closed
  work_areas[2].flags |= AREA_FOUND;
  EXPECT_EQ(eval("FOUND(2)").info, 0);  // never at the end of the file
  int error = 0;
  eval("RECNO(11)", &error);
  EXPECT_EQ(error, ERR_AREA_RANGE);
}
