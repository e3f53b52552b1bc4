// SUM and TOTAL on small tables where a transcript cannot show the fault:
// fields hidden by SET FIELDS left out of the columns and of the new table,
// TOTAL failing inside its walk (area 0 closed, the rows written so far a
// valid table) and TOTAL refusing to write over its own source.
#include "engine/aggregate.h"

#include <string>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/error.h"
#include "interp/variables.h"
#include "platform/test_hooks.h"
#include "services/output.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"
#include "base/set_words.h"

namespace {

class AggregateTest : public EngineTest {
 protected:
  std::string output;

  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    set_talk = true;
    set_headings = true;
    set_safety = false;
    create(1, "T.DBF", {{"N1", 'N', 3, 0}, {"N2", 'N', 4, 1}, {"C", 'C', 2, 0}});
    // clang-format off
    for (auto r : {std::vector<std::string>{"  1", " 1.5", "a"}, {"  1", " 2.0", "a"},
                   {"  2", " 3.0", "b"}, {"  3", " 4.0", "c"}})
      // clang-format on
      append_raw(1, r);
    table_goto(work_areas[1], 1);
    test_capture_output(&output);
  }
  void TearDown() override {
    test_capture_output(nullptr);
    set_fields = false;
    EngineTest::TearDown();
  }

  int run(const std::string& source, void (*handler)()) {
    int n = compile_line(source.c_str(), command_area, COMMAND_AREA_SIZE);
    EXPECT_GT(n, 0) << source;
    code_set(command_area + 1, command_area, command_area + n);
    try {
      handler();
    } catch (const ErrorRaised& e) {
      return e.number;
    }
    return 0;
  }

  struct Header {
    int32_t count;
    int header_length;
    int record_length;
    size_t size;
  };
  Header header_of(const std::string& path) {
    std::string f = get(path);
    if (f.size() < 12) return {-1, 0, 0, f.size()};
    auto u8 = [&](int i) { return int(uint8_t(f[size_t(i)])); };
    return {u8(4) | u8(5) << 8 | u8(6) << 16 | u8(7) << 24, u8(8) | u8(9) << 8, u8(10) | u8(11) << 8,
            f.size()};
  }
};

TEST_F(AggregateTest, HiddenFieldsStayOutOfColumnsAndNewTable) {
  set_fields = true;
  work_areas[1].fields[0].out_of_list = 1;  // N1
  EXPECT_EQ(run("SUM", cmd_sum), 0);
  std::string screen = test_screen_dump();
  EXPECT_EQ(screen.find("N1"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n     N2\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\n   10.5"), std::string::npos) << screen;

  EXPECT_EQ(run("TOTAL ON C TO OUT", cmd_total), 0);
  Header h = header_of("WORK/OUT.DBF");
  EXPECT_EQ(h.header_length, 32 + 2 * 32 + 1);  // N2 and C
  EXPECT_EQ(h.record_length, 1 + 4 + 2);
  EXPECT_EQ(h.count, 3);
}

TEST_F(AggregateTest, ErrorInsideTotalLeavesAreaZeroClosedAndTableValid) {
  // The condition fails on the fourth record, in the third run.
  int error = run("TOTAL ON N1 TO OUT FOR IIF(N1 = 3, NOSUCH, .T.)", cmd_total);
  EXPECT_NE(error, 0);
  EXPECT_FALSE(work_areas[0].flags & AREA_OPEN);
  Header h = header_of("WORK/OUT.DBF");
  ASSERT_GE(h.count, 1);
  size_t data_end = size_t(h.header_length) + size_t(h.count) * size_t(h.record_length);
  EXPECT_TRUE(h.size == data_end || h.size == data_end + 1) << h.size;
  std::string f = get("WORK/OUT.DBF");
  EXPECT_EQ(f.substr(size_t(h.header_length), 8), "   1 3.5");  // first run summed
}

TEST_F(AggregateTest, TotalRefusesItsOwnOpenSource) {
  EXPECT_EQ(run("TOTAL ON C TO T", cmd_total), 132);
  EXPECT_FALSE(work_areas[0].flags & AREA_OPEN);
  area_close_all();
  Header h = header_of("WORK/T.DBF");
  EXPECT_EQ(h.count, 4);
  EXPECT_EQ(h.header_length, 32 + 3 * 32 + 1);
}

}  // namespace
