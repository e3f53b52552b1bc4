// DELETE, RECALL and REPLACE run on a small table: the counters' exact
// titles and counts of changed records only, the marks and stored values
// reaching the file, SET DELETED given back when RECALL fails inside its
// scope, and a REPLACE error raised only after the whole scope was walked.
#include "engine/record_commands.h"

#include <string>

#include "engine/scope.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/error.h"
#include "interp/variables.h"
#include "platform/cp866.h"
#include "services/output.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

namespace {

class RecordCommandsTest : public EngineTest {
 protected:
  std::string output;

  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    set_deleted = false;
    set_talk = true;
    create(1, "T.DBF", {{"N", 'N', 3, 0}, {"C", 'C', 4, 0}});
    for (const char* v : {"  1", "  2", "  3", "  4"}) append_raw(1, {v, "x"});
    table_goto(work_areas[1], 1);
    test_capture_output(&output);
  }
  void TearDown() override {
    test_capture_output(nullptr);
    set_deleted = false;
    EngineTest::TearDown();
  }
  static WorkArea& a() { return work_areas[1]; }

  // Compiles into the command area, as the dot prompt does.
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
  // The records as stored in the file, after the table was closed.
  std::string stored_records() {
    area_close_all();
    std::string file = get("WORK/T.DBF");
    if (file.size() < 10) return "";
    size_t header = uint8_t(file[8]) | uint8_t(file[9]) << 8;
    return file.substr(header, 4 * 8);
  }
  std::string file_marks() {
    std::string records = stored_records();
    std::string marks;
    for (size_t r = 0; r < records.size(); r += 8) marks += records[r];
    return marks;
  }
};

TEST_F(RecordCommandsTest, CountersCountOnlyChangedMarks) {
  struct Case {
    const char* source;
    void (*handler)();
    const char* title;
    int total;
  } cases[] = {
      {"DELETE FOR N > 2", cmd_delete, "Зп.удалено     "_cp, 2},
      {"DELETE ALL", cmd_delete, "Зп.удалено     "_cp, 2},
      {"RECALL NEXT 2", cmd_recall, "Зп.восстановлено"_cp, 0},  // at end of file
      {"RECALL ALL FOR N <> 3", cmd_recall, "Зп.восстановлено"_cp, 3},
      {"REPLACE ALL C WITH C", cmd_replace, "Замещений   "_cp, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.source, c.handler), 0) << c.source;
    EXPECT_STREQ(out_talk.title, c.title) << c.source;
    EXPECT_EQ(out_talk.total, c.total) << c.source;
  }
  EXPECT_EQ(file_marks(), "  * ");
}

TEST_F(RecordCommandsTest, RecallGivesSetDeletedBackOnEveryExit) {
  EXPECT_EQ(run("DELETE ALL", cmd_delete), 0);
  set_deleted = true;
  EXPECT_NE(run("RECALL ALL FOR N", cmd_recall), 0);  // not logical
  EXPECT_TRUE(set_deleted);
  EXPECT_EQ(run("RECALL ALL FOR N < 3", cmd_recall), 0);
  EXPECT_TRUE(set_deleted);
  EXPECT_EQ(out_talk.total, 2);
  EXPECT_EQ(file_marks(), "  **");
}

TEST_F(RecordCommandsTest, ReplaceStoresInOrderAndReportsOverflowAfterTheWalk) {
  EXPECT_EQ(run("REPLACE ALL N WITH N * 10, C WITH STR(N, 4)", cmd_replace), 0);
  table_goto(a(), 2);
  EXPECT_EQ(field_bytes(1, 0), " 20");
  EXPECT_EQ(field_bytes(1, 1), "  20");  // the second pair saw the first's value
  table_goto(a(), 1);
  EXPECT_EQ(run("REPLACE ALL N WITH 1000 + N", cmd_replace), 159);
  EXPECT_EQ(out_talk.total, 4);
  EXPECT_TRUE(a().flags & AREA_EOF);
  EXPECT_EQ(stored_records(), " ***  10 ***  20 ***  30 ***  40");
}

TEST_F(RecordCommandsTest, ReplaceRefusesTargetsThatAreNoFields) {
  EXPECT_EQ(run("REPLACE M->N WITH 1", cmd_replace), 226);
  EXPECT_EQ(run("REPLACE Q WITH 1", cmd_replace), 129);
  EXPECT_EQ(run("REPLACE C WITH 1", cmd_replace), 302);
  EXPECT_EQ(field_bytes(1, 0), "  1");
}

}  // namespace
