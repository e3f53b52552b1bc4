// HELP: the help file as built (a topic for every command, built-in
// function and SET option of the tables), the reader refusing damage, the
// topic lookup by whole words and beginnings, the screens drawn for a
// command, a beginning shared by several topics and an unknown word, and
// HELP's errors when the file is missing or damaged.
#include "screen/help.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/error_list.h"
#include "interp/compiler.h"
#include "interp/code.h"
#include "interp/handlers.h"
#include "interp/tables.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "screen/help_file.h"
#include "services/console.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Turns console or help-file text in code page 866 into UTF-8, so that it compares equal to the
// plain Russian literals of this source. Ж is byte 0x86, U+0416, and comes out as D0 96.
std::string utf8(const std::string& cp866) {
  std::string out;
  for (unsigned char c : cp866) {
    char32_t u = CP866_TO_UNICODE[c];
    if (u < 0x80) {
      out += char(u);
    } else if (u < 0x800) {
      out += char(0xC0 | (u >> 6));
      out += char(0x80 | (u & 0x3F));
    } else {
      // Three bytes reach U+FFFF, the longest form this code page needs; the box line U+2500
      // becomes E2 94 80.
      out += char(0xE0 | (u >> 12));
      out += char(0x80 | ((u >> 6) & 0x3F));
      out += char(0x80 | (u & 0x3F));
    }
  }
  return out;
}

// The file is loaded once, on the first call, and shared read-only by the tests. The check on the
// load result runs at each call, so a failed load shows in every test that uses the file and not
// just in the first.
const HelpFile& built_file() {
  static HelpFile file;
  static int loaded = help_load(HELP_FILE_PATH, file);
  EXPECT_EQ(loaded, 0);
  return file;
}

// Compares whole names exactly, among all the names of a topic. Unlike help_find it accepts no
// beginnings, so a help file that spelled a command short would fail.
bool has_topic(const HelpFile& f, const std::string& name) {
  for (const HelpTopic& t : f.topics)
    for (const std::string& n : t.names)
      if (n == name) return true;
  return false;
}

// A topic is known by its first name whichever name led to it, which is why looking up GOTO
// reports GO. The index must come from help_find on the same file.
std::string first_name(const HelpFile& f, int topic) { return utf8(f.topics[size_t(topic)].names[0]); }

TEST(HelpFile, EveryCommandFunctionAndSetOptionHasATopic) {
  const HelpFile& f = built_file();
  for (const CommandEntry& c : command_table) {
    if (!c.name[0]) continue;  // the assignment
    EXPECT_TRUE(has_topic(f, c.name)) << "command " << c.name;
  }
  for (const KeywordEntry& k : keyword_table) {
    std::string name = k.name;
    if (name.find(' ') != std::string::npos) continue;  // the $ of @ coordinates
    // The two kinds are tested apart, not as alternatives: a keyword with both bits needs two
    // topics, such as DATE() and SET DATE.
    if (k.kind & KIND_FUNCTION) {
      EXPECT_TRUE(has_topic(f, name + "()")) << "function " << name;
    }
    if (k.kind & KIND_SET_OPTION) {
      EXPECT_TRUE(has_topic(f, "SET " + name)) << "SET " << name;
    }
  }
}

TEST(HelpFile, TopicsAreFoundByWholeNamesAndBeginnings) {
  const HelpFile& f = built_file();
  struct Case {
    const char* word;
    std::vector<std::string> topics;
  };
  // A whole name wins over beginnings: DELETE finds one topic although DELETED() starts with it
  // too, while DELE finds both. MEMORY reaches MEMOWIDTH though they share only MEMO, and a run of
  // blanks counts as one. The topics stand in the order help_find must return them.
  const Case cases[] = {
      {"DISPLAY", {"DISPLAY"}},
      {"disp", {"DISPLAY"}},
      {"DIS", {}},  // three letters are no abbreviation
      {"SUBSTR", {"SUBSTR()"}},
      {"SUBSTR()", {"SUBSTR()"}},
      {"DATE", {"DATE()"}},
      {"SET DATE", {"SET DATE"}},
      {"SET  DECI", {"SET DECIMALS"}},
      {"SET MEMORY", {"SET MEMOWIDTH"}},
      {"GOTO", {"GO"}},
      {"!", {"RUN"}},
      {"DELE", {"DELETE", "DELETED()"}},
      {"DELETE", {"DELETE"}},
      {"введение"_cp, {"ВВЕДЕНИЕ"}},
      {"NOSUCHWORD", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    for (int t : help_find(f, c.word)) got.push_back(first_name(f, t));
    EXPECT_EQ(got, c.topics) << c.word;
  }
}

TEST(HelpFile, DamageIsRefused) {
  // The header carries the layout number and the topic count, here 1 and 2. The last line ends in
  // a bare LF, and it must parse like the CRLF lines before it.
  const std::string good = "VARNO_M HELP 1 2\r\n@@ ONE|FIRST\r\ntext\r\n@@ TWO()\r\nmore\n";
  HelpFile f;
  ASSERT_EQ(help_parse(good, f), 0);
  ASSERT_EQ(f.topics.size(), 2u);
  EXPECT_EQ(f.topics[0].names, (std::vector<std::string>{"ONE", "FIRST"}));
  EXPECT_EQ(f.topics[1].lines, (std::vector<std::string>{"more"}));
  const char* damaged[] = {
      "",
      "VARNO_M HELP 2 1\r\n@@ ONE\r\ntext\r\n",            // another layout
      "VARNO_M HELP 1 3\r\n@@ ONE\r\ntext\r\n@@ TWO\r\n",  // cut short: a topic missing
      "VARNO_M HELP 1 1x\r\n@@ ONE\r\ntext\r\n",
      "VARNO_M HELP 1 1\r\ntext before any topic\r\n@@ ONE\r\n",
      "VARNO_M HELP 1 1\r\n@@ one\r\ntext\r\n",        // a name in small letters
      "VARNO_M HELP 1 1\r\n@@ SET  TALK\r\ntext\r\n",  // two blanks in a name
      "VARNO_M HELP 1 1\r\n@@ ONE|\r\ntext\r\n",       // an empty name
      "VARNO_M HELP 1 1\r\n@@ ONE\r\ntab\there\r\n",   // a control code
  };
  for (const char* d : damaged) {
    // Puts a topic in before each parse. A refused text leaves the list empty, so without this the
    // emptiness check would pass from the second case on even if help_parse never cleared
    // anything.
    f.topics.assign(1, HelpTopic{});
    EXPECT_EQ(help_parse(d, f), ERR_BAD_HELP_FILE) << d;
    EXPECT_TRUE(f.topics.empty()) << d;
  }
  // Header, count and name are all good here, so only the one character beyond HELP_LINE_WIDTH can
  // cause the refusal.
  std::string wide = "VARNO_M HELP 1 1\r\n@@ ONE\r\n" + std::string(HELP_LINE_WIDTH + 1, 'x') + "\r\n";
  EXPECT_EQ(help_parse(wide, f), ERR_BAD_HELP_FILE);
  EXPECT_EQ(help_load("/nonexistent/varno_m.hlp", f), ERR_HELP_NOT_FOUND);
}

class HelpScreenTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    con_reset();
    con_detect_video();
    test_end_input();  // each screen is drawn, then its key read finds none
  }
  // Trailing blanks are cut after the conversion; a blank is a single byte in UTF-8, so no letter
  // is split. On an empty row the search gives npos, npos + 1 is 0, and the result is "".
  static std::string row(int r) {
    std::string s = utf8(test_screen_row(r));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(HelpScreenTest, ACommandsTopicIsShown) {
  help_session(built_file(), "DISP");
  EXPECT_EQ(row(0), " Справка: DISPLAY");
  // rfind from position 0 can match only at the start, so this tests a prefix and leaves the rest
  // of the syntax line free.
  EXPECT_EQ(row(2).rfind(" DISPLAY [<охват>]", 0), 0u) << row(2);
}

TEST_F(HelpScreenTest, ABeginningOfSeveralTopicsOffersThem) {
  help_session(built_file(), "DELE");
  EXPECT_EQ(row(0), " Справка ВАРНО: выберите тему");
  EXPECT_EQ(row(2), " DELETE");
  EXPECT_EQ(row(3), " DELETED()");
  // The blank row proves that no third topic is offered.
  EXPECT_EQ(row(4), "");
}

TEST_F(HelpScreenTest, AnUnknownWordOffersEveryTopicWithANote) {
  help_session(built_file(), "NOSUCH");
  // The blank after the name matters: row() cuts trailing blanks, so the name must end there and
  // more text must follow it.
  EXPECT_EQ(row(2).rfind(" ВВЕДЕНИЕ ", 0), 0u) << row(2);
  EXPECT_EQ(row(23), "  Нет темы NOSUCH; выберите из всех тем");
}

// HELP at the prompt: its file is looked for beside the program (a test
// program has none) and along PATH.
class HelpCommandTest : public EngineTest {
 protected:
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "varno_help_test";
  // Read while the fixture is constructed, before SetUp replaces PATH. An unset PATH is kept as
  // "", since a std::string must not be built from a null pointer.
  std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  void SetUp() override {
    EngineTest::SetUp();
    std::filesystem::create_directories(dir);
    // PATH names this directory alone, so a help file installed elsewhere cannot satisfy the
    // search.
    setenv("PATH", dir.c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path.c_str(), 1);
    std::filesystem::remove_all(dir);
    EngineTest::TearDown();
  }
  static int run(const char* line) {
    uint8_t code[CODE_LINE_MAX];
    int n = compile_line(line, code, CODE_LINE_MAX);
    EXPECT_GT(n, 0);
    // Reading starts at the second byte: the first is the command's own code, already used up
    // since cmd_help is called directly.
    code_set(code + 1, code, code + n);
    try {
      cmd_help();
    } catch (const ErrorRaised& e) {
      return e.number;
    }
    return 0;
  }
};

TEST_F(HelpCommandTest, AMissingOrDamagedFileIsAnError) {
  EXPECT_EQ(run("HELP"), ERR_HELP_NOT_FOUND);
  // The header promises five topics and one follows. The unnamed stream closes at the end of this
  // statement, so the text is on disk before HELP opens it.
  std::ofstream(dir / "varno_m.hlp", std::ios::binary) << "VARNO_M HELP 1 5\r\n@@ ONE\r\ntext\r\n";
  EXPECT_EQ(run("HELP SET TALK"), ERR_BAD_HELP_FILE);
  // The damaged file still stands under this name; without overwrite_existing the copy would fail.
  std::filesystem::copy_file(HELP_FILE_PATH, dir / "varno_m.hlp",
                             std::filesystem::copy_options::overwrite_existing);
  // Only this last run gets as far as drawing a screen and reading a key.
  test_end_input();
  EXPECT_EQ(run("HELP SET TALK"), 0);
}

}  // namespace
