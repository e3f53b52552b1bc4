// The built-in text editor driven by keys through the headless backend:
// each edit's resulting text, save and abandon, the screen's title line and
// indicators, sideways scrolling of program lines, wrapped memo rows, paging
// and the size limit.
#include "screen/text_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/error.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "services/console.h"
#include "services/output.h"

namespace {

// BIOS key words.
enum : uint16_t {
  // clang-format off
  UP = 0x4800, DOWN = 0x5000, LEFT = 0x4B00, RIGHT = 0x4D00, HOME = 0x4700, END = 0x4F00,
  // The high byte is the scan code and the low byte the character, which is 0 for keys that type
  // none: ESC = 0x011B is scan code 1 with character 27, while UP = 0x4800 has no character.
  PGUP = 0x4900, PGDN = 0x5100, INS = 0x5200, DEL = 0x5300, C_HOME = 0x7700, C_END = 0x7500,
  C_PGUP = 0x8400, C_LEFT = 0x7300, C_RIGHT = 0x7400, BS = 0x0E08, ENTER = 0x1C0D,
  ESC = 0x011B, TAB = 0x0F09, C_W = 0x1117, C_Y = 0x1519, C_N = 0x310E, C_T = 0x1414,
  // clang-format on
  F1 = 0x3B00,
};

// A key or a text typed.
struct Key {
  // Counts when text is null; type() looks at text first.
  uint16_t word = 0;
  const char* text = nullptr;
  Key(uint16_t w) : word(w) {}     // NOLINT: keys and texts mix in one list
  Key(const char* t) : text(t) {}  // NOLINT
};

class TextEditorTest : public ::testing::Test {
 protected:
  // Tests also call this by hand between two runs of the editor, to start again from a fresh
  // console and an empty script.
  void SetUp() override {
    test_platform_reset();
    con_reset();
    out_reset();
    set_status = false;
    set_scoreboard = true;
  }

  // Queues the whole script up front, because edit_text returns only when the session is over. The
  // end mark lets a script without a closing key finish too: {"x"} alone ends as an abandoned
  // edit.
  static void type(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      if (k.text) test_push_text(k.text);
      else test_push_key(k.word);
    }
    test_end_input();
  }
  // Runs the editor on text with the keys; the text afterwards, or "-" when
  // nothing was saved.
  static std::string edit(const std::string& text, const std::vector<Key>& keys, int mode = EDIT_TEXT_FILE) {
    type(keys);
    // edit_text changes its argument in place, so it gets a copy.
    std::string t = text;
    return edit_text(t, "T.PRG", mode) ? t : "-";
  }
  static std::string row(int r) { return test_screen_row(r); }
};

TEST_F(TextEditorTest, EditsGiveTheseTexts) {
  // An after of "-" means edit_text returned false. That is not the same as "", which is a saved
  // empty text.
  struct Case {
    const char* name;
    std::string text;
    std::vector<Key> keys;
    std::string after;
  } cases[] = {
      {"typing inserts", "ab", {RIGHT, "xy", C_W}, "axyb"},
      {"Enter splits and keeps the indentation", "    if x", {END, ENTER, "y", C_W}, "    if x\r\n    y"},
      {"Enter inside the indentation", "  ab", {RIGHT, ENTER, C_W}, " \r\n ab"},
      {"Backspace at a line start joins", "ab\r\ncd", {DOWN, HOME, BS, "-", C_W}, "ab-cd"},
      {"Del at a line end joins", "ab\r\ncd", {END, DEL, C_W}, "abcd"},
      {"Ctrl-Y deletes the line", "a\r\nb\r\nc", {DOWN, C_Y, "x", C_W}, "a\r\nxc"},
      {"Ctrl-Y on the only line empties it", "abc", {C_Y, C_W}, ""},
      {"Ctrl-N splits, the cursor stays", "ab", {RIGHT, C_N, "X", C_W}, "aX\r\nb"},
      {"overwrite replaces, then extends", "abc", {INS, "XYZW", C_W}, "XYZW"},
      {"Enter in overwrite goes to the next line", "ab\r\ncd", {INS, ENTER, "X", C_W}, "ab\r\nXd"},
      {"Enter in overwrite on the last line adds one", "ab", {INS, ENTER, "X", C_W}, "ab\r\nX"},
      {"Ctrl-T deletes a word", "one two three", {C_T, C_W}, "two three"},
      {"Tab to the next stop", "ab", {END, TAB, "c", C_W}, "ab  c"},
      {"words right and left", "one two", {C_RIGHT, "X", C_LEFT, C_LEFT, "Y", C_W}, "Yone Xtwo"},
      {"Ctrl-End, Ctrl-Home", "a\r\nb", {C_END, "Z", C_HOME, "A", C_W}, "Aa\r\nbZ"},
      // clang-format off
      {"Down keeps the column", "abcdef\r\nab\r\nabcdef", {END, DOWN, DOWN, "X", C_W},
       "abcdef\r\nab\r\nabcdefX"},
      {"Left at a line start goes up", "ab\r\ncd", {DOWN, LEFT, "X", C_W}, "abX\r\ncd"},
      {"tabs of a file become blanks", "a\tb", {C_W}, "-"},
      {"a 0x1A ends the text", "ab\x1A" "cd", {END, "!", C_W}, "ab!"},
      // clang-format on
      {"nothing changed: nothing saved", "ab", {BS, UP, C_W}, "-"},
      {"Esc without a change leaves", "ab", {ESC}, "-"},
      {"Esc, N goes on editing", "ab", {"x", ESC, "n", "y", C_W}, "xyab"},
      {"Esc, Y gives the change up", "ab", {"x", ESC, "Y"}, "-"},
      {"the end of input gives it up", "ab", {"x"}, "-"},
      {"Ctrl-PgUp in a program goes to the start", "ab\r\ncd", {DOWN, C_PGUP, "X", C_W}, "Xab\r\ncd"},
  };
  for (const Case& c : cases) {
    // gtest runs SetUp once for the whole test, not per case, so the reset is repeated here.
    SetUp();
    EXPECT_EQ(edit(c.text, c.keys), c.after) << c.name;
  }
  // The tab case in the table saves nothing and so cannot show the blanks. Here the added "!"
  // forces a save: the tab after "a" becomes 7 blanks, up to column 8 counted from 0.
  SetUp();
  std::string tabbed = "a\tb";
  type({END, "!", C_W});
  ASSERT_TRUE(edit_text(tabbed, "T", EDIT_TEXT_FILE));
  EXPECT_EQ(tabbed, "a       b!");
}

// The source literal takes two bytes a letter, the edited text one: six letters must come back as
// 6 bytes.
TEST_F(TextEditorTest, CyrillicIsTypedAsItsCodePage) {
  EXPECT_EQ(edit("", {"Привет", C_W}), std::string("Привет"_cp));
}

TEST_F(TextEditorTest, TitleLineAndInsertIndicator) {
  // With the flag at 0 the title must still show Ins: the editor starts out inserting, whatever
  // the flag says.
  get_insert_flag = 0;
  std::string text = "ab\r\ncd";
  type({DOWN, END, C_W});
  edit_text(text, "C:\\WORK\\T.PRG", EDIT_TEXT_FILE);
  std::string title = row(0);
  EXPECT_EQ(title.substr(0, 15), " C:\\WORK\\T.PRG ");
  EXPECT_EQ(title.substr(40, 3), "Ins");
  std::string position = "Стр 2      Кол 3"_cp;
  EXPECT_EQ(title.substr(60, position.size()), position);
  EXPECT_EQ(row(1).substr(0, 3), "ab ");
  EXPECT_EQ(row(2).substr(0, 3), "cd ");
  EXPECT_EQ(get_insert_flag, 0);  // given back

  SetUp();
  // INS switches to overwriting, so the indicator's three columns go blank.
  type({INS, "x", C_W});
  edit_text(text, "T", EDIT_TEXT_FILE);
  EXPECT_EQ(row(0).substr(40, 3), "   ");
}

TEST_F(TextEditorTest, LongProgramLinesScrollSideways) {
  std::string line;
  for (int i = 0; i < 12; ++i) line += "word" + std::to_string(i) + "-----";  // 122 characters
  std::string text = line + "\r\nshort";
  // Nothing is changed, so the result of edit_text does not matter here; the screen it leaves
  // behind does.
  type({END, C_W});
  edit_text(text, "T", EDIT_TEXT_FILE);
  // The whole view moves: both rows start at the same column.
  int left = int(line.size()) - 80 + 21;
  // With 122 characters left is 63: the row shows the last 59 characters and then 21 blanks, with
  // the cursor at screen column 59.
  EXPECT_EQ(row(1), line.substr(size_t(left)) + std::string(size_t(80 - (int(line.size()) - left)), ' '));
  // "short" ends before column 63, so nothing of it is in view.
  EXPECT_EQ(row(2), std::string(80, ' '));
  // END scrolls the view first, so that HOME has to bring column 0 back.
  type({END, HOME, C_W});
  edit_text(text, "T", EDIT_TEXT_FILE);
  EXPECT_EQ(row(1), line.substr(0, 80));
}

TEST_F(TextEditorTest, MemoLinesWrapAtWordsForDisplayOnly) {
  std::string words;
  while (words.size() < 150) words += "word" + std::to_string(words.size()) + " ";
  std::string text = words;
  // Down moves to the wrapped row; the text keeps one line.
  type({DOWN, HOME, "|", C_PGUP});
  ASSERT_TRUE(edit_text(text, "NOTE", EDIT_TEXT_MEMO));
  // A row breaks behind the last blank at index 78 or below. Here that blank is at 74, so the
  // first row takes 75 characters and "word75" starts the second. HOME stops at this wrapped row's
  // start, not at the start of the text line.
  size_t cut = words.rfind(' ', 78) + 1;
  EXPECT_EQ(text, words.substr(0, cut) + "|" + words.substr(cut));
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(row(1), words.substr(0, cut) + std::string(80 - cut, ' '));
  EXPECT_EQ(row(2).substr(0, 6), "|" + words.substr(cut, 5));
}

TEST_F(TextEditorTest, PagesMoveTheViewByTheScreen) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "line " + std::to_string(i) + "\r\n";
  type({PGDN, PGDN, "*", C_W});
  ASSERT_TRUE(edit_text(text, "T", EDIT_TEXT_FILE));
  EXPECT_NE(text.find("\n*line 49\r\n"), std::string::npos);
  EXPECT_EQ(row(1).substr(0, 8), "*line 49");
  type({PGDN, PGDN, PGUP, "+", C_W});
  ASSERT_TRUE(edit_text(text, "T", EDIT_TEXT_FILE));
  EXPECT_NE(text.find("\n+line 25\r\n"), std::string::npos);
  EXPECT_EQ(row(1).substr(0, 8), "+line 25");
}

TEST_F(TextEditorTest, HelpGoesWithTheNextKey) {
  std::string text = "ab";
  type({F1, "z", C_W});
  EXPECT_FALSE(edit_text(text, "T", EDIT_TEXT_FILE));  // the key only closed the help
  EXPECT_EQ(row(1).substr(0, 3), "ab ");
}

TEST_F(TextEditorTest, TextsBeyondTheLimitAreRefusedNotCut) {
  // One character over the limit. No keys are queued, so the error has to come from the text
  // itself.
  std::string big(EDIT_TEXT_MAX + 1, 'x');
  try {
    edit_text(big, "T", EDIT_TEXT_FILE);
    ADD_FAILURE() << "no error";
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_NO_MEMORY);
  }
  std::string full(EDIT_TEXT_MAX, 'x');
  // At exactly the limit the text is accepted, but neither the letter nor the line break has room.
  type({"y", ENTER, C_W});
  EXPECT_FALSE(edit_text(full, "T", EDIT_TEXT_FILE));  // nothing fits: no change
  EXPECT_EQ(full.size(), EDIT_TEXT_MAX);
}

}  // namespace
