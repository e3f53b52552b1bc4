// CLOSE DATABASES and CLOSE ALL when one area fails to close: every other
// area is still closed, area 1 ends current and selected, and the failure
// is reported once all is done.
#include <gtest/gtest.h>

#include "engine/file_commands.h"
#include "interp/error.h"
#include "services/file_table.h"
#include "tests/engine/index_fixture.h"
#include "engine/area_commands.h"

namespace {

class CloseTest : public IndexTest {
 protected:
  // T1, T2 and T3 open in areas 1 to 3, T2 with an unwritten append and its
  // file entry closed underneath: the close of area 2 fails.
  void open_three_with_failing_second() {
    for (int n = 1; n <= 3; ++n) {
      std::string name = "T" + std::to_string(n) + ".DBF";
      create(n, name.c_str(), {{"NAME", 'C', 10, 0}});
      append_raw(n, {"ROW"});
      area_close(n);
      area_select(n);
      run(("USE T" + std::to_string(n)).c_str());
    }
    append_raw(2, {"UNWRITTEN"});
    file_close(work_areas[2].table_file);
    area_select(3);
    area_selected = 3;
  }
  static void expect_all_closed_in_area_1() {
    for (int n = 0; n < MAX_WORK_AREAS; ++n) EXPECT_FALSE(area_is_open(n)) << "area " << n;
    EXPECT_EQ(area_current, 1);
    EXPECT_EQ(area_current_ptr, &work_areas[1]);
    EXPECT_EQ(area_selected, 1);
  }
};

TEST_F(CloseTest, OneFailingAreaDoesNotKeepTheOthersOpen) {
  for (const char* command : {"CLOSE DATABASES", "CLOSE ALL"}) {
    SCOPED_TRACE(command);
    open_three_with_failing_second();
    int error = RAISED(run(command));
    EXPECT_GT(error, 0);
    expect_all_closed_in_area_1();
    EXPECT_EQ(guard_depth, 0);
    // Nothing left open: the tables can be reopened at once.
    EXPECT_EQ(RAISED(run("USE T3")), -1);
    area_close(1);
  }
}

TEST_F(CloseTest, ClosingSucceedsQuietlyWithoutFaults) {
  create(2, "KEEP.DBF", {{"NAME", 'C', 10, 0}});
  append_raw(2, {"KEPT"});
  area_select(2);
  EXPECT_EQ(RAISED(area_close_databases()), -1);
  expect_all_closed_in_area_1();
  run("USE KEEP");
  EXPECT_EQ(work_areas[1].record_count, 1);
}

}  // namespace
