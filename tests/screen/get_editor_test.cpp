// The field editor driven by key scripts through the headless key queue
// (xterm sequences for the keys without a character): the text, result,
// cursor, exit code and bells of each script; then the S window, the band a
// field occupies on the screen, READKEY() and the start position.
#include "screen/get_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "interp/startup.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "services/storage_pools.h"
#include "tests/screen/editor_fixture.h"

namespace {

#define LEFT "\x1b[D"
#define RIGHT "\x1b[C"
#define UP "\x1b[A"
#define HOME "\x1b[H"
#define END "\x1b[F"
#define INS "\x1b[2~"
#define DEL "\x1b[3~"
#define BS "\x7f"
#define ENTER "\r"
#define TAB "\t"
#define ESC "\x1b"
#define CTRL_O "\x0f"
#define CTRL_Q "\x11"
#define CTRL_T "\x14"
#define CTRL_U "\x15"
#define CTRL_Y "\x19"
#define CTRL_Z "\x1a"

constexpr int ROW = 5, COLUMN = 10;

enum Setup : int { PLAIN = 0, CONFIRM = 1, READ_ONLY = 2 };

struct Script {
  const char* keys;
  const char* picture;
  uint16_t type_class;
  std::string start;
  int start_position;
  std::string text;    // the edit buffer afterwards
  const char* result;  // nullptr: not checked
  int cursor;          // screen column - the field's column
  int exit;
  int bells = -1;  // -1: not checked
  int kind = EDIT_KIND_READ;
  int setup = PLAIN;
};

struct Outcome {
  std::string text, result;
  int cursor, exit, bells;
  uint16_t unchanged;
};

class GetEditor : public EditorTest {
 protected:
  Outcome edit(const Script& s) {
    get_editor_reset();
    set_confirm = (s.setup & CONFIRM) != 0;
    get_read_only = (s.setup & READ_ONLY) ? 1 : 0;
    char picture[PICT_BUFFER_SIZE] = {};
    std::strcpy(picture, s.picture);
    char text[GET_DISPLAY_SIZE] = {};
    s.start.copy(text, s.start.size());
    char result[GET_DISPLAY_SIZE] = {};
    if (s.type_class == PICT_CHAR) std::strcpy(result, text);
    GetFieldEdit f{picture, text, result, ROW, COLUMN, s.type_class, -1, 0};
    get_start_position = s.start_position;
    test_push_text(s.keys);
    int bells = test_bell_count();
    int exit = get_edit_field(f, s.kind);
    int row = 0, column = 0;
    con_get_cursor(&row, &column);
    EXPECT_EQ(con_raw_keys, 0);
    return {text, result, column - COLUMN, exit, test_bell_count() - bells, f.unchanged};
  }
};

TEST_F(GetEditor, KeyScripts) {
  const std::string words = "abc def   ";
  const Script scripts[] = {
      // Home and End move by words; at the field's ends they leave it.
      {HOME UP, "XXXXXXXXXX", PICT_CHAR, words, 5, words, nullptr, 4, EDIT_UP},
      {HOME HOME UP, "XXXXXXXXXX", PICT_CHAR, words, 5, words, nullptr, 0, EDIT_UP},
      {HOME HOME HOME, "XXXXXXXXXX", PICT_CHAR, words, 5, words, nullptr, 0, EDIT_BACKWARD},
      {END UP, "XXXXXXXXXX", PICT_CHAR, words, 0, words, nullptr, 4, EDIT_UP},
      {END UP, "XXXXXXXXXX", PICT_CHAR, words, 4, words, nullptr, 7, EDIT_UP},  // first blank after the text
      {END UP, "XXXXXXXXXX", PICT_CHAR, words, 7, words, nullptr, 9, EDIT_UP},  // the last position
      {END, "XXXXXXXXXX", PICT_CHAR, words, 9, words, nullptr, 9, EDIT_FORWARD},
      {HOME UP, "99/99/99", PICT_CHAR, "12/34/56", 6, "12/34/56", nullptr, 3, EDIT_UP},
      {END UP, "99/99/99", PICT_CHAR, "1 /  /  ", 0, "1 /  /  ", nullptr, 3,
       EDIT_UP},  // a 9 behind a literal stops
      // Overwrite, insert and the deleting keys.
      {"x" UP, "XXXX", PICT_CHAR, "abcd", 0, "xbcd", nullptr, 1, EDIT_UP},
      {INS "x" UP, "XXXX", PICT_CHAR, "abcd", 0, "xabc", nullptr, 1, EDIT_UP},  // the last one is lost
      {DEL UP, "XXXXX", PICT_CHAR, "abcde", 1, "acde ", nullptr, 1, EDIT_UP},
      {BS UP, "XXXXX", PICT_CHAR, "abcde", 2, "acde ", nullptr, 1, EDIT_UP},
      {CTRL_Y UP, "XXXXX", PICT_CHAR, "abcde", 2, "ab   ", nullptr, 2, EDIT_UP},
      {CTRL_T UP, "XXXXX", PICT_CHAR, "ab cd", 0, "cd   ", nullptr, 0, EDIT_UP},
      {CTRL_T UP, "XXXXXX", PICT_CHAR, "ab  cd", 2, "abcd  ", nullptr, 2, EDIT_UP},  // on blanks
      {DEL UP, "99/99", PICT_CHAR, "12/34", 0, "2 /34", nullptr, 0, EDIT_UP},        // only the run moves
      {BS UP, "99/99", PICT_CHAR, "12-34", 3, "1 /34", nullptr, 1, EDIT_UP},         // the literal is written
      {INS "9" UP, "99/99", PICT_CHAR, "12/34", 3, "12/93", nullptr, 4, EDIT_UP},
      // What each template position takes; a refused key rings and changes nothing.
      // clang-format off
      {"5" "ж" "a" ENTER, "AAA", PICT_CHAR, "   ", 0, "a  ", "a  ", 1, EDIT_ENTER, 2},
      {"a1" "ж" ENTER, "NNN", PICT_CHAR, "   ", 0, "a1 ", "a1 ", 2, EDIT_ENTER, 1},
      {"xyn", "YY", PICT_CHAR, "  ", 0, "YN", "YN", 1, EDIT_FORWARD, 2},  // the last bell: field full
      {"t", "L", PICT_LOGICAL, "F", 0, "t", "t", 0, EDIT_FORWARD, 1},
      {"a" "ж" ENTER, "!!!", PICT_CHAR, "   ", 0, "Aж "_cp, "Aж "_cp, 2, EDIT_ENTER, 0},
      {"ж" "a" ENTER, "@A XXX", PICT_CHAR, "   ", 0, "a  ", "a  ", 1, EDIT_ENTER, 1},
      {"a" "ж" ENTER, "@! XXX", PICT_CHAR, "   ", 0, "Aж "_cp, "Aж "_cp, 2, EDIT_ENTER, 0},
      // clang-format on
      {"-1" ENTER, "99", PICT_CHAR, "  ", 0, "1 ", "1 ", 1, EDIT_ENTER, 1},
      {" -5" ENTER, "999", PICT_NUMBER, "   ", 0, "-5 ", "-5", 2, EDIT_ENTER, 1},
      {" 5" ENTER, "###", PICT_NUMBER, "   ", 0, " 5 ", "5", 2, EDIT_ENTER, 0},
      {"12" UP, "99/99", PICT_CHAR, "  /  ", 0, "12/  ", nullptr, 3, EDIT_UP},  // literals are skipped
      {"6" ENTER, "@R 999-9999", PICT_CHAR, "555-1234", 0, "655-1234", "6551234", 1, EDIT_ENTER},
      // Filling the last position: CONFIRM decides whether the field is left.
      {"123", "999", PICT_NUMBER, "   ", 0, "123", "123", 2, EDIT_FORWARD, 1},
      {"123" ENTER, "999", PICT_NUMBER, "   ", 0, "123", "123", 2, EDIT_ENTER, 1, EDIT_KIND_READ, CONFIRM},
      {RIGHT, "XX", PICT_CHAR, "ab", 1, "ab", nullptr, 1, EDIT_FORWARD, 0, EDIT_KIND_READ, CONFIRM},
      {LEFT, "XX", PICT_CHAR, "ab", 0, "ab", nullptr, 0, EDIT_BACKWARD},
      {BS, "XX", PICT_CHAR, "ab", 0, "ab", nullptr, 0, EDIT_BACKWARD},
      {RIGHT, "--X--", PICT_CHAR, "--c--", 0, "--c--", nullptr, 2, EDIT_FORWARD},  // one editable position
      // Numbers: Enter takes what stands left of the cursor.
      {ENTER, "#####", PICT_NUMBER, "  123", 0, "  123", "", 0, EDIT_ENTER},
      {"5" ENTER, "#####", PICT_NUMBER, "  123", 0, "5 123", "5", 1, EDIT_ENTER},
      {RIGHT RIGHT RIGHT ENTER, "#####", PICT_NUMBER, "  123", 0, "  123", "1", 3, EDIT_ENTER},
      {UP, "#####", PICT_NUMBER, "  123", 0, "  123", "123", 0, EDIT_UP},
      // The decimal point right-aligns the integer part.
      {"." UP, "99999.99", PICT_NUMBER, "  123.45", 0, "    0.45", "0.45", 6, EDIT_UP},
      {"12." UP, "99999.99", PICT_NUMBER, "  123.45", 0, "   12.45", "12.45", 6, EDIT_UP},
      {"-." UP, "99999.99", PICT_NUMBER, "  123.45", 0, "   -0.45", "-0.45", 6, EDIT_UP},
      {"-." UP, "999.99", PICT_NUMBER, "  0.00", 0, "  -.00", "-.00", 4, EDIT_UP},
      // clang-format off
      {"." "7" UP, "999.99", PICT_NUMBER, "  5.00", 5, "  5.70", "5.70", 5, EDIT_UP},  // past the point
      // clang-format on
      {".", "999", PICT_NUMBER, "  5", 0, "  5", "", 0, EDIT_ENTER},
      {"9999.99", "9999.9.9", PICT_NUMBER, "        ", 0, "9999.99", "9999.99", 6, EDIT_FORWARD,
       1},  // a second point goes
      // Esc puts the text back; the kind switches a few keys.
      {"xy" ESC, "XXX", PICT_CHAR, "abc", 0, "abc", nullptr, 2, EDIT_ABANDON},
      {"x" CTRL_Q, "XXX", PICT_CHAR, "abc", 0, "abc", nullptr, 1, EDIT_ABANDON},
      {CTRL_Q "x" ENTER, "XXX", PICT_CHAR, "abc", 0, "xbc", nullptr, 1, EDIT_ENTER, 0, EDIT_KIND_NO_ABANDON},
      {CTRL_U "x" ENTER, "XXX", PICT_CHAR, "abc", 0, "xbc", nullptr, 1, EDIT_ENTER, 0, EDIT_KIND_READ},
      {CTRL_U, "XXX", PICT_CHAR, "abc", 0, "abc", nullptr, 0, EDIT_DELETE_MARK, 0, EDIT_KIND_EDIT_SCREEN},
      {CTRL_O "x" ENTER, "XXX", PICT_CHAR, "abc", 0, "xbc", nullptr, 1, EDIT_ENTER, 0, EDIT_KIND_READ},
      {CTRL_O, "XXX", PICT_CHAR, "abc", 0, "abc", nullptr, 0, EDIT_LOCK, 0, EDIT_KIND_FORMAT_READ},
      {CTRL_Z "x" ENTER, "XXX", PICT_CHAR, "abc", 0, "xbc", nullptr, 1, EDIT_ENTER, 0, EDIT_KIND_READ},
      {CTRL_Z, "XXX", PICT_CHAR, "abc", 0, "abc", nullptr, 0, EDIT_PREVIOUS, 0, EDIT_KIND_DIALOG},
      {HOME, "XXX", PICT_CHAR, "abc", 1, "abc", nullptr, 1, EDIT_HOME, 0, EDIT_KIND_BROWSE},
      {TAB "x" ENTER, "XXX", PICT_CHAR, "abc", 0, "xbc", nullptr, 1, EDIT_ENTER, 0},
      // A read-only field refuses typing and deleting.
      {"x" DEL CTRL_Y ENTER, "XXX", PICT_CHAR, "abc", 0, "abc", "abc", 0, EDIT_ENTER, 3, EDIT_KIND_READ,
       READ_ONLY},
  };
  for (const Script& s : scripts) {
    SCOPED_TRACE(std::string("keys \"") + s.keys + "\" picture \"" + s.picture + "\" start \"" + s.start +
                 "\"");
    Outcome o = edit(s);
    EXPECT_EQ(o.text, s.text);
    if (s.result) {
      EXPECT_EQ(o.result, s.result);
    }
    EXPECT_EQ(o.cursor, s.cursor);
    EXPECT_EQ(o.exit, s.exit);
    if (s.bells >= 0) {
      EXPECT_EQ(o.bells, s.bells);
    }
  }
}

TEST_F(GetEditor, ChangedFlagsAndStartPositions) {
  // Enter on an untouched number changes nothing.
  Outcome o = edit({ENTER, "#####", PICT_NUMBER, "  123", 0, "", nullptr, 0, 0});
  EXPECT_EQ(o.unchanged, 1);
  // Enter behind the first position counts as a change, but not for UPDATED().
  o = edit({RIGHT ENTER, "#####", PICT_NUMBER, "  123", 0, "", nullptr, 0, 0});
  EXPECT_EQ(o.unchanged, 0);
  EXPECT_EQ(get_changed_copy, 0);
  o = edit({"x" ENTER, "XXX", PICT_CHAR, "abc", 0, "", nullptr, 0, 0});
  EXPECT_EQ(get_changed_copy, 1);
  // Typing a character over the same character is no change.
  o = edit({"a" ENTER, "XXX", PICT_CHAR, "abc", 0, "", nullptr, 0, 0});
  EXPECT_EQ(o.unchanged, 1);

  // Leaving backward: the next edit starts on the field's last position.
  edit({LEFT, "XXXX", PICT_CHAR, "abcd", 0, "", nullptr, 0, 0});
  EXPECT_EQ(get_start_position, GET_START_LAST);
  // (edit() sets the start position itself; here the value stands as left.)
  char picture[PICT_BUFFER_SIZE] = "99-";
  char text[8] = "12-", result[8] = "";
  GetFieldEdit f{picture, text, result, ROW, COLUMN, PICT_CHAR, -1, 0};
  get_start_position = GET_START_LAST;
  test_push_text(UP);
  EXPECT_EQ(get_edit_field(f, EDIT_KIND_READ), EDIT_UP);
  EXPECT_EQ(get_start_position, 1);  // the last editable position, not the literal
  // Any exit but Up, Down and a backward leave starts the next edit at 0.
  test_push_text(ENTER);
  get_edit_field(f, EDIT_KIND_READ);
  EXPECT_EQ(get_start_position, 0);
}

TEST_F(GetEditor, OnKeyPutsTheTextBackInReadOnly) {
  on_key_number = 'z';
  Outcome o = edit({"xz", "XXX", PICT_CHAR, "abc", 0, "", nullptr, 0, 0});
  EXPECT_EQ(o.exit, EDIT_ON_KEY);
  EXPECT_EQ(o.text, "abc");
  o = edit({"xz" ENTER, "XXX", PICT_CHAR, "abc", 0, "", nullptr, 0, 0, -1, EDIT_KIND_EDIT_SCREEN});
  EXPECT_EQ(o.exit, EDIT_ENTER);
  EXPECT_EQ(o.text, "xzc");
}

TEST_F(GetEditor, ReadKeyValuesOfTheLastKey) {
  struct Case {
    const char* key;
    int readkey, key_exit;
  };
  const Case cases[] = {
      // clang-format off
      {ENTER, 15, EDIT_FORWARD}, {ESC, 12, EDIT_ABANDON}, {"\x1b[6~", 7, EDIT_PAGE_DOWN},
      {"\x1b[5~", 6, EDIT_PAGE_UP}, {"\x17", 14, EDIT_SAVE}, {"\x1bOP", 36, EDIT_HELP},
      {"\x1b[21~", 33, EDIT_MEMO}, {"\x1b[5;5~", 34, EDIT_MEMO_PREVIOUS},
      {"\x1b[6;5~", 35, EDIT_MEMO_NEXT}, {"\x1b[1;5F", 14, EDIT_SAVE}, {UP, 4, EDIT_UP},
      {"\x1b[B", 5, EDIT_DOWN}, {LEFT, 0, EDIT_BACKWARD}, {BS, 0, EDIT_BACKWARD},
      // clang-format on
      {"\x1b[1;5D", 8, EDIT_PREVIOUS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    char picture[PICT_BUFFER_SIZE] = "XXX";
    char text[8] = "abc", result[8] = "";
    GetFieldEdit f{picture, text, result, ROW, COLUMN, PICT_CHAR, -1, 0};
    get_start_position = 0;
    test_push_text(c.key);
    con_f10_raw = 1;  // F10 reaches the editor as a key, not as its text
    get_edit_field(f, EDIT_KIND_DIALOG);
    EXPECT_EQ(read_last_key, c.readkey);
    EXPECT_EQ(get_key_exit, c.key_exit);
  }
}

TEST_F(GetEditor, TheSWindowScrollsWithTheCursor) {
  char picture[PICT_BUFFER_SIZE] = "@S10 ";
  std::memset(picture + 5, 'X', 30);
  char text[GET_DISPLAY_SIZE] = "abcdefghijklmnopqrstuvwxyz0123";
  char result[GET_DISPLAY_SIZE] = "";
  GetFieldEdit f{picture, text, result, ROW, COLUMN, PICT_CHAR, -1, 0};
  picture_functions.s = 10;
  std::string keys;
  for (int i = 0; i < 15; ++i) keys += RIGHT;
  test_push_text(keys + UP);
  EXPECT_EQ(get_edit_field(f, EDIT_KIND_READ), EDIT_UP);
  EXPECT_EQ(get_scroll_offset, 6);
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  EXPECT_EQ(column, COLUMN + 9);
  EXPECT_EQ(test_screen_row(ROW).substr(COLUMN, 11), "ghijklmnop ");
}

TEST_F(GetEditor, FieldsWrapInTheirBand) {
  char picture[PICT_BUFFER_SIZE] = "XXXXXXXXXXXXXXXXXXXX";
  char text[GET_DISPLAY_SIZE] = "abcdefghijklmnopqrst";
  GetFieldEdit f{picture, text, text, 5, 70, PICT_CHAR, -1, 0};
  for (int r = 5; r < 8; ++r) {
    con_set_cursor(r, 60);
    con_set_attribute(0x1E);
    con_write_text_attr("####################");
  }
  get_show_field(f, 0, 1);
  EXPECT_EQ(test_screen_row(5).substr(70), "abcdefghij");
  EXPECT_EQ(test_screen_row(6).substr(70), "klmnopqrst");
  EXPECT_EQ(test_screen_row(6).substr(60, 10), "##########");

  // Delimiters take a column; with INTENSITY the continuation rows' first
  // column is a blank in the standard colour and the text enhanced.
  set_delimiters = 1;
  set_intensity = true;
  get_show_field(f, 0, 1);
  EXPECT_EQ(test_screen_row(5).substr(70), ":abcdefghi");
  EXPECT_EQ(test_screen_row(6).substr(70), " jklmnopqr");
  EXPECT_EQ(test_screen_row(7).substr(70, 4), " st:");
  EXPECT_EQ(bios_video[(6 * 80 + 70) * 2 + 1], 0x07);
  EXPECT_EQ(bios_video[(6 * 80 + 71) * 2 + 1], 0x70);
  EXPECT_EQ(bios_video[(5 * 80 + 70) * 2 + 1], 0x07);

  // No room at all on the row: the GET list is emptied and 312 raised.
  if (!get_pool.block) pool_create(get_pool, 8192, 1024, 0, "GET");
  pool_add(get_pool, "entry", 5);
  GetFieldEdit narrow{picture, text, text, 5, 79, PICT_CHAR, -1, 0};
  try {
    get_show_field(narrow, 0, 1);
    ADD_FAILURE() << "no error";
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_OFF_SCREEN);
  }
  uint8_t entry[1024];
  uint16_t length = 0;
  pool_rewind(get_pool);
  EXPECT_EQ(pool_next(get_pool, entry, &length), 0);
}

// Inside an edit the cells keep their colours; the display copy lets a
// refresh write only what changed.
TEST_F(GetEditor, EditsWriteCharactersOnly) {
  char picture[PICT_BUFFER_SIZE] = "XXXX";
  char text[GET_DISPLAY_SIZE] = "abcd";
  char result[GET_DISPLAY_SIZE] = "";
  GetFieldEdit f{picture, text, result, ROW, COLUMN, PICT_CHAR, -1, 0};
  con_set_cursor(ROW, COLUMN);
  con_set_attribute(0x1E);
  con_write_text_attr("abcd");
  get_field_shown = 0;  // as @ ... GET left it
  test_push_text("x" ENTER);
  get_edit_field(f, EDIT_KIND_READ);
  EXPECT_EQ(test_screen_row(ROW).substr(COLUMN, 4), "xbcd");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(bios_video[(ROW * 80 + COLUMN + c) * 2 + 1], 0x1E) << c;
  EXPECT_EQ(get_field_shown, 1);

  // A field taken as drawn still gets the cursor, wherever it stood.
  get_show_field(f, 0, 1);
  con_set_cursor(0, 0);
  get_field_shown = 0;
  test_push_text("\x1b[6~");  // PgDn leaves at once
  EXPECT_EQ(get_edit_field(f, EDIT_KIND_READ), EDIT_PAGE_DOWN);
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  EXPECT_EQ(row, ROW);
  EXPECT_EQ(column, COLUMN);
}

}  // namespace
