// PACK under failing file operations: whichever step fails, the table's
// records are all on the disk under the table's name (or, when only the
// last clean-up fails, under the hold name beside the packed table), no work
// file is left behind, and the area is still usable. INSERT with the disk
// full at its first append leaves the table as it was.
#include <dirent.h>

#include <set>

#include "engine/pack_zap.h"
#include "interp/code.h"
#include "interp/handlers.h"
#include "platform/dos.h"
#include "services/output.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

namespace {

class PackTest : public EngineTest {
 protected:
  std::string original;

  void SetUp() override {
    EngineTest::SetUp();
    set_talk = false;
    set_safety = false;
    set_carry = false;
    create(1, "PEOPLE.DBF", {{"NAME", 'C', 8, 0}, {"AGE", 'N', 3, 0}});
    const char* names[] = {"ERIN", "BOB", "ANN", "DAN", "CARL"};
    for (int i = 0; i < 5; ++i) {
      append_raw(1, {names[i], " 3" + std::to_string(i)});
      if (i == 1 || i == 3) work_areas[1].record[0] = '*';
    }
    area_close(1);
    original = get("WORK/PEOPLE.DBF");
    ASSERT_EQ(table_open(1, "PEOPLE.DBF", 0, -1, FILE_EXCLUSIVE), 0);
    area_select(1);
  }
  void TearDown() override {
    for (int op = 0; op < FAULT_OPS; ++op) test_fail_nth(TestFaultOp(op), 0, 0);
    test_fail_write_short(0);
    EngineTest::TearDown();
  }

  std::set<std::string> files() const {
    std::set<std::string> out;
    DIR* d = opendir(host("WORK").c_str());
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.insert(e->d_name);
    closedir(d);
    return out;
  }
  // The records' bytes of a table file (header skipped, end mark dropped).
  static std::string records(const std::string& file, int count) {
    return file.substr(97, size_t(count) * 12);
  }
};

TEST_F(PackTest, KeepsLiveRecordsInOrderAndLeavesNoWorkFile) {
  cmd_pack();
  WorkArea& a = work_areas[1];
  EXPECT_EQ(a.record_count, 3);
  EXPECT_EQ(a.lock_state, LOCK_EXCLUSIVE);
  area_close(1);
  std::string packed = get("WORK/PEOPLE.DBF");
  EXPECT_EQ(records(packed, 3),
            original.substr(97, 12) + original.substr(97 + 24, 12) + original.substr(97 + 48, 12));
  EXPECT_EQ(packed.size(), 97u + 36 + 1);
  EXPECT_EQ(files(), std::set<std::string>{"PEOPLE.DBF"});
}

TEST_F(PackTest, FailedStepLosesNothing) {
  struct Case {
    const char* what;
    TestFaultOp op;
    int n;
    int error;
  } cases[] = {
      {"moving the table aside", FAULT_RENAME, 1, 121},
      {"renaming the work table", FAULT_RENAME, 2, 121},
      {"writing the work table to disk", FAULT_COMMIT, 1, 157},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_fail_nth(c.op, c.n, DOS_E_ACCESS_DENIED);
    EXPECT_EQ(RAISED(cmd_pack()), c.error);
    test_fail_nth(c.op, 0, 0);
    EXPECT_EQ(get("WORK/PEOPLE.DBF"), original);
    EXPECT_EQ(files(), std::set<std::string>{"PEOPLE.DBF"});
    ASSERT_TRUE(work_areas[1].flags & AREA_OPEN);
    EXPECT_EQ(work_areas[1].record_count, 5);
    EXPECT_FALSE(work_areas[0].flags & AREA_OPEN);
  }
  // Nothing is held: the next PACK goes through.
  cmd_pack();
  EXPECT_EQ(work_areas[1].record_count, 3);
}

TEST_F(PackTest, WriteFaultAnywhereInTheCopyLeavesTheTable) {
  for (int n = 1; n < 30; ++n) {
    SCOPED_TRACE("write #" + std::to_string(n));
    TearDown();
    SetUp();
    test_fail_nth(FAULT_WRITE, n, DOS_E_WRITE_FAULT);
    int error = RAISED(cmd_pack());
    test_fail_nth(FAULT_WRITE, 0, 0);
    if (error == -1) {
      EXPECT_EQ(work_areas[1].record_count, 3);
      break;
    }
    EXPECT_EQ(get("WORK/PEOPLE.DBF"), original);
    EXPECT_EQ(files(), std::set<std::string>{"PEOPLE.DBF"});
  }
}

// The packed table is in place; the old one stays under the hold name,
// reported with 120, rather than being lost.
TEST_F(PackTest, FailedDeleteOfTheOldTableKeepsIt) {
  test_fail_nth(FAULT_DELETE, 1, DOS_E_ACCESS_DENIED);
  EXPECT_EQ(RAISED(cmd_pack()), 120);
  EXPECT_EQ(work_areas[1].record_count, 3);
  area_close(1);
  EXPECT_EQ(get("WORK/PEOPLE.B01"), original);
  EXPECT_EQ(get("WORK/PEOPLE.DBF").size(), 97u + 36 + 1);
}

TEST_F(PackTest, WorkNamesAvoidExistingFiles) {
  char work[FILE_NAME_SIZE], hold[FILE_NAME_SIZE];
  ASSERT_TRUE(pack_work_names("C:\\WORK\\PEOPLE.DBF", work, hold));
  EXPECT_STREQ(work, "C:\\WORK\\PEOPLE.BAK");
  EXPECT_STREQ(hold, "C:\\WORK\\PEOPLE.B01");
  put("WORK/PEOPLE.BAK", "mine");
  put("WORK/PEOPLE.B01", "mine too");
  ASSERT_TRUE(pack_work_names("C:\\WORK\\PEOPLE.DBF", work, hold));
  EXPECT_STREQ(work, "C:\\WORK\\PEOPLE.B02");
  EXPECT_STREQ(hold, "C:\\WORK\\PEOPLE.B03");
  // A table named X.BAK never takes its own name as the work name.
  ASSERT_TRUE(pack_work_names("C:\\WORK\\X.BAK", work, hold));
  EXPECT_STREQ(work, "C:\\WORK\\X.B01");
}

TEST_F(PackTest, InsertWithDiskFullAtTheFirstAppendLeavesTheTable) {
  table_goto(work_areas[1], 1);
  test_fail_write_short(1);
  static const uint8_t line[] = {28, 25};  // BLANK BEFORE
  code_set(line, line, line + 2);
  EXPECT_EQ(RAISED(cmd_insert()), 114);
  test_fail_write_short(0);
  EXPECT_EQ(work_areas[1].record_count, 5);
  area_close(1);
  EXPECT_EQ(get("WORK/PEOPLE.DBF"), original);
}

}  // namespace

namespace {

// The empty count is in the file's header once ZAP returns, before any
// later header update; TALK comes back as it was.
TEST_F(PackTest, ZapPutsTheEmptyCountInTheFileAtOnce) {
  set_talk = true;
  cmd_zap();
  EXPECT_TRUE(set_talk);
  std::string file = get("WORK/PEOPLE.DBF");
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(file.substr(4, 4), bytes({0, 0, 0, 0}));
  EXPECT_EQ(file.size(), 97u);
  EXPECT_EQ(work_areas[1].record_count, 0);
  area_close(1);
  EXPECT_EQ(get("WORK/PEOPLE.DBF").size(), 98u);
}

}  // namespace

namespace {

// PACK never lets go of the table: the packed file takes the old one's
// place while both stay open, so no open follows the work table's create
// (one made to fail would change nothing), the area holds the packed table
// under the table's name, and nobody else can open it.
TEST_F(PackTest, TableIsNeverClosedOnTheWay) {
  char before[FILE_NAME_SIZE];
  file_name(work_areas[1].table_file, before);
  test_fail_nth(FAULT_OPEN, 2, DOS_E_ACCESS_DENIED);  // the work table's create is the first
  EXPECT_EQ(RAISED(cmd_pack()), -1);
  test_fail_nth(FAULT_OPEN, 0, 0);
  WorkArea& a = work_areas[1];
  ASSERT_TRUE(a.flags & AREA_OPEN);
  EXPECT_EQ(a.record_count, 3);
  char name[FILE_NAME_SIZE];
  file_name(a.table_file, name);
  EXPECT_STREQ(name, before);
  EXPECT_LT(dos_open(before, DOS_ACCESS_READ | DOS_SHARE_DENY_NONE), 0);
  EXPECT_EQ(files(), std::set<std::string>{"PEOPLE.DBF"});
  area_close(1);
  EXPECT_EQ(get("WORK/PEOPLE.DBF").size(), 97u + 36 + 1);
}

}  // namespace
