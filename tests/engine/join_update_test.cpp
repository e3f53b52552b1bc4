// JOIN and UPDATE on a small stock and sales fixture: every pair that meets
// the condition with the fields it is given (memo texts copied), a
// relation into the other area lifted for the walk, several sales of one
// code applied in their order both by the merge of two ordered tables and
// by lookups in the index, and the refusals.
#include "services/console.h"
#include "tests/engine/exchange_fixture.h"

namespace {

// Tests here run JOIN or UPDATE on freshly made tables, close the areas and open the result again,
// so they compare what reached the disk. use_both sets the scene with STOCK selected in area 1 and
// SALES in area 2, and rows turns a table into one string for comparison. JOIN results go to a
// table JN, while UPDATE changes STOCK itself, so a test that updates twice has to build the
// tables anew.
class JoinUpdateTest : public ExchangeTest {
 protected:
  // STOCK (area 1): CODE C 4, NAME C 8, QTY N 5, NOTE M, in CODE order.
  // SALES (area 2): CODE C 4, QTY N 5, DAY D, in no order, one deleted.
  void SetUp() override {
    ExchangeTest::SetUp();
    make_tables();
  }
  // C1 has no sale and Z9 has no stock record, so both kinds of unmatched row are present. Kept
  // apart from SetUp so that a test can call it again between rounds.
  void make_tables() {
    create(1, "STOCK.DBF",
           {{"CODE", 'C', 4, 0}, {"NAME", 'C', 8, 0}, {"QTY", 'N', 5, 0}, {"NOTE", 'M', 10, 0}});
    add({"A1", "bolt", "   10"}, "bolt note");
    add({"A2", "nut", "   20"}, "");
    add({"B1", "screw", "    5"}, "screw note");
    add({"C1", "washer", "    0"}, "");
    create(2, "SALES.DBF", {{"CODE", 'C', 4, 0}, {"QTY", 'N', 5, 0}, {"DAY", 'D', 8, 0}});
    for (const std::vector<std::string>& row :
         std::vector<std::vector<std::string>>{{"B1", "    1", "20240102"},
                                               {"A1", "    3", "20240101"},
                                               {"Z9", "    7", "20240103"},
                                               {"A1", "    2", "20240102"},
                                               {"A2", "    4", "20240104"},
                                               {"A2", "    9", "20240105"}})
      append_raw(2, row);
    WorkArea& s = work_areas[2];
    // Record 6, the A2 sale of 9, gets the deletion mark in its first byte; the change is made in
    // the record buffer and has to be written back.
    table_goto(s, 6);
    s.record[0] = '*';
    table_write_record(s);
    area_close_all();
  }

  // Area 1 is selected last, because the commands under test act on the selected area.
  void use_both() {
    run("SELECT 2");
    run("USE SALES");
    run("SELECT 1");
    run("USE STOCK");
  }

  // The records of area n, each as its fields' texts with trailing blanks
  // cut, joined by '|'; records by ' / '.
  static std::string rows(int n) {
    WorkArea& a = work_areas[size_t(n)];
    std::string out;
    // Goes by record number, so an open index does not change the order of the text.
    for (int32_t r = 1; r <= a.record_count; ++r) {
      table_goto(a, r);
      if (r > 1) out += " / ";
      for (int f = 0; f < a.field_count; ++f) {
        // Memo contents are compared through memo_text instead.
        if (a.fields[f].type == 'M') continue;
        std::string v = field_bytes(n, f);
        v.erase(v.find_last_not_of(' ') + 1);
        // Leading blanks go too, so "   10" reads as 10; a field of blanks is already empty here
        // and stays so.
        v.erase(0, v.find_first_not_of(' ') == std::string::npos ? v.size() : v.find_first_not_of(' '));
        if (f) out += '|';
        out += v;
      }
    }
    return out;
  }

  // Successive calls reuse the name JN, so the table left on disk is the one from the last call.
  std::string joined(const char* command) {
    use_both();
    run(command);
    area_close_all();
    run("USE JN");
    std::string out = rows(1);
    area_close_all();
    return out;
  }
};

// Pairs come out by STOCK record, then by SALES record. Without FIELDS the result has the STOCK
// fields and then those of SALES whose names are new, so QTY is the stock's 10 and only DAY is
// added. In the second case screw, with 5, pairs with the sales of 7 and 9, and washer, with 0,
// with all six.
TEST_F(JoinUpdateTest, JoinWritesEveryPairThatMeetsTheCondition) {
  struct Case {
    const char* command;
    const char* rows;
  } cases[] = {
      {"JOIN WITH SALES TO JN FOR CODE = SALES->CODE",
       "A1|bolt|10|20240101 / A1|bolt|10|20240102 / A2|nut|20|20240104 / A2|nut|20|20240105 / "
       "B1|screw|5|20240102"},
      {"JOIN WITH B TO JN FOR QTY < SALES->QTY FIELDS NAME, B->QTY",
       "screw|7 / screw|9 / washer|1 / washer|3 / washer|7 / washer|2 / washer|4 / washer|9"},
      {"JOIN WITH SALES TO JN FOR .F.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(joined(c.command), c.rows);
  }
  // With deleted records hidden, A2 keeps only its sale of 4; the cases above counted the deleted
  // 9 as well.
  set_deleted = true;
  EXPECT_EQ(joined("JOIN WITH 2 TO JN FOR CODE = SALES->CODE .AND. CODE = \"A2\""), "A2|nut|20|20240104");
  set_deleted = false;
  run("USE JN");
  EXPECT_EQ(memo_text(1, 3), "");
  area_close_all();
  // Five pairs result: records 1 and 2 are A1, 3 and 4 are A2, and 5 is B1.
  joined("JOIN WITH SALES TO JN FOR CODE = SALES->CODE");
  run("USE JN");
  run("GO 2");
  EXPECT_EQ(memo_text(1, 3), "bolt note") << "each pair has its own copy of the memo text";
  run("GO 5");
  EXPECT_EQ(memo_text(1, 3), "screw note");
}

TEST_F(JoinUpdateTest, ARelationIntoTheOtherAreaDoesNotHoldItsWalk) {
  use_both();
  run("SELECT 2");
  run("INDEX ON CODE TO SCODE");
  run("SELECT 1");
  run("SET RELATION TO CODE INTO SALES");
  // QTY = 20 picks A2 alone, and the second condition holds for every sale. Were the relation
  // still in force, area 2 would be tied to the sales of A2 instead of running through all six.
  run("JOIN WITH SALES TO JN FOR QTY = 20 .AND. SALES->QTY > 0");
  run("GO 1");
  run("SELECT 2");  // brings the related area in step
  EXPECT_EQ(field_bytes(2, 0), "A1  ") << "the relation is back after JOIN";
  run("SELECT 1");
  area_close_all();
  run("USE JN");
  EXPECT_EQ(rows(1),
            "A2|nut|20|20240101 / A2|nut|20|20240102 / A2|nut|20|20240104 / A2|nut|20|20240105 / "
            "A2|nut|20|20240102 / A2|nut|20|20240103")
      << "every record of the other area, in its index order";
}

TEST_F(JoinUpdateTest, UpdateAppliesEverySaleOfACodeInTurn) {
  // A1 goes 10 - 3 - 2 = 5, A2 20 - 4 - 9 = 7 and B1 5 - 1 = 4. NAME collects the quantities as
  // they are applied, so it shows their order; "bolt,3,2" just fills its eight characters.
  const char* want = "A1|bolt,3,2|5 / A2|nut,4,9|7 / B1|screw,1|4 / C1|washer|0";
  // The plain form needs both tables in CODE order, so SALES gets an index; RANDOM leaves SALES
  // unordered and looks each code up in an index on STOCK.
  for (bool random : {false, true}) {
    SCOPED_TRACE(random ? "RANDOM" : "in order");
    use_both();
    if (random) {
      run("INDEX ON CODE TO STOCKC");
    } else {
      run("SELECT 2");
      run("INDEX ON CODE TO SCODE");
      run("SELECT 1");
    }
    std::string command =
        "UPDATE ON CODE FROM SALES REPLACE QTY WITH QTY - SALES->QTY, NAME WITH TRIM(NAME) + \",\" + "
        "LTRIM(STR(B->QTY))";
    run((command + (random ? " RANDOM" : "")).c_str());
    area_close_all();
    run("USE STOCK");
    EXPECT_EQ(rows(1), want);
    area_close_all();
    // The update is now in STOCK on disk, and the second round must start from the first
    // quantities.
    make_tables();
  }
}

TEST_F(JoinUpdateTest, Refusals) {
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {"JOIN WITH NOSUCH TO JN FOR .T.", 137},
      {"JOIN WITH STOCK TO JN FOR .T.", 139},
      {"JOIN WITH SALES TO SALES FOR .T.", 132},
      {"JOIN WITH SALES TO JN FOR CODE", 127},
      {"JOIN WITH SALES TO JN FOR .T. FIELDS CODE, SALES->CODE", 156},
      {"UPDATE ON CODE FROM SALES REPLACE QTY WITH 1 RANDOM", 122},
      {"UPDATE ON NAME FROM SALES REPLACE QTY WITH 1", 129},
      {"UPDATE ON CODE FROM SALES REPLACE SALES->QTY WITH 1", 219},
      {"UPDATE ON CODE FROM NOSUCH REPLACE QTY WITH 1", 137},
      {"UPDATE ON CODE FROM SALES REPLACE QTY WITH QTY * 100000", 159},
  };
  // Taken before the first command, so a refused JOIN that left a part of its table behind would
  // show up as an extra file. In the last case even the smallest stock that has a sale gives 5 *
  // 100000 = 500000, too wide for the five digits of QTY.
  std::set<std::string> files = work_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    use_both();
    EXPECT_EQ(RAISED(run(c.command)), c.error);
    area_close_all();
    EXPECT_EQ(work_files(), files);
  }
  // CODE is numeric here but character in STOCK, so the two keys cannot be compared.
  create(3, "OTHER.DBF", {{"CODE", 'N', 4, 0}});
  area_close_all();
  use_both();
  run("SELECT 3");
  run("USE OTHER");
  run("SELECT 1");
  EXPECT_EQ(RAISED(run("UPDATE ON CODE FROM OTHER REPLACE QTY WITH 1")), 301);
}

// On a shared table UPDATE takes the file lock for its whole run: a record
// another user holds stops it before anything changes.
TEST_F(JoinUpdateTest, UpdateOfASharedTableNeedsTheWholeFile) {
  set_exclusive = false;
  use_both();
  run("SELECT 2");
  run("INDEX ON CODE TO SCODE");
  run("SELECT 1");
  // The other station holds record 2 until finish_station, so the first UPDATE is refused and the
  // same command succeeds afterwards.
  Station other = start_station([this] {
    run("USE STOCK");
    run("GO 2");
    run("? RLOCK()");
  });
  const char* command = "UPDATE ON CODE FROM SALES REPLACE QTY WITH QTY - SALES->QTY";
  EXPECT_EQ(RAISED(run(command)), 702);
  EXPECT_TRUE(finish_station(other));
  // Record 1 comes before the locked one and has sales of its own, so its untouched 10 shows that
  // nothing was applied before the refusal.
  run("GO 1");
  EXPECT_EQ(field_bytes(1, 2), "   10");
  run(command);
  EXPECT_EQ(work_areas[1].lock_state, LOCK_NONE) << "the automatic lock ends with the command";
  area_close_all();
  set_exclusive = true;
  run("USE STOCK");
  EXPECT_EQ(rows(1), "A1|bolt|5 / A2|nut|7 / B1|screw|4 / C1|washer|0");
}

TEST_F(JoinUpdateTest, EscEndsJoinWithoutATable) {
  std::set<std::string> files = work_files();
  use_both();
  set_escape = true;
  // 0x011B is the Esc key, queued before JOIN starts.
  test_push_key(0x011B);
  test_advance_ticks(1);
  run("JOIN WITH SALES TO JN FOR .T.");
  // The break is reported through this flag and not as an error; it is a global, so it is cleared
  // before going on.
  EXPECT_TRUE(break_flag);
  break_flag = false;
  set_escape = false;
  area_close_all();
  EXPECT_EQ(work_files(), files);
}

}  // namespace
