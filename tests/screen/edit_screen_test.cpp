// The record-entry screen as the user sees it: names left and GETs right,
// two pages and the keys that move between them and leave the record, a
// long text scrolling in what is left of its row, the record on row 0
// without the status area, the mode text, a memo edited
// and the page drawn again, and a record another user holds shown with the
// reason and left as it was.
#include "screen/edit_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "engine/append.h"
#include "engine/memo_edit.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/set_command.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "interp/variables.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "screen/get_editor.h"
#include "screen/get_list.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/storage_pools.h"
#include "storage/memo_file.h"
#include "tests/engine/engine_fixture.h"

namespace {

enum : uint16_t {
  UP = 0x4800,
  DOWN = 0x5000,
  PGUP = 0x4900,
  PGDN = 0x5100,
  ESC = 0x011B,
  CTRL_W = 0x1117,
  F1 = 0x3B00,
  CTRL_PGDN = 0x7600,
  SPACE = 0x3920,
};

class EditScreenTest : public EngineTest {
 protected:
  uint8_t line[COMMAND_AREA_SIZE];

  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    con_reset();
    con_detect_video();
    get_editor_reset();
    if (!get_pool.block) pool_create(get_pool, 8192, 1024, 0, "GET");
    pool_clear(get_pool);
    startup_config.wp[0] = startup_config.tedit[0] = 0;
    set_talk = false;
    set_scoreboard = true;
    status_line.mode = "Команда --\x10 "_cp;
    layout(true);
  }
  void TearDown() override {
    layout(true);
    EngineTest::TearDown();
  }
  static void layout(bool status) {
    set_status = status;
    if (status) set_status_area_on();
    else set_status_area_off();
  }
  void run(const char* source) {
    int n = compile_line(source, line, sizeof line);
    ASSERT_GT(n, 0) << source;
    code_set(line + 1, line, line + n);
    dispatch_handler(line[0])();
  }
  // F01 .. F23 (C 4, "v01" ...) and WIDE (C 100) in one record.
  void wide_table() {
    std::vector<FieldSpec> fields;
    static char names[23][4];
    std::vector<std::string> values;
    for (int i = 0; i < 23; ++i) {
      std::snprintf(names[i], sizeof names[i], "F%02d", i + 1);
      fields.push_back({names[i], 'C', 4, 0});
      values.push_back("v" + std::string(names[i] + 1));
    }
    fields.push_back({"WIDE", 'C', 100, 0});
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += char('0' + i % 10);
    values.push_back(wide);
    create(1, "T.DBF", fields);
    append_raw(1, values);
    area_close_all();
    run("USE T");
  }
  static void keys(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) test_push_key(w);
    test_end_input();
  }
  // The screen of one edit_screen run on the current record, from an
  // entry session reading no FIELDS clause; its exit state.
  int entry(int mode = EDIT_MODE_RECORD, const char* mode_text = "EDIT") {
    static const uint8_t end[1] = {CODE_LINE_END};
    code_set(end, end, end + 1);
    EditSession session(mode_text);
    int state = edit_screen(mode, area_current);
    for (int r = 0; r < 25; ++r) rows[r] = row(r);
    con_get_cursor(&cursor_row, &cursor_column);
    return state;
  }
  static std::string row(int r) {
    std::string s = test_screen_row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
  std::string rows[25];
  int cursor_row = 0, cursor_column = 0;
};

TEST_F(EditScreenTest, TwoPagesAndTheKeysThatLeaveThem) {
  wide_table();
  struct Case {
    std::initializer_list<uint16_t> keys;
    int state;
    const char* first_row;  // the page shown at the end
    int cursor_row;
  } cases[] = {
      {{CTRL_W}, EDIT_EXIT_SAVE, "F01  v01", 0},
      {{PGDN, CTRL_W}, EDIT_EXIT_SAVE, "F23  v23", 0},
      {{PGDN, DOWN, DOWN}, EDIT_EXIT_NEXT, "F23  v23", 1},
      {{PGDN, PGDN}, EDIT_EXIT_NEXT, "F23  v23", 0},
      {{PGUP}, EDIT_EXIT_PREVIOUS, "F01  v01", 0},
      {{UP}, EDIT_EXIT_PREVIOUS, "F01  v01", 0},
      {{PGDN, UP, CTRL_W}, EDIT_EXIT_SAVE, "F01  v01", 21},  // back onto the last field of page 1
      {{PGDN, PGUP, ESC}, EDIT_EXIT_ABANDON, "F01  v01", 0},
      {{F1, SPACE, DOWN, CTRL_W}, EDIT_EXIT_SAVE, "F01  v01", 1},  // the help keeps the field
  };
  for (const Case& c : cases) {
    keys(c.keys);
    EXPECT_EQ(entry(), c.state);
    EXPECT_EQ(rows[0], c.first_row);
    EXPECT_EQ(cursor_row, c.cursor_row) << c.first_row;
  }
  // The two pages as drawn: 22 rows, then the rest; the text of 100
  // characters scrolls in the 75 cells behind its name.
  keys({CTRL_W});
  entry();
  EXPECT_EQ(rows[21], "F22  v22");
  EXPECT_EQ(rows[22].substr(0, 4), "EDIT");
  keys({PGDN, CTRL_W});
  entry();
  std::string digits;
  for (int i = 0; i < 75; ++i) digits += char('0' + i % 10);
  EXPECT_EQ(rows[1], "WIDE " + digits);
  EXPECT_EQ(rows[2], "");
}

TEST_F(EditScreenTest, WithoutTheStatusAreaRowZeroTellsTheRecord) {
  create(1, "T.DBF", {{"NAME", 'C', 8, 0}, {"N", 'N', 3, 0}});
  append_raw(1, {"ONE", "  1"});
  append_raw(1, {"TWO", "  2"});
  area_close_all();
  run("USE T");
  run("GO 2");
  layout(false);
  keys({CTRL_W});
  entry();
  EXPECT_EQ(rows[0].substr(0, 20), "Зап: 2/2            "_cp);  // the lock text from column 40
  EXPECT_EQ(rows[1], "NAME TWO");
  EXPECT_EQ(rows[2], "N      2");
  run("GO BOTTOM");
  table_new_record(work_areas[1], 0);
  keys({ESC});
  EXPECT_EQ(entry(EDIT_MODE_APPEND, "APPEND"), EDIT_EXIT_ABANDON);
  EXPECT_EQ(rows[0].substr(0, 20), "Зап: EOF/2          "_cp);
}

// The memo editor takes the whole screen; the page comes back with the
// memo stored, and the redraw hook is the screen's only while it runs.
TEST_F(EditScreenTest, AMemoIsEditedAndThePageDrawnAgain) {
  create(1, "M.DBF", {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}});
  append_raw(1, {"ONE"});
  area_close_all();
  run("USE M");
  test_push_key(DOWN);
  test_push_key(CTRL_PGDN);
  test_push_text("memo text");
  keys({CTRL_W, CTRL_W});
  EXPECT_EQ(memo_redraw_edit, nullptr);
  EXPECT_EQ(entry(), EDIT_EXIT_SAVE);
  EXPECT_EQ(memo_redraw_edit, nullptr);
  EXPECT_EQ(rows[0], "NAME ONE");
  EXPECT_EQ(rows[1], "NOTE Прим"_cp);
  EXPECT_EQ(cursor_row, 1);
  WorkArea& a = work_areas[1];
  std::string text;
  memo_read(a.memo_file, uint32_t(memo_field_block(a, 1)), text);
  EXPECT_EQ(text, "memo text");
}

// Another user holds the record: the screen says so, the fields are only
// shown, and nothing typed reaches the record.
TEST_F(EditScreenTest, ARecordHeldElsewhereIsShownWithTheReason) {
  create(1, "T.DBF", {{"NAME", 'C', 8, 0}});
  append_raw(1, {"ONE"});
  area_close_all();
  set_exclusive = false;
  run("USE T");
  WorkArea& a = work_areas[1];
  int other = open(host("WORK/T.DBF").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  struct flock hold {};
  hold.l_type = F_WRLCK;
  hold.l_whence = SEEK_SET;
  hold.l_start = off_t(FILE_LOCK_BASE + table_record_offset(a, 1));
  hold.l_len = a.record_length;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &hold), 0);
  test_push_text("XY");
  keys({CTRL_W});
  EXPECT_EQ(entry(), EDIT_EXIT_SAVE);
  EXPECT_EQ(rows[23].find("Запись занята другим пользователем"_cp) != std::string::npos, true) << rows[23];
  EXPECT_EQ(rows[0], "NAME ONE");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a.record) + 1, 3), "ONE");
  EXPECT_EQ(a.lock_state, LOCK_NONE);
  close(other);
  set_exclusive = true;
}

}  // namespace
