// The browse screen driven by key scripts on the headless screen: the grid
// in index order, a key field edited (the screen following the record, or
// not under NOFOLLOW), panning with columns kept at the left, records added
// at the end (not under NOAPPEND), the delete mark, hidden records, a date
// refused, a record another station holds, a memo edited, paging through a
// long table; the screen as it ends and the file afterwards.
#include "screen/browse.h"

#include <gtest/gtest.h>

#include <string>

#include "interp/compiler.h"
#include "interp/loop.h"
#include "interp/set_command.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "screen/get_editor.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/picture_functions.h"
#include "tests/engine/exchange_fixture.h"

namespace {

#define DOWN "\x1b[B"
#define UP "\x1b[A"
#define END "\x1b[F"
#define HOME "\x1b[H"
#define PGDN "\x1b[6~"
#define CTRL_PGDN "\x1b[6;5~"
#define CTRL_PGUP "\x1b[5;5~"
#define CTRL_HOME "\x1b[1;5H"
#define CTRL_LEFT "\x1b[1;5D"
#define RIGHT "\x1b[C"
#define F10 "\x1b[21~"
#define CLEAR "\x19"   // Ctrl-Y: the rest of the field
#define SAVE "\x17"    // Ctrl-W
#define DELETE "\x15"  // Ctrl-U

class BrowseTest : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    con_reset();
    con_detect_video();
    get_editor_reset();
    picture_functions = PictureFunctions{};
    status_line = StatusLineState{};
    set_status = true;
    set_confirm = false;
    set_intensity = true;
    set_status_area_on();
  }
  void TearDown() override {
    status_line = StatusLineState{};
    ExchangeTest::TearDown();
  }

  // P.DBF (NAME C 10, AGE N 3) with Petrov, Adams, Zorin and Brown, open
  // with the index PN on NAME.
  void open_people() {
    create(1, "P.DBF", {{"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}});
    append_raw(1, {"Petrov", " 42"});
    append_raw(1, {"Adams", "  7"});
    append_raw(1, {"Zorin", "120"});
    append_raw(1, {"Brown", " 30"});
    area_close_all();
    run("USE P");
    run("INDEX ON NAME TO PN");
  }

  // The browse screen of a BROWSE line on these keys; it stays on the
  // screen as it ended.
  void browse_keys(const char* line, const std::string& keys) {
    test_push_text(keys);
    uint8_t code[COMMAND_AREA_SIZE];
    int n = compile_line(line, code, sizeof code);
    ASSERT_GT(n, 0) << line;
    code_set(code + 1, code, code + n);
    BrowseFrame frame;
    frame.count = int16_t(edit_setup(frame.fields, frame.areas));
    browse(frame);
  }

  static std::string trimmed(int r) {
    std::string s = test_screen_row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  // The record rows from the first one, each as shown.
  static std::vector<std::string> rows(int n) {
    std::vector<std::string> out;
    for (int r = 3; r < 3 + n; ++r) out.push_back(trimmed(r));
    return out;
  }
  std::string name_of(int record) { return record_bytes("P.DBF", record).substr(1, 10); }
  std::string age_of(int record) { return record_bytes("P.DBF", record).substr(11, 3); }
};

std::string bar_row(const std::string& name, const std::string& age) {
  std::string n = name + std::string(10 - name.size(), ' ');
  return n + "\xB3" + age + "\xB3";
}

TEST_F(BrowseTest, AGridOfTheRecordsInIndexOrder) {
  open_people();
  browse_keys("BROWSE", SAVE);
  EXPECT_EQ(trimmed(1),
            "NAME      \xB3"
            "AGE\xB3");
  EXPECT_EQ(test_screen_row(2).substr(0, 15), std::string(10, '\xC4') + "\xC5\xC4\xC4\xC4\xC5");
  EXPECT_EQ(rows(5), (std::vector<std::string>{bar_row("Adams", "  7"), bar_row("Brown", " 30"),
                                               bar_row("Petrov", " 42"), bar_row("Zorin", "120"), ""}));
}

// Adams becomes Yates, which moves between Petrov and Zorin; Down, then 99
// typed into the age of the record the cursor is on.
TEST_F(BrowseTest, AnEditedKeyMovesTheRecordAndTheScreenFollowsItUnlessNoFollow) {
  struct Case {
    const char* line;
    std::vector<std::string> screen;
    int changed_age;  // the record that got 99
  } cases[] = {
      // Enter from the last field goes on to a new record, left untouched.
      {"BROWSE", {bar_row("Yates", "  7"), bar_row("Zorin", " 99"), bar_row("", "  0"), ""}, 3},
      {"BROWSE NOFOLLOW",
       {bar_row("Brown", " 99"), bar_row("Petrov", " 42"), bar_row("Yates", "  7"), bar_row("Zorin", "120"),
        ""},
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    open_people();
    browse_keys(c.line, CLEAR "Yates" DOWN "\r99\r" SAVE);
    EXPECT_EQ(rows(int(c.screen.size())), c.screen);
    area_close_all();
    EXPECT_EQ(name_of(2), "Yates     ");
    EXPECT_EQ(age_of(c.changed_age), " 99");
    EXPECT_EQ(record_count("P.DBF"), 4u) << "the new row left untouched is not added";
    run("USE P INDEX PN");
    std::vector<Entry> entries;
    EXPECT_EQ(check_tree(work_areas[1].first_index, &entries), "");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2], Entry("Yates     ", 2));
    area_close_all();
  }
}

TEST_F(BrowseTest, RecordsAreAddedAtTheEndUnlessNoAppend) {
  open_people();
  browse_keys("BROWSE", CTRL_PGDN DOWN "Smith\r5\r" SAVE);
  EXPECT_EQ(rows(6), (std::vector<std::string>{bar_row("Adams", "  7"), bar_row("Brown", " 30"),
                                               bar_row("Petrov", " 42"), bar_row("Smith", "  5"),
                                               bar_row("Zorin", "120"), ""}));
  EXPECT_EQ(work_areas[1].record_count, 5);
  browse_keys("BROWSE NOAPPEND", CTRL_PGDN DOWN DOWN "Q" SAVE);
  area_close_all();
  EXPECT_EQ(record_count("P.DBF"), 5u);
  EXPECT_EQ(name_of(5), "Smith     ");
  EXPECT_EQ(name_of(3), "Qorin     ") << "Down stayed on the last record";
  // NOMODIFY: the records shown stay as they are, a new one may be added.
  run("USE P INDEX PN");
  browse_keys("BROWSE NOMODIFY", "X" DELETE CTRL_PGDN DOWN "Young" SAVE);
  area_close_all();
  EXPECT_EQ(record_count("P.DBF"), 6u);
  EXPECT_EQ(name_of(2), "Adams     ");
  EXPECT_EQ(record_bytes("P.DBF", 2)[0], ' ');
  EXPECT_EQ(name_of(6), "Young     ");
}

TEST_F(BrowseTest, ColumnsPanAndTheLockedOnesStayAtTheLeft) {
  create(1, "W.DBF", {{"CODE", 'C', 5, 0}, {"A", 'C', 30, 0}, {"B", 'C', 30, 0}, {"C", 'C', 30, 0}});
  append_raw(1, {"1", "a1", "b1", "c1"});
  append_raw(1, {"2", "a2", "b2", "c2"});
  area_close_all();
  run("USE W");
  struct Case {
    const char* line;
    const char* keys;
    std::string heading;
  } cases[] = {
      {"BROWSE", END "x",
       "B" + std::string(29, ' ') +
           "\xB3"
           "C" +
           std::string(29, ' ') + "\xB3"},
      {"BROWSE LOCK 1", END "y",
       "CODE \xB3"
       "B" +
           std::string(29, ' ') +
           "\xB3"
           "C" +
           std::string(29, ' ') + "\xB3"},
      {"BROWSE LOCK 1", END CTRL_LEFT "z",
       "CODE \xB3"
       "A" +
           std::string(29, ' ') +
           "\xB3"
           "B" +
           std::string(29, ' ') + "\xB3"},
      // Kept columns that would leave no room give way to the cursor's.
      {"BROWSE LOCK 3", END "v",
       "CODE \xB3"
       "A" +
           std::string(29, ' ') +
           "\xB3"
           "C" +
           std::string(29, ' ') + "\xB3"},
      {"BROWSE WIDTH 10", END "w",
       "CODE \xB3"
       "A         \xB3"
       "B         \xB3"
       "C         \xB3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    run("GO TOP");
    browse_keys(c.line, std::string(c.keys) + SAVE);
    EXPECT_EQ(trimmed(1), c.heading);
  }
  area_close_all();
  std::string r1 = record_bytes("W.DBF", 1);
  EXPECT_EQ(r1.substr(66, 2), "w1") << "the last one typed, through the window of 10";
  EXPECT_EQ(r1.substr(6, 2), "z1");
}

TEST_F(BrowseTest, HiddenRecordsAreLeftOutAndCtrlUMarksOne) {
  open_people();
  run("GO 1");  // Petrov
  run("DELETE");
  run("SET DELETED ON");
  run("SET FILTER TO AGE > 10");
  run("GO TOP");
  browse_keys("BROWSE", SAVE);
  EXPECT_EQ(rows(3), (std::vector<std::string>{bar_row("Brown", " 30"), bar_row("Zorin", "120"), ""}));
  // Marked under SET DELETED ON, Brown is no longer seen once left.
  browse_keys("BROWSE", DELETE DOWN SAVE);
  EXPECT_EQ(rows(2), (std::vector<std::string>{bar_row("Zorin", "120"), ""}));
  set_deleted = false;
  area_close_all();
  EXPECT_EQ(record_bytes("P.DBF", 4)[0], '*');
  EXPECT_EQ(record_bytes("P.DBF", 3)[0], ' ');
}

TEST_F(BrowseTest, ABadDateIsRefusedAndTheCellEditedAgain) {
  create(1, "DT.DBF", {{"BORN", 'D', 8, 0}});
  append_raw(1, {"19600301"});
  area_close_all();
  run("USE DT");
  int bells = test_bell_count();
  browse_keys("BROWSE", "134599\r 010299\r" SAVE);
  EXPECT_GT(test_bell_count(), bells);
  EXPECT_EQ(trimmed(3), "01/02/99\xB3");
  area_close_all();
  EXPECT_EQ(record_bytes("DT.DBF", 1), " 19990102");
}

TEST_F(BrowseTest, ARecordAnotherStationHoldsIsNotWritten) {
  open_people();
  area_close_all();
  set_exclusive = false;
  run("USE P INDEX PN");
  WorkArea& a = work_areas[1];
  int other = file_open("C:\\WORK\\P.DBF", 0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(file_lock_region(other, table_record_offset(a, 2), a.record_length), 0);  // Adams
  browse_keys("BROWSE", "X" DOWN " " SAVE);
  EXPECT_EQ(rows(1), (std::vector<std::string>{bar_row("Adams", "  7")}));
  file_unlock_region(other, table_record_offset(a, 2), a.record_length);
  file_close(other);
  area_close_all();
  EXPECT_EQ(name_of(2), "Adams     ");
}

TEST_F(BrowseTest, AMemoIsEditedFromItsColumn) {
  make_people();  // NAME, AGE, PRICE, BORN, OK, NOTE
  run("USE PEOPLE");
  browse_keys("BROWSE FIELDS NAME, NOTE", DOWN "\r" CTRL_HOME "new text" SAVE SAVE);
  EXPECT_EQ(trimmed(4), "Say \"hi\"\xB3MEMO\xB3");
  table_goto(work_areas[1], 2);
  EXPECT_EQ(memo_text(1, 5), "new text");
}

TEST_F(BrowseTest, PagesThroughALongTable) {
  create(1, "L.DBF", {{"N", 'C', 4, 0}});
  for (int i = 1; i <= 100; ++i) append_raw(1, {std::to_string(1000 + i)});
  area_close_all();
  run("USE L");
  run("INDEX ON N TO LN");
  struct Case {
    std::string keys;
    const char* first;
    const char* last;  // the last row shown
  } cases[] = {
      {PGDN, "1020", "1038"},
      {std::string(PGDN) + PGDN + PGDN + PGDN + PGDN + PGDN, "1096", "1100"},
      {CTRL_PGDN, "1082", "1100"},
      {std::string(CTRL_PGDN) + CTRL_PGUP, "1001", "1019"},
      {std::string(PGDN) + UP, "1019", "1037"},
      {F10 RIGHT "\r", "1082", "1100"},  // the menu: the last record
      {F10 RIGHT RIGHT "\r"
                       "50\r",
       "1050", "1068"},  // record 50
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    run("GO TOP");
    browse_keys("BROWSE", c.keys + SAVE);
    EXPECT_EQ(trimmed(3), std::string(c.first) + "\xB3");
    int last = 3;
    while (last < 21 && !trimmed(last + 1).empty()) ++last;
    EXPECT_EQ(trimmed(last), std::string(c.last) + "\xB3");
  }
}

// The status texts, SET STATUS and SET SCOREBOARD as they were, and the
// layout they choose, whatever way BROWSE ends.
TEST_F(BrowseTest, TheScreenStateComesBackAfterAnError) {
  open_people();
  set_status = false;
  set_scoreboard = true;
  set_status_area_off();
  status_line.mode = "MINE";
  EXPECT_EQ(RAISED(run("BROWSE FIELDS NAME FREEZE AGE")), ERR_VARIABLE_NOT_FOUND);
  EXPECT_FALSE(set_status);
  EXPECT_TRUE(set_scoreboard);
  EXPECT_STREQ(status_line.mode, "MINE");
  EXPECT_EQ(work_rows, 25);
  test_push_text(SAVE);
  run("BROWSE");
  EXPECT_FALSE(set_status);
  EXPECT_STREQ(status_line.mode, "MINE");
}

TEST_F(BrowseTest, AnEmptyTableShowsNothing) {
  create(1, "EMPTY.DBF", {{"NAME", 'C', 10, 0}});
  area_close_all();
  run("USE EMPTY");
  std::string before = test_screen_dump();
  test_push_text("x");
  run("BROWSE");
  EXPECT_EQ(test_screen_dump(), before);
  EXPECT_EQ(con_get_key(), 'x') << "no key was read";
}

}  // namespace
