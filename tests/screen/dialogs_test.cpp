// The dialogs driven by key scripts on the headless screen: the menu key
// map, the prompt line, the overwrite and abandon questions, the pause for
// a key with and without the status area, the structure grid, the integer
// spinner and the text field.
#include "screen/dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "interp/set_command.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "screen/get_editor.h"
#include "services/picture_functions.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/output.h"
#include "tests/engine/index_fixture.h"

namespace {

// Spelled as a terminal sends them, for test_push_text. The arrow and Home sequences themselves
// begin with the ESC byte, so keys meant to follow a plain Esc go in a separate push.
#define UP "\x1b[A"
#define DOWN "\x1b[B"
#define HOME "\x1b[H"
#define ESC "\x1b"

// SetUp sets every switch the dialogs here are tested under, because single tests turn set_safety
// and set_status off and leave them so.
class DialogTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    con_reset();
    con_detect_video();
    get_editor_reset();
    picture_functions = PictureFunctions{};
    status_line = StatusLineState{};
    set_status = true;
    set_bell = true;
    set_safety = true;
    set_confirm = false;
    set_intensity = true;
    colour_standard = 0x07;
    colour_enhanced = 0x70;
  }
  void TearDown() override {
    status_line = StatusLineState{};
    set_status = true;
    IndexTest::TearDown();
  }
  static std::string row(int r) { return test_screen_row(r); }
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an empty
  // string.
  static std::string trimmed(int r) {
    std::string s = row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(DialogTest, MenuKeyMapWithTheAllowedLetters) {
  struct Case {
    const char* keys;
    int result;
  };
  const Case cases[] = {
      // clang-format off
      {"y", 'Y'},      {"N", 'N'},       {"z", MENU_KEY_OTHER}, {ESC, MENU_CANCEL}, {"\x11", MENU_CANCEL},
      {"\x0b", MENU_KEY_OTHER}, {"\x0c", MENU_RIGHT}, {HOME, MENU_HOME}, {"\r", MENU_ACCEPT},
      {"\x17", MENU_SAVE}, {UP, MENU_UP},  {"\x18", MENU_DOWN},   {"\x03", MENU_PAGE_DOWN}, {"\x1bOP", MENU_HELP},
      // clang-format on
  };
  for (const Case& c : cases) {
    // Drops what an earlier case may have left in the queue, so that each result belongs to its
    // own keys.
    con_flush_input();
    test_push_text(c.keys);
    EXPECT_EQ(menu_map_key("YN"), c.result) << c.keys;
  }
  con_flush_input();
  // The low byte is zero, so the key number is 256 plus the scan code: 256 + 130 = 386. It must
  // map to cancel, unlike the unlisted letter z, which gives MENU_KEY_OTHER.
  test_push_key(0x8200);  // scan code 82h, key 386: no terminal sends it
  EXPECT_EQ(menu_map_key("YN"), MENU_CANCEL);
}

TEST_F(DialogTest, PromptLineTakesALineOrNothing) {
  char buffer[DLG_LINE_SIZE];
  test_push_text("people\r");
  EXPECT_EQ(dlg_prompt_line("\nИсходный файл ?     "_cp, buffer), 1);
  EXPECT_STREQ(buffer, "people");
  // The prompt's row is taken from the cursor, which is still on it after Enter, so the test
  // doesn't depend on where the leading newline put it.
  int r = 0, c = 0;
  con_get_cursor(&r, &c);
  EXPECT_EQ(trimmed(r), "Исходный файл ?     : people"_cp);
  test_push_text("\r");
  EXPECT_EQ(dlg_prompt_line("Name", buffer), 0);
  test_push_text(ESC);
  test_push_text("abc\r");
  EXPECT_EQ(dlg_prompt_line("Name", buffer), 0);
}

TEST_F(DialogTest, OverwriteQuestionOnlyUnderSafetyForAnExistingFile) {
  put("WORK/OLD.DBF", "x");
  char name[FILE_NAME_SIZE] = "new";
  // No key is pushed for this call or the next: a missing file, or safety switched off, must give
  // 1 without a question.
  EXPECT_EQ(dlg_confirm_overwrite(name, "DBF", 0), 1);
  std::strcpy(name, "old");
  set_safety = false;
  EXPECT_EQ(dlg_confirm_overwrite(name, "DBF", 0), 1);
  set_safety = true;
  con_set_cursor(5, 0);
  test_push_text("y");
  EXPECT_EQ(dlg_confirm_overwrite(name, "DBF", 1), 1);
  // The question stands one row below the cursor set at row 5. The expected text is built from
  // name after the call, so it holds even if the call completes the name in place.
  EXPECT_EQ(trimmed(6), std::string(name) + " Файл имеется, перезаписывать ? (Y/N) Yes"_cp);
  test_push_text("n");
  EXPECT_EQ(dlg_confirm_overwrite(name, "DBF", 0), 0);
}

TEST_F(DialogTest, PressAnyKeyShowsItsRowsAndPutsThemBack) {
  for (bool status : {true, false}) {
    set_status = status;
    con_set_cursor(23, 0);
    con_clear_to_eol();
    con_write_text_attr("user row 23");
    // With the status area, row 23 is restored from message23, centred: (80 - 5) / 2 leaves 37
    // blanks before "saved". Without it there is no message, and the user's own text has to
    // return.
    status_line.message23 = status ? "saved"_cp : nullptr;
    int bells = test_bell_count();
    test_push_text(" ");
    EXPECT_EQ(dlg_press_any_key("Лишние строки потеряны   "_cp), -1);
    EXPECT_EQ(test_bell_count(), bells + 1);
    if (status) {
      EXPECT_EQ(trimmed(23), std::string(37, ' ') + "saved");
    } else {
      EXPECT_EQ(trimmed(23), "user row 23");
    }
  }
}

TEST_F(DialogTest, ConfirmStopAsksBehindTheCentredQuestion) {
  for (bool status : {true, false}) {
    set_status = status;
    test_push_text("y");
    EXPECT_EQ(dlg_confirm_stop(), 1);
    // The question takes 54 cells, so centring starts it at (80 - 54) / 2 = 13 and the answer
    // follows at 13 + 54 = 67.
    EXPECT_EQ(row(23).substr(13, 54), "Вы уверены, что хотите прекратить операцию ? (Y/N)    "_cp);
    EXPECT_EQ(row(23).substr(67, 3), "Yes");
  }
}

TEST_F(DialogTest, StructureGridOfTwentyFieldsFromTheSeventeenth) {
  std::vector<std::string> names;
  std::vector<FieldSpec> fields;
  for (int i = 1; i <= 20; ++i) names.push_back("F" + std::to_string(i));
  // Runs only once names is complete, since a growing vector could move the characters that
  // c_str() points to.
  for (const std::string& n : names) fields.push_back({n.c_str(), 'N', 5, 2});
  create(1, "GRID.DBF", fields);
  // The argument counts from 0, so 16 starts at F17. The four fields left fill rows 1 to 4 of the
  // first column, and the second column stays blank.
  dlg_structure_grid(16);
  EXPECT_EQ(row(0).substr(0, 19), std::string(19, '\xCD'));
  EXPECT_EQ(row(0)[19], '\xCB');
  EXPECT_EQ(row(5)[39], '\xCA');
  EXPECT_EQ(row(2)[59], '\xBA');
  EXPECT_EQ(row(0).substr(36, 8), "GRID.DBF");
  EXPECT_EQ(row(1).substr(0, 19), "F17        N   5  2");
  EXPECT_EQ(row(4).substr(0, 19), "F20        N   5  2");
  EXPECT_EQ(row(1).substr(20, 19), std::string(19, ' '));
}

struct SpinCase {
  int value;
  const char* keys;
  const char* more;  // pushed apart (after an Esc)
  int result;
  int bells;  // at least
};

TEST_F(DialogTest, SpinnerStaysUntilItsValueIsInRange) {
  const SpinCase cases[] = {
      // clang-format off
      {11, UP "\r", "", 0, 0},          // Up wraps to 0, Enter takes it
      {0, DOWN "\r", "", 11, 0},        // Down wraps to 11
      {3, "12\r" "5\r", "", 5, 1},      // 12 is refused with a bell; 5 is taken
      {3, ESC, "\r", 3, 1},             // Esc does not leave
      {7, "\r", "", 7, 0},              // an unchanged Enter keeps the value
      // clang-format on
  };
  for (const SpinCase& c : cases) {
    int16_t value = int16_t(c.value);
    test_push_text(c.keys);
    test_push_text(c.more);
    int bells = test_bell_count();
    // Row 10, column 5, a width of 12, then the limit of 12, which leaves 0 to 11 as valid values.
    // The return is 0 in all these cases, so the outcome is read from value.
    EXPECT_EQ(dlg_integer_spinner("Месяц"_cp, &value, 10, 5, 12, 12, 1), 0) << c.keys;
    EXPECT_EQ(value, c.result) << c.keys;
    EXPECT_GE(test_bell_count() - bells, c.bells) << c.keys;
  }
  // The field as the last case left it.
  EXPECT_EQ(row(10).substr(5, 12), std::string(" Месяц\x10 7   "_cp));
}

TEST_F(DialogTest, SpinnerPutsTheMessageRowBack) {
  int16_t value = 1;
  // Only the pointer is set and nothing is drawn here, so finding the text on row 23 afterwards
  // shows that the spinner call drew it.
  status_line.message23 = "before";
  // clang-format off
  test_push_text("12\r" "3\r");
  // clang-format on
  dlg_integer_spinner("M", &value, 10, 0, 6, 12, 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(trimmed(23), std::string(37, ' ') + "before");
  EXPECT_STREQ(status_line.message23, "before");
}

// The returned length covers a blank, the label, the mark and the text, while 0 means unchanged.
// An emptied field therefore still differs from an untouched one: "N" with no text gives 3.
TEST_F(DialogTest, TextFieldReturnsTheCellLengthOfAChangedText) {
  char text[32] = "abc";
  test_push_text("xyz\r");
  EXPECT_EQ(dlg_text_input("Имя"_cp, text, 3, 0, 15, 15, DLG_TEXT_EDIT), 8);  // " Имя►" and "xyz"
  EXPECT_STREQ(text, "xyz");
  test_push_text("\r");
  EXPECT_EQ(dlg_text_input("Имя"_cp, text, 3, 0, 15, 15, DLG_TEXT_EDIT), 0);
  // A letter is required first in mode 2: a digit is refused.
  std::strcpy(text, "");
  test_push_text("1q\r");
  // The refused 1 adds nothing to the length: 3 cells of label part and one for q make 4.
  EXPECT_EQ(dlg_text_input("N", text, 4, 0, 10, 10, DLG_TEXT_LETTER), 4);
  EXPECT_STREQ(text, "q");
  // Blanked: the label part alone.
  test_push_text("\x19\r");
  EXPECT_EQ(dlg_text_input("N", text, 4, 0, 10, 10, DLG_TEXT_EDIT), 3);
  EXPECT_STREQ(text, "");
}

}  // namespace
