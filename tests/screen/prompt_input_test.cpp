// The one-key read of WAIT and the listings' page pause (function-key codes,
// Esc under SET ESCAPE, the prompt forms, when the pause comes), and the
// printer readiness answers for the BIOS port status values.
#include "screen/prompt_input.h"
#include "services/printer_ready.h"

#include <gtest/gtest.h>

#include <string>

#include "base/set_words.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "services/console.h"
#include "services/output.h"

namespace {

class WaitKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_reset();
    ASSERT_TRUE(test_set_clock("2026-01-05 10:00:00"));
    con_reset();
    out_reset();
    set_console = true;
    set_printer = false;
    set_alternate = false;
    set_escape = true;
    break_flag = false;
    con_set_cursor(5, 0);
  }
  void TearDown() override { break_flag = false; }

  uint16_t read_one(uint16_t key_word, const char* prompt = "") {
    test_push_key(key_word);
    test_advance_ticks(1);
    return wait_read_key(prompt);
  }
};

bool key_pending() { return bios_key_peek() != 0 || con_key_waiting(); }

TEST_F(WaitKeyTest, KeysComeBackAsWaitStoresThem) {
  struct Case {
    uint16_t word;
    uint16_t key;
  };
  const Case cases[] = {
      {0x1E61, 'a'}, {0x1C0D, 13},  {0x4800, 328},                 // a letter, Enter, Up
      {0x3B00, 0},   {0x3C00, 255}, {0x3D00, 254}, {0x4400, 247},  // F1, F2, F3, F10
  };
  for (const Case& c : cases) EXPECT_EQ(read_one(c.word), c.key) << std::hex << c.word;
  EXPECT_FALSE(break_flag);
}

TEST_F(WaitKeyTest, EscSetsBreakFlagOnlyUnderSetEscape) {
  EXPECT_EQ(read_one(0x011B), 27);
  EXPECT_TRUE(break_flag);
  break_flag = false;
  set_escape = false;
  EXPECT_EQ(read_one(0x011B), 27);
  EXPECT_FALSE(break_flag);
}

TEST_F(WaitKeyTest, PromptForms) {
  read_one('x', nullptr);  // the default prompt, on a new line
  std::string_view shown = "Продолжение-любая клавиша -\x10"_cpv;
  EXPECT_EQ(test_screen_row(6).substr(0, shown.size() + 1), std::string(shown) + " ");
  con_set_cursor(10, 0);
  read_one('x', "");  // nothing at all
  int row = 0, column = 0;
  con_get_cursor(&row, &column);
  EXPECT_EQ(row, 10);
  EXPECT_EQ(column, 0);
  read_one('x', "Ok?");
  EXPECT_EQ(test_screen_row(11).substr(0, 4), "Ok? ");
}

TEST_F(WaitKeyTest, PagePauseComesWhenTheCounterPassesTwenty) {
  int counter = 19;
  test_push_key('x');
  EXPECT_EQ(wait_page_pause(&counter, 1), 0);  // 20: no pause yet
  EXPECT_EQ(counter, 20);
  EXPECT_TRUE(key_pending());
  EXPECT_EQ(wait_page_pause(&counter, 0), 0);  // nothing printed: never pauses
  EXPECT_EQ(counter, 20);
  EXPECT_TRUE(key_pending());
  EXPECT_EQ(wait_page_pause(&counter, 1), 0);  // 21: pause, the key taken
  EXPECT_EQ(counter, 0);
  EXPECT_FALSE(key_pending());
}

TEST_F(WaitKeyTest, PagePauseReportsEsc) {
  int counter = 0;
  test_push_key(0x011B);
  test_advance_ticks(1);
  EXPECT_EQ(wait_page_pause(&counter, 1), 1);
  EXPECT_EQ(counter, 1);
  counter = 20;
  break_flag = false;
  test_push_key(0x011B);
  test_advance_ticks(1);
  EXPECT_EQ(wait_page_pause(&counter, 3), 1);  // Esc answers the pause itself
  EXPECT_EQ(counter, 0);
}

TEST(PrinterReady, ParallelStatus) {
  struct Case {
    uint8_t status;
    int result;
  };
  const Case cases[] = {{0x90, 0},      {0x10, 0},      {0x80, 0},      {0x00, 0x8000},
                        {0x98, 0x8098}, {0xB0, 0x80B0}, {0x91, 0x8091}, {0x40, 0x8040}};
  for (const Case& c : cases) EXPECT_EQ(printer_parallel_not_ready(c.status), c.result) << int(c.status);
}

TEST(PrinterReady, SerialStatus) {
  EXPECT_EQ(printer_serial_not_ready(0x0030), 0);
  EXPECT_EQ(printer_serial_not_ready(0x60B0), 0);  // line status and other modem bits ignored
  EXPECT_EQ(printer_serial_not_ready(0x0010), 1);
  EXPECT_EQ(printer_serial_not_ready(0x0020), 1);
  EXPECT_EQ(printer_serial_not_ready(0x0000), 1);
}

TEST(PrinterReady, StreamIsAlwaysReady) {
  out_reset();
  out_channels.printer_port = PORT_STREAM;
  EXPECT_EQ(printer_not_ready(), 0);
}

}  // namespace
