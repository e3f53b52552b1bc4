// DISPLAY and LIST where a script cannot reach: an expression list longer
// than the width table (only compiled files can hold one), and Esc taken
// between records of a LIST that never pauses.
#include "screen/listing.h"

#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/handlers.h"
#include "interp/variables.h"
#include "platform/cp866.h"
#include "services/console.h"
#include "tests/engine/engine_fixture.h"

namespace {

class ListingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    con_reset();
    out_reset();
    set_console = true;
    set_printer = set_alternate = false;
    set_headings = true;
    set_escape = true;
    break_flag = false;
    create(1, "T.DBF", {{"N", 'N', 3, 0}});
    for (const char* n : {"  1", "  2", "  3", "  4", "  5"}) append_raw(1, {n});
    table_goto(work_areas[1], 1);
  }
  // The break flag and the count of waiting Esc keys are global; left set, they could stop a
  // listing in a later test.
  void TearDown() override {
    break_flag = false;
    con_ring.esc_count = 0;
    EngineTest::TearDown();
  }

  // Runs a compiled LIST or DISPLAY line; the error raised, 0 for none.
  int run(const char* source) {
    // A negative result is an error number with its sign turned; run() hands it back positive,
    // like a raised error.
    int n = compile_line(source, command_area, COMMAND_AREA_SIZE);
    if (n < 0) return -n;
    code_set_command_area();
    // Steps over the command byte, so the handler starts at its arguments; the byte itself picks
    // the handler below.
    ++code_ptr;
    con_clear_screen();
    con_set_cursor(0, 0);
    try {
      command_area[0] == 0x17 ? cmd_display() : cmd_list();
    } catch (const ErrorRaised& e) {
      return e.number;
    }
    return 0;
  }
  // Joins the first n screen rows with trailing blanks cut; an empty row adds just a line end.
  static std::string rows(int n) {
    std::string s;
    for (int r = 0; r < n; ++r) {
      std::string row = test_screen_row(r);
      row.erase(row.find_last_not_of(' ') + 1);
      s += row + "\n";
    }
    return s;
  }
};

// A list of n references to variable X, with the line end.
std::vector<uint8_t> reference_list(int n, int id) {
  // Each reference is three bytes, the id low byte first, with a 7 between two references: three
  // of them make 9 + 2 + 1 = 12 bytes.
  std::vector<uint8_t> code;
  for (int i = 0; i < n; ++i) {
    if (i) code.push_back(7);
    code.insert(code.end(), {CODE_NAME, uint8_t(id), uint8_t(id >> 8)});
  }
  code.push_back(CODE_LINE_END);
  return code;
}

TEST_F(ListingTest, ExpressionListIsBoundedByTheWidthTable) {
  int id = name_lookup("X", 1);
  ValueSlot v = text_value("ab");
  var_assign_by_name(id, v, 0);
  set_headings = false;
  // The guard word lies directly behind the table, so a width written one place too far would
  // change it.
  struct Widths {
    uint16_t w[LIST_MAX_COLUMNS];
    uint16_t after = 0xBEEF;
  } widths{};
  std::vector<uint8_t> full = reference_list(LIST_MAX_COLUMNS, id);
  code_set(full.data(), full.data(), full.data() + full.size());
  // Nine columns go to the record number, seven for it and two blanks. Each "ab" takes two and a
  // blank, except that the last has no blank, hence the -1.
  EXPECT_EQ(list_heading(1, full.data(), widths.w, false, false), 9 + LIST_MAX_COLUMNS * 3 - 1);
  std::vector<uint8_t> over = reference_list(LIST_MAX_COLUMNS + 1, id);
  code_set(over.data(), over.data(), over.data() + over.size());
  int raised = 0;
  try {
    list_heading(1, over.data(), widths.w, false, false);
  } catch (const ErrorRaised& e) {
    raised = e.number;
  }
  // The error must come before the extra width is stored, as the guard shows next.
  EXPECT_EQ(raised, 219);
  EXPECT_EQ(widths.after, 0xBEEF);
}

TEST_F(ListingTest, EscStopsListUnderSetEscapeOnly) {
  // The Esc is already waiting when LIST starts. The heading still appears, but no record does,
  // and the stop is told by break_flag, not by an error.
  con_ring.esc_count = 1;
  ASSERT_EQ(run("LIST"), 0);
  EXPECT_TRUE(break_flag);
  EXPECT_EQ(rows(3), "\nЗапись#    N\n\n"_cp);
  break_flag = false;
  set_escape = false;
  // Set again for the second run, which must print all five records with an Esc waiting.
  con_ring.esc_count = 1;
  ASSERT_EQ(run("LIST"), 0);
  EXPECT_FALSE(break_flag);
  EXPECT_EQ(rows(8),
            "\nЗапись#    N\n      1    1\n      2    2\n      3    3\n      4    4\n      5    5\n\n"_cp);
}

}  // namespace
