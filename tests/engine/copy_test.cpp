// COPY: the bytes of SDF, DELIMITED and structure-extended output, memo
// texts copied into the new memo file, the refusals that come before any
// file is touched, and a write failing at every point leaving the old
// target and the source as they were, with no work file behind.
#include "services/console.h"
#include "tests/engine/exchange_fixture.h"

namespace {

class CopyTest : public ExchangeTest {
 protected:
  // NAME C 5 "AB", AGE N 3 7, BORN D 1960-03-01 (the example record), then
  // a record with a blank date and logical.
  void make_small() {
    create(1, "S.DBF", {{"NAME", 'C', 5, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}});
    append_raw(1, {"AB", "  7", "19600301", "T"});
    append_raw(1, {"C D", "-12", "        ", " "});
    area_close_all();
  }
};

TEST_F(CopyTest, TextFormsWriteTheStoredBytes) {
  make_small();
  struct Case {
    const char* command;
    std::string bytes;
  } cases[] = {
      {"COPY TO X SDF", "AB     719600301T\r\nC D  -12         \r\n\x1A"},
      {"COPY TO X DELIMITED", "\"AB\",7,19600301,T\r\n\"C D\",-12,        ,\r\n\x1A"},
      {"COPY TO X DELIMITED WITH '", "'AB',7,19600301,T\r\n'C D',-12,        ,\r\n\x1A"},
      // Bare values under WITH BLANK, except those that hold a blank.
      {"COPY TO X DELIMITED WITH BLANK", "AB 7 19600301 T\r\n\"C D\" -12 \"        \" \r\n\x1A"},
      {"COPY TO X SDF FIELDS AGE, NAME", "  7AB   \r\n-12C D  \r\n\x1A"},
      {"COPY TO X SDF FOR AGE > 100", "\x1A"},
      {"COPY TO X.CSV DELIMITED NEXT 1", "\"AB\",7,19600301,T\r\n\x1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    run("USE S");
    run(c.command);
    std::string file = std::string(c.command).find(".CSV") != std::string::npos ? "X.CSV" : "X.TXT";
    EXPECT_EQ(get("WORK/" + file), c.bytes);
    area_close_all();
  }
}

TEST_F(CopyTest, DelimiterInsideAValueIsDoubled) {
  create(1, "Q.DBF", {{"NAME", 'C', 10, 0}, {"N", 'N', 2, 0}});
  append_raw(1, {"O'Brien", " 1"});
  append_raw(1, {"say \"x\"", " 2"});
  area_close_all();
  run("USE Q");
  run("COPY TO A DELIMITED WITH '");
  EXPECT_EQ(get("WORK/A.TXT"), "'O''Brien',1\r\n'say \"x\"',2\r\n\x1A");
  run("COPY TO B DELIMITED");
  EXPECT_EQ(get("WORK/B.TXT"), "\"O'Brien\",1\r\n\"say \"\"x\"\"\",2\r\n\x1A");
}

TEST_F(CopyTest, FieldsOfARelatedAreaFollowTheirParent) {
  create(1, "P.DBF", {{"NAME", 'C', 3, 0}, {"LINK", 'N', 2, 0}});
  append_raw(1, {"ONE", " 3"});
  append_raw(1, {"TWO", " 1"});
  create(2, "K.DBF", {{"PRICE", 'N', 3, 0}});
  for (const char* p : {"100", "200", "300"}) append_raw(2, {p});
  area_close_all();
  run("SELECT 2");
  run("USE K");
  run("SELECT 1");
  run("USE P");
  run("SET RELATION TO LINK INTO K");
  run("COPY TO X SDF FIELDS NAME, K->PRICE");
  EXPECT_EQ(get("WORK/X.TXT"), "ONE300\r\nTWO100\r\n\x1A");
  run("COPY TO Y FIELDS NAME, K->PRICE");
  run("USE Y");
  run("GO 2");
  EXPECT_EQ(field_bytes(1, 1), "100");
}

TEST_F(CopyTest, MemoFieldsAddNothingToText) {
  make_people();
  run("USE PEOPLE");
  run("COPY TO X DELIMITED FIELDS NAME, NOTE");
  run("GO TOP");
  run("COPY TO Y SDF FIELDS NOTE, AGE NEXT 1");
  std::string x = get("WORK/X.TXT");
  EXPECT_EQ(x.substr(0, 7), "\"AB\",\r\n");
  EXPECT_EQ(get("WORK/Y.TXT"), "  7\r\n\x1A");
}

TEST_F(CopyTest, StructureExtendedDescribesEachField) {
  make_people();
  run("USE PEOPLE");
  run("COPY STRUCTURE EXTENDED TO S FIELDS PRICE, NOTE");
  std::string s = get("WORK/S.DBF");
  ASSERT_GE(s.size(), 161u + 2 * 18);
  EXPECT_EQ(uint8_t(s[0]), 3);
  EXPECT_EQ(uint8_t(s[8]) | uint8_t(s[9]) << 8, 161);
  EXPECT_EQ(uint8_t(s[10]) | uint8_t(s[11]) << 8, 18);
  EXPECT_EQ(record_count("S.DBF"), 2u);
  EXPECT_EQ(s.substr(32, 10), std::string("FIELD_NAME"));
  EXPECT_EQ(s[32 + 11], 'C');
  EXPECT_EQ(s[96 + 11], 'N');
  EXPECT_EQ(uint8_t(s[96 + 16]), 3);
  EXPECT_EQ(record_bytes("S.DBF", 1), " PRICE     N008002");
  EXPECT_EQ(record_bytes("S.DBF", 2), " NOTE      M010000");
}

TEST_F(CopyTest, TableCopyKeepsDeletedRecordsAndCopiesMemoTexts) {
  make_people();
  run("USE PEOPLE");
  run("COPY TO CP");
  run("USE CP");
  WorkArea& a = work_areas[1];
  EXPECT_EQ(a.record_count, 4);
  EXPECT_EQ(memo_text(1, 5), "short note");
  run("GO 2");
  EXPECT_EQ(field_bytes(1, 5), std::string(10, ' ')) << "no memo stays no memo";
  run("GO 3");
  EXPECT_EQ(memo_text(1, 5), std::string(700, 'x') + "end");
  run("GO 4");
  EXPECT_EQ(a.record[0], '*');
  EXPECT_EQ(memo_text(1, 5), "deleted one");
  // Texts of 11 + 704 + 12 bytes with their end marks: 1 + 2 + 1 blocks.
  std::string memo = get("WORK/CP.DBT");
  EXPECT_EQ(memo.substr(0, 4), bytes({5, 0, 0, 0}));
  EXPECT_EQ(memo.size(), 4u * 512 + 12);
}

TEST_F(CopyTest, CopyOfAStructureIsAnEmptyTable) {
  make_people();
  run("USE PEOPLE");
  run("COPY STRUCTURE TO EMPTY FIELDS NOTE, NAME");
  run("USE EMPTY");
  WorkArea& a = work_areas[1];
  EXPECT_EQ(a.record_count, 0);
  ASSERT_EQ(a.field_count, 2);
  EXPECT_EQ(a.fields[0].type, 'M');
  EXPECT_EQ(a.fields[1].length, 8);
  EXPECT_TRUE(host_exists("WORK/EMPTY.DBT"));
}

TEST_F(CopyTest, RefusalsComeBeforeAnyFileIsTouched) {
  make_small();
  put("WORK/X.DBF", "old");
  put("WORK/X.TXT", "old");
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {"COPY TO X STRUCTURE SDF", 200},
      {"COPY TO X EXTENDED", 200},
      {"COPY TO X FIELDS NAME, NAME", 156},
      {"COPY TO X FIELDS NOSUCH", 129},
      {"COPY TO S", 132},            // the table itself
      {"COPY TO T", 132},            // open in another area
      {"COPY TO ..\\WORK\\S", 132},  // another form of its name
      {"COPY TO X FOR NAME", 127},
  };
  run("SELECT 2");
  run("USE S ALIAS T");
  // The same table under another name: T.DBF is a copy open in area 2.
  area_close_all();
  put("WORK/T.DBF", get("WORK/S.DBF"));
  run("SELECT 2");
  run("USE T");
  run("SELECT 1");
  run("USE S");
  std::set<std::string> before = work_files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(RAISED(run(c.command)), c.error);
    EXPECT_EQ(get("WORK/X.DBF"), "old");
    EXPECT_EQ(get("WORK/X.TXT"), "old");
    EXPECT_EQ(work_files(), before);
  }
  run("USE");
  EXPECT_EQ(RAISED(run("COPY TO X")), 119);
}

TEST_F(CopyTest, CopyFileCopiesBytesAndNeverOntoItself) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += char(i * 7);
  put("WORK/A.BIN", bytes);
  run("COPY FILE A.BIN TO B.BIN");
  EXPECT_EQ(get("WORK/B.BIN"), bytes);
  EXPECT_EQ(RAISED(run("COPY FILE A.BIN TO A.BIN")), 132);
  EXPECT_EQ(RAISED(run("COPY FILE a.bin TO ..\\WORK\\A.BIN")), 132);
  EXPECT_EQ(get("WORK/A.BIN"), bytes);
  // A missing source leaves the destination alone.
  EXPECT_EQ(RAISED(run("COPY FILE NONE.BIN TO B.BIN")), 120);  // 101 with its reason
  EXPECT_EQ(get("WORK/B.BIN"), bytes);
  EXPECT_EQ(work_files(), (std::set<std::string>{"A.BIN", "B.BIN"}));
}

TEST_F(CopyTest, CopyFileOfATableHeldExclusivelyIsRefused) {
  make_small();
  run("USE S");
  EXPECT_EQ(RAISED(run("COPY FILE S.DBF TO K.DBF")), 705);
  EXPECT_FALSE(host_exists("WORK/K.DBF"));
}

TEST_F(CopyTest, EscEndsTheCopyWithAWholeFileOfTheRecordsSoFar) {
  make_people();
  set_escape = true;
  run("USE PEOPLE");
  // The keyboard is polled once a tick: the key arrives in a tick of its own.
  test_push_key(0x011B);
  test_advance_ticks(1);
  run("COPY TO X SDF");
  EXPECT_EQ(get("WORK/X.TXT"), std::string("AB        7   12.5019600301T\r\n\x1A"));
  break_flag = false;  // as the command loop's break check leaves it
  run("GO TOP");
  test_push_key(0x011B);
  test_advance_ticks(1);
  run("COPY TO X2 NEXT 3");
  run("USE X2");
  EXPECT_EQ(work_areas[1].record_count, 1);
  EXPECT_EQ(memo_text(1, 5), "short note");
  EXPECT_EQ(work_files(), (std::set<std::string>{"PEOPLE.DBF", "PEOPLE.DBT", "X.TXT", "X2.DBF", "X2.DBT"}));
  break_flag = false;
}

// Every write (and every rename) of the command fails once in turn: each
// run either finishes with the whole copy, or reports the error with the
// old target, the source and the folder as they were.
TEST_F(CopyTest, WriteFailingAtEveryPointLeavesTheOldTarget) {
  make_people();
  struct Case {
    const char* command;
    std::vector<std::string> targets;
    bool use;
  } cases[] = {
      {"COPY TO OUT", {"OUT.DBF", "OUT.DBT"}, true},
      {"COPY TO OUT SDF", {"OUT.TXT"}, true},
      {"COPY FILE PEOPLE.DBT TO OUT.DBT", {"OUT.DBT"}, false},
  };
  std::string source = get("WORK/PEOPLE.DBF") + get("WORK/PEOPLE.DBT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (c.use) run("USE PEOPLE");
    run(c.command);
    area_close_all();
    std::vector<std::string> want;
    for (const std::string& t : c.targets) want.push_back(get("WORK/" + t));
    auto put_old = [&] {
      for (const std::string& t : c.targets) put("WORK/" + t, "old " + t);
    };
    put_old();
    std::set<std::string> files = work_files();
    for (TestFaultOp op : {FAULT_WRITE, FAULT_RENAME}) {
      int reported = 0;
      for (int n = 1; n < 80; ++n) {
        SCOPED_TRACE((op == FAULT_WRITE ? "write #" : "rename #") + std::to_string(n));
        if (c.use) run("USE PEOPLE");
        test_fail_nth(op, n, op == FAULT_WRITE ? DOS_E_WRITE_FAULT : DOS_E_ACCESS_DENIED);
        int error = RAISED(run(c.command));
        clear_faults();
        EXPECT_EQ(RAISED(area_close_all()), -1);
        EXPECT_EQ(work_files(), files) << "a work file stayed behind";
        EXPECT_EQ(get("WORK/PEOPLE.DBF") + get("WORK/PEOPLE.DBT"), source);
        for (size_t i = 0; i < c.targets.size(); ++i)
          EXPECT_EQ(get("WORK/" + c.targets[i]), error == -1 ? want[i] : "old " + c.targets[i]);
        if (error == -1) break;
        ++reported;
      }
      EXPECT_GT(reported, 0);
      put_old();
    }
  }
}

}  // namespace
