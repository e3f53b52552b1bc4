// Memo editing: the built-in editor driven by keys (kept in its blocks,
// moved when it grows past them, given up), the screen state given back, and
// the external editor with small scripts standing in for it (a new memo,
// a removed file, the text it is handed), with no folder left behind.
#include "engine/memo_edit.h"

#include <dirent.h>

#include <string>

#include "storage/memo_file.h"
#include "interp/startup.h"
#include "platform/cp866.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

namespace {

enum : uint16_t { END = 0x4F00, ESC = 0x011B, C_W = 0x1117 };

class MemoEditTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    con_reset();
    startup_config.wp[0] = startup_config.tedit[0] = 0;
    create(1, "M.DBF", {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}});
    append_raw(1, {"ONE"});
    old_block = memo_write(area(), 0, "old text");
  }
  void TearDown() override {
    startup_config.wp[0] = startup_config.tedit[0] = 0;
    EngineTest::TearDown();
  }
  static WorkArea& area() { return work_areas[1]; }
  std::string dbt() {
    cache_flush(area().memo_file);
    return get("WORK/M.DBT");
  }
  std::string text_at(int32_t block) {
    std::string t;
    memo_read(area().memo_file, uint32_t(block), t);
    return t;
  }
  static void keys(std::initializer_list<uint16_t> words, const char* text = "") {
    for (uint16_t w : words) {
      if (w == 0) test_push_text(text);
      else test_push_key(w);
    }
    test_end_input();
  }
  void stand_in(const char* script, const char* command = "sh STANDIN.SH") {
    put("WORK/STANDIN.SH", script);
    std::snprintf(startup_config.wp, sizeof startup_config.wp, "%s", command);
  }
  // Folders the edits made and left in the current one.
  int folders_left() const {
    int n = 0;
    DIR* d = opendir(host("WORK").c_str());
    while (dirent* e = readdir(d)) n += std::string(e->d_name).rfind("VN", 0) == 0;
    closedir(d);
    return n;
  }
  int32_t old_block = 0;
};

TEST_F(MemoEditTest, BuiltInEditorStoresWhatWasSaved) {
  set_status = true;
  set_scoreboard = false;
  status_line.mode = "MODE";
  keys({END, 0, C_W}, " and more");
  EXPECT_EQ(memo_edit(1, old_block, "NOTE", MEMO_REDRAW_NONE), old_block);  // fits its block
  EXPECT_EQ(text_at(old_block), "old text and more");
  EXPECT_TRUE(memo_text_changed);
  EXPECT_TRUE(set_status);
  EXPECT_FALSE(set_scoreboard);
  EXPECT_STREQ(status_line.mode, "MODE");

  std::string long_text(600, 'x');
  keys({END, 0, C_W}, long_text.c_str());
  int32_t moved = memo_edit(1, old_block, "NOTE", MEMO_REDRAW_NONE);
  EXPECT_EQ(moved, 2);
  EXPECT_EQ(text_at(moved), "old text and more" + long_text);
  EXPECT_EQ(text_at(old_block), "old text and more");  // the old blocks stay as they were

  std::string before = dbt();
  keys({0, ESC, 'Y'}, "lost");
  EXPECT_EQ(memo_edit(1, moved, "NOTE", MEMO_REDRAW_NONE), moved);
  EXPECT_EQ(dbt(), before);
  EXPECT_FALSE(memo_text_changed);
  keys({C_W});
  memo_edit(1, moved, "NOTE", MEMO_REDRAW_NONE);
  EXPECT_FALSE(memo_text_changed);  // saved as it was
  keys({0, C_W}, "new");
  EXPECT_EQ(memo_edit(1, 0, "NOTE", MEMO_REDRAW_NONE), 4);  // a first memo is appended
  EXPECT_EQ(text_at(4), "new");
}

TEST_F(MemoEditTest, ExternalEditorGetsTheTextWithItsEndMark) {
  table_goto(area(), 1);
  memo_set_field_block(area(), 1, memo_write(area(), old_block, "тест"_cp));
  stand_in("cp \"$1\" GOT.TXT\n");
  std::string before = dbt();
  EXPECT_EQ(memo_edit(1, old_block, "NOTE", MEMO_REDRAW_NONE), old_block);
  EXPECT_EQ(get("WORK/GOT.TXT"), "тест\x1A");  // in the terminal's encoding
  EXPECT_EQ(text_at(old_block), std::string("тест"_cp));
  EXPECT_EQ(dbt(), before);
  EXPECT_FALSE(memo_text_changed);
  EXPECT_EQ(folders_left(), 0);
}

TEST_F(MemoEditTest, ExternalEditorMakesRemovesOrCannotStart) {
  stand_in("test -e \"$1\" && echo exists > GOT.TXT; printf 'abc' > \"$1\"\n");
  std::string before = dbt();
  int32_t block = memo_edit(1, 0, "NOTE", MEMO_REDRAW_NONE);
  EXPECT_FALSE(host_exists("WORK/GOT.TXT"));  // no memo: no file handed over
  EXPECT_EQ(block, 2);
  std::string after = dbt();
  EXPECT_EQ(after.substr(1024), "abc\x1A");
  EXPECT_EQ(after[0], 3);  // next free grew by one block
  EXPECT_TRUE(memo_text_changed);

  stand_in("rm \"$1\"\n");
  before = dbt();
  EXPECT_EQ(memo_edit(1, block, "NOTE", MEMO_REDRAW_NONE), 0);
  EXPECT_EQ(dbt(), before);
  EXPECT_TRUE(memo_text_changed);  // the memo is gone

  stand_in("", "no-such-editor-program");
  EXPECT_EQ(RAISED(memo_edit(1, block, "NOTE", MEMO_REDRAW_NONE)), 120);
  EXPECT_EQ(folders_left(), 0);
}

TEST_F(MemoEditTest, Refusals) {
  create(2, "PLAIN.DBF", {{"N", 'N', 3, 0}});
  EXPECT_EQ(RAISED(memo_edit(2, 0, "N", MEMO_REDRAW_NONE)), 101);
  area_close_all();
  set_exclusive = false;
  table_open(1, "M.DBF", 0, -1, 0);
  EXPECT_EQ(RAISED(memo_edit(1, old_block, "NOTE", MEMO_REDRAW_NONE)), 703);
}

}  // namespace
