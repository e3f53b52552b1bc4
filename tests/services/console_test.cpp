// Low-level console: the key ring's limits, Esc counting, the pause, the
// function-key texts, Ctrl-P, the break check, and output into video memory
// or through the BIOS with scrolling inside the window.
#include "services/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "interp/error.h"
#include "base/set_words.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "services/memory.h"
#include "services/output.h"

namespace {

constexpr uint16_t F1_WORD = 0x3B00, F3_WORD = 0x3D00, F10_WORD = 0x4400;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_platform_reset();
    ASSERT_TRUE(test_set_clock("2026-01-05 10:00:00"));
    con_reset();
    out_reset();
    set_escape = true;
    set_console = true;
    set_printer = false;
    set_status = false;
    set_scoreboard = false;
    on_key_text[0] = 0;
    on_escape_text[0] = 0;
    on_command_level = 0;
    on_key_number = 0;
  }
  // A poll sees new keys only on a new tick.
  void poll() {
    test_advance_ticks(1);
    con_poll_keyboard();
  }
  std::vector<uint16_t> drain() {
    std::vector<uint16_t> keys;
    while (con_key_waiting()) keys.push_back(con_ring_pop());
    return keys;
  }
  static std::string row(int r) { return test_screen_row(r); }
  static void status_layout() {
    con_video.output_rows = 22;
    con_video.win_bottom = 21;
  }
};

TEST_F(ConsoleTest, RingHoldsAtMost127Keys) {
  for (int i = 0; i < 130; ++i) con_ring_push(uint16_t('a' + i % 26));
  std::vector<uint16_t> keys = drain();
  ASSERT_EQ(keys.size(), 127u);
  EXPECT_EQ(keys.front(), 'a');
  EXPECT_EQ(con_ring_pop(), KEY_NONE);
  // Stuffed text goes the same way: 200 characters leave 127 keys.
  std::string text(200, 'x');
  con_stuff_keys(text.c_str());
  EXPECT_EQ(drain().size(), 127u);
}

TEST_F(ConsoleTest, EscIsCountedAndGoesAheadOfQueuedKeys) {
  test_push_key('a');
  poll();
  for (int i = 0; i < 3; ++i) test_push_key(0x011B);
  poll();
  EXPECT_EQ(con_ring.esc_count, 3);
  EXPECT_EQ(drain(), (std::vector<uint16_t>{27, 'a'}));
}

TEST_F(ConsoleTest, PollRunsOncePerTickAndQueuesOneKey) {
  test_push_key('a');
  test_push_key('b');
  poll();
  con_poll_keyboard();  // same tick: nothing more
  EXPECT_EQ(drain(), (std::vector<uint16_t>{'a'}));
  poll();
  EXPECT_EQ(drain(), (std::vector<uint16_t>{'b'}));
  // Keys without a character become 256 + scan code.
  test_push_key(0x4B00);
  poll();
  EXPECT_EQ(drain(), (std::vector<uint16_t>{KEY_LEFT}));
}

// Once the input has ended a key read returns at once: no tick is waited
// for a key that cannot come (the fixed clock shows any wait as ticks).
TEST_F(ConsoleTest, KeyReadAtTheEndOfInputWaitsNoTick) {
  test_push_key('a');
  test_end_input();
  EXPECT_EQ(con_wait_key(), 'a');
  uint32_t ticks = bios_ticks();
  EXPECT_EQ(con_wait_key(), KEY_NONE);
  EXPECT_EQ(bios_ticks(), ticks);
}

TEST_F(ConsoleTest, CtrlSPausesUntilAKeyAndEscResumesWithCount) {
  test_push_key(0x1F13);  // Ctrl-S is swallowed
  test_push_key('z');
  poll();
  EXPECT_EQ(con_paused, 1);
  EXPECT_EQ(drain(), (std::vector<uint16_t>{'z'}));
  test_push_key('q');  // the resuming key is discarded
  con_poll_pause();
  EXPECT_EQ(con_paused, 0);
  EXPECT_FALSE(con_key_waiting());

  con_accept_bios_key(0x1F13);
  test_push_key(0x011B);
  con_write_char('x');  // output waits for the key
  EXPECT_EQ(con_paused, 0);
  EXPECT_EQ(con_ring.esc_count, 1);

  // Ctrl-Q resumes and is queued; in raw-key mode Ctrl-S is a key.
  con_accept_bios_key(0x1F13);
  con_accept_bios_key(0x1011);
  EXPECT_EQ(con_paused, 0);
  con_raw_keys = 1;
  con_accept_bios_key(0x1F13);
  EXPECT_EQ(con_paused, 0);
  EXPECT_EQ(drain(), (std::vector<uint16_t>{27, 17, 19}));
}

TEST_F(ConsoleTest, TypeaheadZeroLosesEarlierKeys) {
  con_typeahead = 0;
  test_push_key('a');
  poll();
  ASSERT_TRUE(con_key_waiting());
  EXPECT_EQ(con_key_pressed(), 0);
  // Within the same tick no poll runs: the read throws 'a' away and waits
  // for the key typed after it.
  test_push_key('b');
  EXPECT_EQ(con_get_key(), 'b');
  con_typeahead = 20;
}

struct MacroCase {
  const char* name;
  uint16_t key_word;
  uint16_t raw, cmdline, f10_raw;
  std::vector<uint16_t> keys;
};

TEST_F(ConsoleTest, FunctionKeyTexts) {
  const std::vector<MacroCase> cases = {
      {"F1 at the prompt", F1_WORD, 0, 1, 0, {'h', 'e', 'l', 'p', 13}},
      {"F1 in raw mode", F1_WORD, 1, 0, 0, {315}},
      {"F1 in raw mode, command line", F1_WORD, 1, 1, 0, {'h', 'e', 'l', 'p', 13}},
      {"F10 default", F10_WORD, 0, 0, 0, {'e', 'd', 'i', 't', 13}},
      {"F10 raw", F10_WORD, 0, 0, 1, {324}},
  };
  for (const MacroCase& c : cases) {
    SCOPED_TRACE(c.name);
    con_reset();
    con_raw_keys = c.raw;
    con_cmdline_active = c.cmdline;
    con_f10_raw = c.f10_raw;
    test_push_key(c.key_word);
    std::vector<uint16_t> got;
    for (std::size_t i = 0; i < c.keys.size(); ++i) got.push_back(con_get_key());
    EXPECT_EQ(got, c.keys);
    EXPECT_EQ(con_fkeys.running, -1);
  }
}

TEST_F(ConsoleTest, UserFunctionKeyTextsAndEmptyText) {
  mem_reset();
  mem_init();
  MemHandle h = mem_alloc(16, 0);
  ASSERT_NE(h, 0);
  std::strcpy(reinterpret_cast<char*>(mem_deref(h)), "list;;");
  con_fkeys.user[2] = h;
  test_push_key(F3_WORD);
  std::vector<uint16_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(con_get_key());
  EXPECT_EQ(got, (std::vector<uint16_t>{'l', 'i', 's', 't', 13, 13}));

  // An empty text starts nothing: the next key is read.
  mem_deref(h)[0] = 0;
  test_push_key(F3_WORD);
  test_push_key('k');
  EXPECT_EQ(con_get_key(), 'k');

  // CLEAR TYPEAHEAD cancels a running text.
  con_fkeys.user[2] = 0;
  test_push_key(F3_WORD);
  EXPECT_EQ(con_get_key(), 'l');
  con_flush_input();
  test_push_key('m');
  EXPECT_EQ(con_get_key(), 'm');
  mem_free(h);
  mem_reset();
}

TEST_F(ConsoleTest, CtrlPTogglesPrinterEcho) {
  test_push_key(0x1910);
  test_push_key('a');
  EXPECT_EQ(con_get_key(), 'a');
  EXPECT_TRUE(set_printer);
  test_push_key(0x1910);
  test_push_key('b');
  EXPECT_EQ(con_get_key(), 'b');
  EXPECT_FALSE(set_printer);
}

TEST_F(ConsoleTest, BreakCheckLeavesEscAloneWithEscapeOff) {
  set_escape = false;
  test_push_key(0x011B);
  con_check_break();
  test_advance_ticks(1);
  con_check_break();
  EXPECT_EQ(con_get_key(), 27);
  set_escape = true;
}

TEST_F(ConsoleTest, BreakCheckReportsEscUnderEscapeOn) {
  con_set_cursor(5, 0);
  test_push_key(0x011B);
  test_advance_ticks(1);
  con_check_break();
  EXPECT_EQ(con_ring.esc_count, 0);
  EXPECT_FALSE(break_flag);
  std::string shown = row(5) + row(6);
  EXPECT_NE(shown.find("Прерывание команды"_cpv), std::string::npos);
}

TEST_F(ConsoleTest, DirectWriteStoresCellAndHandlesControls) {
  con_set_attribute(0x1E);
  con_set_cursor(2, 3);
  con_write_char('A');
  EXPECT_EQ(bios_video[326], 'A');
  EXPECT_EQ(bios_video[327], 0x1E);
  int r, c;
  con_get_cursor(&r, &c);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(c, 4);
  con_set_cursor(3, 0);
  con_write_text("\bX\rY\nZ");
  EXPECT_EQ(row(3).substr(0, 2), "Y ");
  EXPECT_EQ(row(4).substr(0, 1), "Z");
  con_get_cursor(&r, &c);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(c, 1);
}

// Writing into the last cell of the last output row scrolls only the window;
// the status rows stay as they were. Both output modes.
TEST_F(ConsoleTest, ScrollStaysInsideWindowWithStatusArea) {
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode ? "BIOS output" : "direct video");
    test_platform_reset();
    con_reset();
    status_layout();
    con_video.bios_output = uint16_t(mode);
    con_video.window_colour = 0x17;
    for (int r = 0; r < 25; ++r) {
      con_set_cursor(r, 0);
      con_write_text_attr(("row" + std::to_string(r)).c_str());
    }
    con_set_cursor(21, 79);
    con_write_char('Q');
    EXPECT_EQ(row(0).substr(0, 4), "row1");
    EXPECT_EQ(row(20).substr(0, 5), "row21");
    EXPECT_EQ(row(20)[79], 'Q');
    EXPECT_EQ(row(21), std::string(80, ' '));
    EXPECT_EQ(bios_video[(21 * 80) * 2 + 1], 0x17);
    for (int r = 22; r < 25; ++r) EXPECT_EQ(row(r).substr(0, 5), "row" + std::to_string(r));
    int rr, cc;
    con_get_cursor(&rr, &cc);
    EXPECT_EQ(rr, 21);
    EXPECT_EQ(cc, 0);
    // A line feed on the last output row scrolls the window again.
    con_write_text("end\n");
    EXPECT_EQ(row(20).substr(0, 3), "end");
    EXPECT_EQ(row(22).substr(0, 5), "row22");
  }
}

TEST_F(ConsoleTest, WritesNeverLeaveVideoMemory) {
  // A cursor below the screen: output lands on the last output row.
  con_set_cursor(40, 5);
  con_write_text("below");
  EXPECT_EQ(row(24).substr(5, 5), "below");
  // Cell writes near the end are cut at the last cell.
  con_set_cursor(24, 77);
  con_write_text_attr("abcdef");
  EXPECT_EQ(row(24).substr(77), "abc");
  con_put_text("XYZW");
  EXPECT_EQ(row(24).substr(77), "XYZ");
  con_set_cursor(24, 70);
  con_clear_to_eol();
  EXPECT_EQ(row(24).substr(70), std::string(10, ' '));
}

TEST_F(ConsoleTest, VideoDetectionAndCursorShape) {
  bios_set_mono(true);
  con_detect_video();
  EXPECT_EQ(con_video.segment, 0xB000);
  EXPECT_EQ(con_video.attribute, 7);
  con_cursor_on();
  EXPECT_EQ(bios_data.cursor_shape, 0x0A0B);
  bios_set_mono(false);
  con_detect_video();
  EXPECT_EQ(con_video.segment, 0xB800);
  con_cursor_on();
  EXPECT_EQ(bios_data.cursor_shape, 0x0607);
  con_cursor_off();
  EXPECT_EQ(bios_data.cursor_shape, 0x0F00);
}

int int24_answer = 0;
int int24_previous(int, int) { return int24_answer; }

TEST_F(ConsoleTest, CriticalErrorAnswers) {
  con_int24_previous = int24_previous;
  con_install_int24();
  ASSERT_EQ(con_int24_active, con_int24_hook);
  int24_answer = 1;
  EXPECT_EQ(con_int24_hook(2, 0), 1);  // Retry
  int24_answer = 0;
  EXPECT_EQ(con_int24_hook(2, 0), 3);  // Ignore becomes Fail
  int24_answer = 3;
  EXPECT_EQ(con_int24_hook(2, 0), 3);
  set_printer = true;
  int24_answer = 2;  // Abort: error 2, printing off
  int raised = -1;   // anything but this error fails, a loop jump included
  try {
    con_int24_hook(2, 0);
  } catch (const ErrorRaised& e) {
    raised = e.number;
  }
  EXPECT_EQ(raised, ERR_INTERRUPTED);
  EXPECT_FALSE(set_printer);
  EXPECT_EQ(set_device, SET_DEVICE_SCREEN);
}

}  // namespace
