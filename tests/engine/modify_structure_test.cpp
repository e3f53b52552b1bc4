// MODIFY STRUCTURE's rebuild of a table: the records carried over field by
// field by name through the conversions of APPEND FROM, the old files kept
// as backups, the index files made anew for the new fields; a disk failing
// at any point before the new files are in place leaves the table, its
// memo file and its index as they were, and the area as it was.
#include "engine/modify_structure.h"
#include "screen/status_line.h"
#include "tests/engine/exchange_fixture.h"

namespace {

FieldDescription field(const char* name, uint8_t type, int length, int decimals = 0) {
  FieldDescription f{};
  std::snprintf(f.name, sizeof f.name, "%s", name);
  f.type = type;
  f.length = length;
  f.decimals = decimals;
  return f;
}

class ModifyStructureTest : public ExchangeTest {
 protected:
  // PEOPLE open in area 1 with the index PN on NAME and PA on AGE, PN
  // controlling.
  void open_people() {
    make_people();
    run("USE PEOPLE");
    run("INDEX ON NAME TO PA");
    run("INDEX ON STR(AGE, 3) TO PB");
    run("SET INDEX TO PA, PB");
  }
  std::string field_text(int field) { return field_bytes(1, field); }
};

TEST_F(ModifyStructureTest, RecordsAreCarriedOverByNameWithTheirConversions) {
  open_people();
  std::string old_table = get("WORK/PEOPLE.DBF"), old_memo = get("WORK/PEOPLE.DBT");
  // AGE is left out: the index on it cannot be made again, which is
  // reported once the rest is done.
  EXPECT_EQ(
      RAISED(table_restructure({field("NOTE", 'M', 10), field("NAME", 'C', 12), field("PRICE", 'N', 6, 1),
                                field("BORN", 'C', 8), field("OK", 'L', 1), field("CITY", 'C', 5)})),
      ERR_VARIABLE_NOT_FOUND);
  WorkArea& a = work_areas[1];
  ASSERT_TRUE(a.flags & AREA_OPEN);
  EXPECT_EQ(a.lock_state, LOCK_EXCLUSIVE);
  EXPECT_EQ(a.field_count, 6);
  EXPECT_EQ(a.record_count, 4);
  char alias[11];
  EXPECT_STREQ(name_text(a.alias, alias), "PEOPLE");
  EXPECT_EQ(get("WORK/PEOPLE.BAK"), old_table);
  EXPECT_EQ(get("WORK/PEOPLE.TBK"), old_memo);
  // clang-format off
  struct Want { const char* name; const char* price; const char* born; const char* memo; bool deleted; } want[] = {
      {"AB          ", "  12.5", "03/01/60", "short note", false},
      {"Say \"hi\"    ", "  -0.5", "  /  /  ", "", false},
      {"Иван        ", "100000", "12/21/26", "", false},  // too wide with the decimal
      {"GONE        ", "   1.0", "12/31/99", "deleted one", true},
  };
  // clang-format on
  for (int r = 1; r <= 4; ++r) {
    SCOPED_TRACE(r);
    table_goto(a, r);
    const Want& w = want[r - 1];
    EXPECT_EQ(a.record[0] == '*', w.deleted);
    EXPECT_EQ(field_text(1), to_cp866(w.name));
    EXPECT_EQ(field_text(2), w.price);
    EXPECT_EQ(field_text(3), w.born);
    EXPECT_EQ(field_text(5), "     ");
    if (r == 3) EXPECT_EQ(memo_text(1, 0), std::string(700, 'x') + "end");
    else EXPECT_EQ(memo_text(1, 0), w.memo);
  }
  table_goto(a, 1);
  EXPECT_EQ(field_text(4), "T");
  // The index on NAME was made anew with the longer key; the one on AGE is
  // left out.
  ASSERT_GE(a.first_index, 0);
  EXPECT_EQ(a.controlling_index, a.first_index);
  EXPECT_EQ(index_key_length(a.first_index), 12);
  EXPECT_EQ(index_next(a.first_index), -1);
  std::vector<Entry> entries;
  EXPECT_EQ(check_tree(a.first_index, &entries), "");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].second, 1u);  // AB, GONE, Say, Иван
  EXPECT_EQ(entries[1].second, 4u);
  EXPECT_EQ(entries[3].second, 3u);
  EXPECT_EQ(work_files(), (std::set<std::string>{"PEOPLE.BAK", "PEOPLE.DBF", "PEOPLE.DBT", "PEOPLE.TBK",
                                                 "PA.IDX", "PB.IDX"}));
}

TEST_F(ModifyStructureTest, WithoutMemoFieldsTheOldMemoFileIsOnlyTheBackup) {
  open_people();
  EXPECT_EQ(RAISED(table_restructure({field("NAME", 'C', 8), field("PRICE", 'N', 8, 2)})),
            ERR_VARIABLE_NOT_FOUND);
  WorkArea& a = work_areas[1];
  EXPECT_EQ(a.field_count, 2);
  ASSERT_GE(a.first_index, 0);
  EXPECT_EQ(index_next(a.first_index), -1);
  EXPECT_EQ(a.memo_file, -1) << "no memo field is left";
  EXPECT_FALSE(file_exists("C:\\WORK\\PEOPLE.DBT"));
  EXPECT_TRUE(file_exists("C:\\WORK\\PEOPLE.TBK"));
}

// Every point of the rebuild fails in turn: a write or a rename. Until the new files are in place the table,
// its memo file and its index are as they were, the area too; after that the new table is there whole with
// the old one as its backup.
TEST_F(ModifyStructureTest, AFailureLeavesTheOldTableOrTheWholeNewOne) {
  struct Arm {
    const char* what;
    TestFaultOp op;
    int dos_error;
    bool persist;
  } arms[] = {{"write", FAULT_WRITE, DOS_E_WRITE_FAULT, false},
              {"rename", FAULT_RENAME, DOS_E_ACCESS_DENIED, false}};
  for (const Arm& arm : arms) {
    int kept = 0;
    for (int n = 1; n < 80; ++n) {
      SCOPED_TRACE(std::string(arm.what) + " #" + std::to_string(n));
      open_people();
      table_goto(work_areas[1], 2);
      std::string table = get("WORK/PEOPLE.DBF"), memo = get("WORK/PEOPLE.DBT"), index = get("WORK/PA.IDX");
      test_fail_nth(arm.op, n, arm.dos_error, arm.persist);
      int error =
          RAISED(table_restructure({field("NAME", 'C', 20), field("AGE", 'N', 5), field("NOTE", 'M', 10)}));
      clear_faults();
      if (error == -1) {  // the whole rebuild got through
        area_close_all();
        break;
      }
      WorkArea& a = work_areas[1];
      ASSERT_TRUE(a.flags & AREA_OPEN);
      bool old = a.field_count == 6;
      if (old) {
        ++kept;
        EXPECT_EQ(a.current_record, 2);
        EXPECT_GE(a.first_index, 0);
      } else {
        EXPECT_EQ(a.field_count, 3);
      }
      area_close_all();
      if (old) {
        EXPECT_EQ(get("WORK/PEOPLE.DBF"), table);
        EXPECT_EQ(get("WORK/PEOPLE.DBT"), memo);
        EXPECT_EQ(get("WORK/PA.IDX"), index);
      } else {
        EXPECT_EQ(get("WORK/PEOPLE.BAK"), table);
        EXPECT_EQ(get("WORK/PEOPLE.TBK"), memo);
        EXPECT_EQ(RAISED(run("USE PEOPLE")), -1);
        EXPECT_EQ(work_areas[1].record_count, 4);
        area_close_all();
      }
      std::set<std::string> files = work_files();
      for (const char* f : {"PEOPLE.BAK", "PEOPLE.TBK"}) files.erase(f);
      EXPECT_EQ(files, (std::set<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "PA.IDX", "PB.IDX"}))
          << "no work file left behind";
    }
    EXPECT_GT(kept, 1) << arm.what;
  }
}

TEST_F(ModifyStructureTest, ASharedTableIsRefusedBeforeAnythingChanges) {
  make_people();
  set_exclusive = false;
  run("USE PEOPLE");
  set_status = false;
  set_scoreboard = true;
  status_line.mode = "MINE";
  EXPECT_EQ(RAISED(run("MODIFY STRUCTURE")), ERR_EXCLUSIVE_REQUIRED);
  EXPECT_FALSE(set_status);
  EXPECT_TRUE(set_scoreboard);
  EXPECT_STREQ(status_line.mode, "MINE");
  status_line = StatusLineState{};
  area_close_all();
  EXPECT_EQ(work_files(), (std::set<std::string>{"PEOPLE.DBF", "PEOPLE.DBT"}));
}

}  // namespace
