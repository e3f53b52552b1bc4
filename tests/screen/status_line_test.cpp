// Status line through the headless screen: row 22 column by column with its
// colours, cut fields, centred messages, indicators, lock texts by state,
// the record field, and the row-0 scoreboard.
#include "screen/status_line.h"

#include "platform/bios.h"
#include "platform/cp866.h"
#include "services/console.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

namespace {

class StatusTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    con_reset();
    con_detect_video();
    set_status = true;
    set_scoreboard = true;
    status_line = StatusLineState{};
  }
  void TearDown() override {
    // The state holds plain pointers to message texts, which may belong to a finished test, so it
    // is cleared before the base class tears down. The two switches are put back because a test
    // here turns them off.
    status_line = StatusLineState{};
    set_status = set_scoreboard = true;
    EngineTest::TearDown();
  }
  // A screen cell is two bytes, the character and then its colour, with 80 cells to a row: the
  // colour of row 22, column 0 is at (22 * 80 + 0) * 2 + 1 = 3521.
  static uint8_t attr(int row, int column) { return bios_video[(row * 80 + column) * 2 + 1]; }
  // A table with `records` records at record `current`, shown on the line.
  void table(int records, int current) {
    create(1, "CLIENTS.DBF", {{"NAME", 'C', 10, 0}});
    for (int i = 0; i < records; ++i) append_raw(1, {"X"});
    table_goto(work_areas[1], current);
    // The area keeps its alias as an index into name_table, so the name has to be looked up before
    // its entry can be flagged.
    name_table[work_areas[1].alias = uint16_t(name_lookup("CLIENTS", 1))].flags = 1;
    area_show_position(1, 0);
  }
};

std::string pad(std::string s, size_t n) {
  // Resizing also cuts a text longer than n. Code page 866 has one byte per character, so n is a
  // width in screen columns.
  s.resize(n, ' ');
  return s;
}

}  // namespace

TEST_F(StatusTest, FullLineColumnByColumn) {
  table(10, 3);
  status_line.mode = "Команда --\x10 "_cp;
  status_redraw(STATUS_FULL);
  status_show_lock();
  std::string sep = "\xBA";
  // The fields and six separators add up to 80 columns. The name starts at 18, the lock text at
  // 30, the record at 46 and the key marks at 66, the positions the other tests read from.
  std::string want = pad("Команда --\x10 "_cp, 12) + sep + "<C:>" + sep + pad("CLIENTS", 11) + sep +
                     pad("Режим-Exc"_cp, 15) + sep + pad("Зап: 3/10"_cp, 19) + sep + std::string(6, ' ') +
                     sep + std::string(7, ' ');
  EXPECT_EQ(test_screen_row(22), want);
  for (int c = 0; c < 80; ++c) ASSERT_EQ(attr(22, c), 0x70) << c;
}

TEST_F(StatusTest, RecordTexts) {
  table(0, 1);
  EXPECT_EQ(test_screen_row(22).substr(46, 19), pad("Зап: Нет "_cp, 19));
  append_raw(1, {"X"});
  // Record 2 of a table with one record is past the end, which gives EOF in place of the number.
  table_goto(work_areas[1], 2);
  area_show_position(0, 0);
  EXPECT_EQ(test_screen_row(22).substr(46, 19), pad("Зап: EOF/1"_cp, 19));
  // The first byte of a DBF record is its deletion mark, and '*' there is what brings up Del.
  work_areas[1].record[0] = '*';
  area_show_position(2, 1);
  EXPECT_EQ(test_screen_row(22).substr(46, 19), pad("Зап: 1/1"_cp, 19));
  EXPECT_EQ(test_screen_row(22).substr(69, 3), "Del");
  // With the table closed, its name and record fields must be blanked over their full widths, or
  // the old text would stay on the line.
  area_close(1);
  area_show_position(1, 0);
  EXPECT_EQ(test_screen_row(22).substr(18, 11), std::string(11, ' '));
  EXPECT_EQ(test_screen_row(22).substr(46, 19), std::string(19, ' '));
}

TEST_F(StatusTest, FieldsAreCutAndMessagesCentred) {
  status_line.mode = "MODIFY STRUCTURE";
  status_redraw(STATUS_FULL);
  EXPECT_EQ(test_screen_row(22).substr(0, 13), "MODIFY STRUC\xBA");
  struct Case {
    size_t length;
    int column;
  } cases[] = {{10, 35}, {79, 0}, {80, 0}, {90, 0}};
  // The start column is (80 - length) / 2 in whole numbers: 10 gives 35 and 79 gives 0. A text of
  // 90 is cut to 80 and also starts at 0.
  for (const Case& c : cases) {
    std::string text(c.length, 'm');
    // Only the pointer is stored, so the text must outlive the redraw. It is gone after each pass,
    // which is why both pointers are cleared after the loop.
    status_line.message23 = text.c_str();
    status_line.message24 = text.c_str();
    status_redraw(STATUS_ROW23 | STATUS_ROW24);
    std::string row = test_screen_row(23);
    EXPECT_EQ(row.find('m'), size_t(c.column)) << c.length;
    EXPECT_EQ(std::count(row.begin(), row.end(), 'm'), long(std::min<size_t>(c.length, 80)));
    // Column 79 is beyond a 10-character message, so this shows that the colour covers the whole
    // row and not just the text.
    EXPECT_EQ(attr(23, 79), 0x0F);
    EXPECT_EQ(attr(24, 79), 0x07);
  }
  status_line.message23 = status_line.message24 = nullptr;
}

TEST_F(StatusTest, IndicatorsAndTheirReset) {
  status_show_key_indicators(0xE0, 0xE0, 22, 66);
  std::string row = test_screen_row(22);
  EXPECT_EQ(row.substr(66, 3), "Ins");
  EXPECT_EQ(row.substr(73, 3), "Num");
  EXPECT_EQ(row.substr(76, 4), "Caps");
  EXPECT_EQ(status_shown_keys(), 0xE0);
  // The first argument says which keys changed and the second which are on: 0x40 (Caps) changed
  // and is absent from 0xA0, so its mark is blanked while Ins and Num stay.
  status_show_key_indicators(0x40, 0xA0, 22, 66);
  EXPECT_EQ(test_screen_row(22).substr(76, 4), "    ");
  status_redraw(STATUS_FULL);  // the next poll redraws every indicator that is on
  EXPECT_EQ(status_shown_keys(), 0);
}

TEST_F(StatusTest, LockTextByState) {
  EXPECT_STREQ(status_lock_text(), "");
  table(3, 2);
  WorkArea& a = work_areas[1];
  struct Case {
    uint8_t state;
    int32_t locked_record;
    const char* text;
  } cases[] = {
      {LOCK_NONE, 0, "Запись свободна"_cp},    {LOCK_FILE, 0, "Файл занят "_cp},
      {LOCK_APPEND_AUTO, 0, "Файл занят "_cp}, {LOCK_FILE_AUTO, 0, "Файл занят "_cp},
      {LOCK_RECORD, 2, "Запись занята"_cp},    {LOCK_RECORD_AUTO, 3, "Запись свободна"_cp},
      {LOCK_EXCLUSIVE, 0, "Режим-Exc"_cp},     {77, 0, "Запись свободна"_cp},
  };
  for (const Case& c : cases) {
    a.lock_state = c.state;
    // A record lock is known by the record's byte offset in the file, not its number. The current
    // record is 2, so a lock on 2 reads as taken and a lock on 3 as free.
    a.locked_offset = int32_t(table_record_offset(a, c.locked_record));
    EXPECT_STREQ(status_lock_text(), c.text) << int(c.state);
  }
  // The states above were only written into the field; the table's own state goes back before the
  // fixture closes it.
  a.lock_state = LOCK_EXCLUSIVE;
}

TEST_F(StatusTest, ScoreboardOnRowZero) {
  set_status = false;
  status_line.record = "Зап: 1/1"_cp;
  status_redraw(STATUS_RECORD);
  EXPECT_EQ(test_screen_row(0), std::string(80, ' '));
  table(2, 1);
  work_areas[1].record[0] = '*';
  area_show_position(0, 0);  // only the Del mark with STATUS off
  EXPECT_EQ(test_screen_row(0).substr(43, 3), "Del");
  status_show_lock();
  EXPECT_EQ(test_screen_row(0).substr(55, 15), pad("Режим-Exc"_cp, 15));
  EXPECT_EQ(test_screen_row(22), std::string(80, ' '));
  set_scoreboard = false;
  // The Del mark and lock text from the steps above are still on row 0, so it is cleared first to
  // prove that nothing is drawn again.
  con_clear_screen();
  status_redraw(STATUS_FULL);
  status_show_lock();
  EXPECT_EQ(test_screen_row(0), std::string(80, ' '));
}

TEST_F(StatusTest, CursorAndColourAreGivenBack) {
  con_set_cursor(5, 7);
  con_set_attribute(0x1E);
  status_show_lock();
  status_show_deleted(1);
  status_show_key_indicators(0x80, 0x80, 22, 66);
  int row, column;
  con_get_cursor(&row, &column);
  // Row and column are packed into one number, so 507 stands for row 5, column 7.
  EXPECT_EQ(row * 100 + column, 507);
  EXPECT_EQ(con_video.attribute, 0x1E);
  status_redraw(STATUS_FULL);  // the cursor comes back, the standard colour stays
  con_get_cursor(&row, &column);
  EXPECT_EQ(row * 100 + column, 507);
  // A caller that draws in its own colour has to set it again after a full redraw, unlike after
  // the three single-field calls above.
  EXPECT_EQ(con_video.attribute, 0x07);
}
