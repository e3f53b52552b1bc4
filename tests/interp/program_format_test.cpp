// Format files through the command loop: the compiled FMX chosen before the
// FMT source, a source compiled once and then run from the program store,
// the missing format, a line a format may not hold, and READ in a program
// going on with the program's next line.
#include <gtest/gtest.h>

#include <string>

#include "interp/format_files.h"
#include "interp/set_command.h"
#include "interp/startup.h"
#include "platform/cp866.h"
#include "platform/bios.h"
#include "platform/test_hooks.h"
#include "screen/get_editor.h"
#include "services/console.h"
#include "tests/interp/program_session.h"
#include "tests/tools/qub_writer.h"

namespace {

class FormatTest : public ProgramSession {
 protected:
  void SetUp() override {
    ProgramSession::SetUp();
    con_reset();
    con_detect_video();
    get_editor_reset();
    if (!get_pool.block) pool_create(get_pool, 8192, 1024, 0, "GET");
    pool_clear(get_pool);
    set_format_file(nullptr);
    set_clear = true;
  }
  void TearDown() override {
    set_format_file(nullptr);
    ProgramSession::TearDown();
  }
  void source(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    put("WORK/" + name, text);
  }
  static std::string row(int r) {
    std::string s = test_screen_row(r);
    return s.substr(0, s.find_last_not_of(' ') + 1);
  }
};

TEST_F(FormatTest, CompiledFormatBeforeTheSource) {
  source("ENTRY.FMT", {"@ 1,0 SAY \"from the source\" GET a"});
  qub_save(host("WORK/ENTRY.FMX"),
           qub_program_file(qub_compile_body({"@ 1,0 SAY \"compiled\" GET a"}), false));
  run("a = \"x\"");
  run("SET FORMAT TO ENTRY");
  test_push_text("\r");
  run("READ");
  EXPECT_EQ(row(1), "compiled x");
}

TEST_F(FormatTest, SourceCompiledOnceThenTakenFromTheStore) {
  source("ENTRY.FMT", {"@ 1,0 SAY \"page\" GET a", "READ"});
  run("a = \"x\"");
  run("SET FORMAT TO ENTRY");
  test_push_text("y");  // fills the field: the READ ends
  run("READ");
  EXPECT_EQ(current_error, 0);
  EXPECT_EQ(text("A"), "y");
  std::remove(host("WORK/ENTRY.FMT").c_str());
  test_push_text("z");
  run("READ");
  EXPECT_EQ(text("A"), "z");
}

TEST_F(FormatTest, MissingFormatAndForeignLines) {
  run("SET FORMAT TO NOSUCH");
  EXPECT_EQ(current_error, ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(format_current_set());
  source("BAD.FMT", {"@ 1,0 SAY \"a\"", "? 1"});
  run("SET FORMAT TO BAD");
  run("READ");
  EXPECT_EQ(current_error, ERR_SYNTAX);
}

TEST_F(FormatTest, ReadInAProgramGoesOnWithTheNextLine) {
  source("ONE.FMT", {"@ 1,0 GET a"});
  program("P.PRG", {"a = \"x\"", "SET FORMAT TO ONE", "READ", "after = a + \"!\"", "CLOSE FORMAT"});
  run("a = \"\"");
  run("after = \"\"");
  test_push_text("q\r");
  run("DO P");
  EXPECT_EQ(text("AFTER"), "q!");
  EXPECT_FALSE(format_current_set());
}

}  // namespace
