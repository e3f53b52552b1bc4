// SAVE and RESTORE: the memory-file bytes, screen images kept whole through
// variables and files, the anonymous screen buffer, and hidden variables.
#include <gtest/gtest.h>

#include <cstring>

#include "interp/save_restore.h"
#include "platform/bios.h"
#include "program_session.h"
#include "base/set_words.h"

namespace {

class SaveRestoreTest : public ProgramSession {
 protected:
  void SetUp() override {
    ProgramSession::SetUp();
    // The dictionary reset keeps variable links, which would name slots of
    // the previous test's table.
    for (NameEntry& e : name_table) e.first_slot = 0;
    screen_save_buffer = 0;
    set_safety = false;
  }
  std::string host(const std::string& name) { return get("WORK/" + name); }
  static void fill_screen(int seed) {
    for (int i = 0; i < BIOS_VIDEO_SIZE; ++i) bios_video[i] = uint8_t(i * 7 + seed);
  }
  static bool screen_is(int seed) {
    for (int i = 0; i < BIOS_VIDEO_SIZE; ++i)
      if (bios_video[i] != uint8_t(i * 7 + seed)) return false;
    return true;
  }
};

TEST_F(SaveRestoreTest, RecordBytesFollowTheFileLayout) {
  run("N = 2.5");
  run("T = \"ab\"");
  run("SAVE TO LAYOUT");
  std::string f = host("LAYOUT.MEM");
  ASSERT_EQ(f.size(), 32u + 8 + 32 + 3 + 1);
  // Names are visited in id order: N was entered first.
  EXPECT_EQ(f.substr(0, 11), std::string("N\0\0\0\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(f[11], 'N');
  EXPECT_EQ(uint8_t(f[17]), 1);  // decimals
  double d;
  std::memcpy(&d, f.data() + 32, 8);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(f[40 + 11], 'C');
  EXPECT_EQ(uint8_t(f[40 + 16]), 3);  // length + 1
  EXPECT_EQ(f.substr(72, 3), std::string("ab\0", 3));
  EXPECT_EQ(uint8_t(f.back()), 0x1A);
}

TEST_F(SaveRestoreTest, ScreenVariableKeepsEveryByteThroughAFile) {
  fill_screen(3);
  run("SAVE SCREEN TO SC");
  EXPECT_EQ(value("SC").type, VT_SCREEN) << current_error;
  run("SAVE TO SCR");
  EXPECT_EQ(host("SCR.MEM").size(), 4034u) << output << root;
  run("RELEASE ALL");
  fill_screen(0);
  run("RESTORE FROM SCR");
  run("RESTORE SCREEN FROM SC");
  EXPECT_TRUE(screen_is(3)) << output;
  std::string f = host("SCR.MEM");
  ASSERT_EQ(f.size(), 32u + 4001 + 1);
  EXPECT_EQ(f[11], 'S');
  EXPECT_EQ(f.substr(32, 4000), std::string(reinterpret_cast<char*>(bios_video), 4000));
}

TEST_F(SaveRestoreTest, AnonymousBufferRestoresOnce) {
  run("RESTORE SCREEN");  // nothing held: nothing happens
  fill_screen(5);
  run("SAVE SCREEN");
  fill_screen(9);
  run("SAVE SCREEN");  // the same block, overwritten
  fill_screen(1);
  run("RESTORE SCREEN");
  EXPECT_TRUE(screen_is(9));
  EXPECT_EQ(screen_save_buffer, 0);
  fill_screen(2);
  run("RESTORE SCREEN");
  EXPECT_TRUE(screen_is(2));
}

TEST_F(SaveRestoreTest, HiddenVariableIsNotSaved) {
  run("ALPHA = 1");
  run("BETA = 2");
  program("HIDE.PRG", {"PRIVATE ALPHA", "SAVE TO H", "RETURN"});
  run("DO HIDE");
  run("RELEASE ALL");
  run("RESTORE FROM H");
  EXPECT_EQ(value("ALPHA").type, 0);
  EXPECT_EQ(number("BETA"), 2);
}

}  // namespace
