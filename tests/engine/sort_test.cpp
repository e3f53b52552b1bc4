// SORT: the order of every key type and direction with its ties, the walk
// in natural order unless the scope follows the index, a table larger than
// the memory setting merged through scratch files to the same bytes as in
// memory, and every failure (a bad command, a write or read failing at any
// point, Esc) leaving the old target, the source and the folder as they were.
#include "engine/record_sort.h"
#include "services/console.h"
#include "tests/engine/exchange_fixture.h"

namespace {

class SortTest : public ExchangeTest {
 protected:
  void TearDown() override {
    sort_memory = SORT_MEMORY_DEFAULT;
    ExchangeTest::TearDown();
  }

  // T.DBF: ID C 2, NAME C 6, N N 6 2, D D, L L, with ties in every field.
  void make_ties() {
    create(1, "T.DBF",
           {{"ID", 'C', 2, 0}, {"NAME", 'C', 6, 0}, {"N", 'N', 6, 2}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}});
    // clang-format off
    const std::vector<std::vector<std::string>> rows = {
        {"01", "beta",  " 10.00", "19991231", "T"},
        {"02", "Alpha", " -5.50", "        ", "F"},
        {"03", "alpha", " 10.00", "20000101", "T"},
        {"04", "Beta",  "  0.00", "19991231", " "},
        {"05", "beta",  " -5.50", "20000101", "F"},
        {"06", "Яков",  "100.00", "19600301", "T"},
        {"07", "яков",  "      ", "19600301", "t"},
        {"08", "Alpha", " 10.00", "        ", "N"},
    };
    // clang-format on
    for (const std::vector<std::string>& row : rows) {
      std::vector<std::string> cp;
      for (const std::string& v : row) cp.push_back(to_cp866(v));
      append_raw(1, cp);
    }
    area_close_all();
  }

  // The first field of every record of a table, blank-separated.
  std::string first_fields(const char* table) {
    run((std::string("USE ") + table).c_str());
    WorkArea& a = work_areas[1];
    std::string out;
    for (int32_t r = 1; r <= a.record_count; ++r) {
      table_goto(a, r);
      if (!out.empty()) out += ' ';
      out.append(reinterpret_cast<const char*>(a.record + 1), a.fields[0].length);
    }
    area_close_all();
    return out;
  }

  // M.DBF: ID C 5, K C 1 (three values), NOTE M holding "note " + ID.
  void make_many(int count) {
    create(1, "M.DBF", {{"ID", 'C', 5, 0}, {"K", 'C', 1, 0}, {"NOTE", 'M', 10, 0}});
    uint32_t seed = 12345;
    for (int i = 1; i <= count; ++i) {
      seed = seed * 1103515245u + 12345u;
      char id[16];
      std::snprintf(id, sizeof id, "%05d", i);
      add({id, std::string(1, "ABC"[(seed >> 16) % 3])}, std::string("note ") + id);
    }
    area_close_all();
  }
};

TEST_F(SortTest, KeysOrderAsAskedAndTiesKeepTheirOrder) {
  make_ties();
  struct Case {
    const char* command;
    const char* ids;
  } cases[] = {
      {"SORT TO S ON NAME", "02 08 04 03 01 05 06 07"},
      {"SORT ON NAME/C TO S", "02 03 08 01 04 05 06 07"},
      {"SORT ON NAME /D TO S", "07 06 01 05 03 04 02 08"},
      {"SORT ON NAME/DC TO S", "06 07 01 04 05 02 03 08"},
      {"SORT ON N TO S", "02 05 04 07 01 03 08 06"},
      {"SORT ON N/D, NAME TO S", "06 08 03 01 04 07 02 05"},
      {"SORT ON D TO S", "02 08 06 07 01 04 03 05"},
      {"SORT ON D/D, N TO S", "05 03 04 01 07 06 02 08"},
      {"SORT ON L TO S", "02 04 05 08 01 03 06 07"},
      {"SORT ON L/D, NAME/C TO S", "03 01 06 07 02 08 04 05"},
      {"SORT ON NAME TO S NEXT 4", "02 04 03 01"},
      {"SORT ON N TO S FOR L", "07 01 03 06"},
      {"SORT ON ID/D TO S WHILE N > 0", "01"},
      {"SORT ON N TO S FIELDS ID, L", "02 05 04 07 01 03 08 06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run("USE T");
    run(c.command);
    area_close_all();
    EXPECT_EQ(first_fields("S"), c.ids);
  }
  run("USE S");
  EXPECT_EQ(work_areas[1].field_count, 2) << "FIELDS makes the new table's fields";
  EXPECT_EQ(record_bytes("S.DBF", 1), " 02F");
}

TEST_F(SortTest, TiesComeInNaturalOrderUnlessTheScopeFollowsTheIndex) {
  make_ties();
  run("USE T");
  run("INDEX ON NAME TO TN");
  run("SORT ON L TO S");  // every record: read in natural order
  run("GO TOP");
  run("SORT ON L TO S2 WHILE .T.");  // from the current record, in index order
  area_close_all();
  EXPECT_EQ(first_fields("S"), "02 04 05 08 01 03 06 07");
  EXPECT_EQ(first_fields("S2"), "02 08 04 05 03 01 06 07");
}

// A table far larger than the memory setting goes through runs in scratch
// files and merge passes, and gives the very files an in-memory sort gives.
TEST_F(SortTest, ATableLargerThanMemoryIsMergedToTheSameTable) {
  make_many(2000);
  std::set<std::string> files = work_files();
  run("USE M");
  run("SORT ON K TO INMEM");
  sort_memory = 1500;
  run("SORT ON K TO MERGED");
  area_close_all();
  EXPECT_EQ(get("WORK/MERGED.DBF"), get("WORK/INMEM.DBF"));
  EXPECT_EQ(get("WORK/MERGED.DBT"), get("WORK/INMEM.DBT"));
  files.insert({"INMEM.DBF", "INMEM.DBT", "MERGED.DBF", "MERGED.DBT"});
  EXPECT_EQ(work_files(), files) << "a scratch file stayed behind";
  run("USE MERGED");
  WorkArea& a = work_areas[1];
  ASSERT_EQ(a.record_count, 2000);
  std::string last;
  for (int32_t r = 1; r <= a.record_count; ++r) {
    table_goto(a, r);
    std::string key(reinterpret_cast<const char*>(a.record + 6), 1);
    std::string id(reinterpret_cast<const char*>(a.record + 1), 5);
    ASSERT_LT(last, key + id) << "record " << r;  // by key, equal keys by their order
    last = key + id;
    ASSERT_EQ(memo_text(1, 2), "note " + id);
  }
}

TEST_F(SortTest, RefusalsTouchNoFile) {
  make_people();
  std::set<std::string> files = work_files();
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {"SORT ON NOTE TO S", 602},          {"SORT ON NAME/X TO S", 200},
      {"SORT ON NOPE TO S", 129},          {"SORT ON NAME TO PEOPLE", 132},
      {"SORT ON NAME TO S FOR NAME", 127}, {"SORT ON NAME TO S FIELDS NAME, NAME", 156},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run("USE PEOPLE");
    EXPECT_EQ(RAISED(run(c.command)), c.error);
    area_close_all();
    EXPECT_EQ(work_files(), files);
  }
  EXPECT_EQ(RAISED(run("SORT ON NAME TO S")), 119);
}

// Every write, read and rename of SORT fails in turn for good (the scratch
// files' included): each run either gives the whole table or reports the
// failure with the old target, the source and the folder as they were.
TEST_F(SortTest, FailureAtEveryPointLeavesTheOldTarget) {
  make_many(120);
  sort_memory = 600;
  run("USE M");
  run("SORT ON K/D TO OUT");
  area_close_all();
  std::string want = get("WORK/OUT.DBF") + get("WORK/OUT.DBT");
  std::string source = get("WORK/M.DBF") + get("WORK/M.DBT");
  std::set<std::string> files = work_files();
  for (TestFaultOp op : {FAULT_WRITE, FAULT_READ, FAULT_RENAME}) {
    put("WORK/OUT.DBF", "old table");
    put("WORK/OUT.DBT", "old memo");
    int reported = 0;
    for (int n = 1; n < 2000; ++n) {
      SCOPED_TRACE("fault " + std::to_string(op) + " at call " + std::to_string(n));
      run("USE M");
      // A rename that failed for good could not put the old files back either.
      test_fail_nth(op, n, op == FAULT_RENAME ? DOS_E_ACCESS_DENIED : DOS_E_WRITE_FAULT, op != FAULT_RENAME);
      int error = RAISED(run("SORT ON K/D TO OUT"));
      clear_faults();
      RAISED(area_close_all());
      EXPECT_EQ(work_files(), files) << "a work or scratch file stayed behind";
      EXPECT_TRUE(get("WORK/M.DBF") + get("WORK/M.DBT") == source) << "the source changed";
      if (error == -1) {
        EXPECT_TRUE(get("WORK/OUT.DBF") + get("WORK/OUT.DBT") == want) << "not the sorted table";
        break;
      }
      EXPECT_EQ(get("WORK/OUT.DBF").substr(0, 9) + get("WORK/OUT.DBT").substr(0, 8), "old tableold memo")
          << "error " << error;
      ++reported;
    }
    EXPECT_GT(reported, op == FAULT_RENAME ? 0 : 10);
  }
}

TEST_F(SortTest, EscLeavesNoTableAndNoScratchFile) {
  make_many(300);
  sort_memory = 600;
  std::set<std::string> files = work_files();
  set_escape = true;
  run("USE M");
  // The keyboard is polled once a tick: the key arrives in a tick of its own.
  test_push_key(0x011B);
  test_advance_ticks(1);
  run("SORT ON K TO OUT");
  EXPECT_TRUE(break_flag);
  break_flag = false;  // as the command loop's break check leaves it
  area_close_all();
  EXPECT_EQ(work_files(), files);
  set_escape = false;
}

}  // namespace
