// BIOS stand-in: video memory calls, the headless transcript, the key queue,
// the clock and ticks, ports, expanded memory and DOS memory blocks.
#include <cstring>

#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/ems.h"
#include "platform_fixture.h"

namespace {

// Fixture that catches the headless transcript in `out` while a test runs. The capture is given a
// pointer to this member, so it starts once the base is set up and is dropped in TearDown, before
// the string is destroyed.
class Bios : public PlatformDir {
 protected:
  std::string out;
  void SetUp() override {
    PlatformDir::SetUp();
    test_capture_output(&out);
  }
  void TearDown() override {
    test_capture_output(nullptr);
    PlatformDir::TearDown();
  }
  void type(const char* s) {
    for (const char* p = s; *p; ++p) bios_teletype(uint8_t(*p));
  }
  // A cell is two bytes, the character and then its attribute, in rows of 80: row 24, column 79
  // has its character at (24 * 80 + 79) * 2 = 3998 and its attribute at 3999.
  uint8_t ch(int r, int c) const { return bios_video[(r * 80 + c) * 2]; }
  uint8_t at(int r, int c) const { return bios_video[(r * 80 + c) * 2 + 1]; }
};

TEST_F(Bios, WriteCharAttrAndScrollWindows) {
  bios_set_cursor(2, 3);
  bios_write_char_attr('A', 0x1E, 1);
  EXPECT_EQ(bios_video[326], 'A');
  EXPECT_EQ(bios_video[327], 0x1E);
  uint8_t r, c;
  bios_get_cursor(&r, &c, nullptr);
  EXPECT_EQ(r * 100 + c, 203);  // 09h does not move the cursor
  // A count running past the last cell is clipped.
  bios_set_cursor(24, 78);
  // Row 24, column 78 leaves two cells before the end of the screen, so only 2 of the 500 can be
  // written and column 79 gets the last.
  bios_write_char_attr('Z', 0x70, 500);
  EXPECT_EQ(ch(24, 79), 'Z');
  bios_set_cursor(30, 90);  // outside: stored, but writes nothing
  bios_write_char_attr('Q', 7, 5);
  bios_get_cursor(&r, &c, nullptr);
  EXPECT_EQ(r * 100 + c, 3090);

  for (int row = 0; row < 5; ++row) {
    bios_set_cursor(uint8_t(row), 0);
    bios_write_char_attr(uint8_t('0' + row), 7, 10);
  }
  bios_scroll_up(1, 0x17, 1, 2, 3, 5);  // a window: rows 1-3, columns 2-5
  EXPECT_EQ(ch(1, 2), '2');
  EXPECT_EQ(ch(1, 1), '1');  // outside the window: untouched
  EXPECT_EQ(ch(3, 2), ' ');
  EXPECT_EQ(at(3, 2), 0x17);
  bios_scroll_down(2, 0x20, 0, 0, 4, 79);
  EXPECT_EQ(ch(2, 0), '0');
  EXPECT_EQ(at(0, 0), 0x20);
  bios_scroll_up(0, 0x07, 0, 0, 24, 79);  // 0 lines clears
  EXPECT_EQ(test_screen_row(2), std::string(80, ' '));
  EXPECT_EQ(out, "");  // a clear writes nothing to the transcript
}

TEST_F(Bios, TeletypeControlsAndWholeScreenScroll) {
  bios_set_cursor(0, 0);
  bios_write_char_attr(' ', 0x1F, 80);
  // Backspace moves back without erasing: c lands on b, then the carriage return lets X land on a,
  // which leaves "Xc".
  type("ab\bc\rX");
  EXPECT_EQ(test_screen_row(0).substr(0, 3), "Xc ");
  EXPECT_EQ(at(0, 1), 0x1F);  // the teletype keeps the cell's attribute
  bios_set_cursor(0, 0);
  type("\b");
  uint8_t r, c;
  bios_get_cursor(&r, &c, nullptr);
  EXPECT_EQ(c, 0);
  bios_set_cursor(24, 0);
  type("last\r\n");
  EXPECT_EQ(test_screen_row(23).substr(0, 4), "last");
  EXPECT_EQ(out, "");
  bios_set_cursor(24, 79);
  // The wrap from the last column asks for a row below the screen, so everything moves up: the
  // mark ends on row 23 and the cursor on row 24, column 0.
  type("!");  // the last cell wraps and scrolls
  bios_get_cursor(&r, &c, nullptr);
  EXPECT_EQ(r * 100 + c, 2400);
  EXPECT_EQ(ch(23, 79), '!');
}

TEST_F(Bios, HeadlessTranscriptOfScrolledLinesAndTheFinalScreen) {
  // Leading blank lines are left out; later blank lines stay.
  bios_scroll_up(1, 7, 0, 0, 24, 79);
  type("first line   \r\n\r\n");
  // Pushes rows 0 and 1 off the top; the transcript gets the first without its trailing blanks and
  // the second as an empty line.
  bios_scroll_up(2, 7, 0, 0, 24, 79);
  bios_refresh();
  EXPECT_EQ(out, "first line\n\n");
  std::string cyr = std::string("Привет ☺"_cp);
  bios_set_cursor(5, 0);
  type(cyr.c_str());
  bios_scroll_up(1, 7, 0, 10, 24, 79);  // not the full width: nothing written
  EXPECT_EQ(out, "first line\n\n");
  EXPECT_EQ(test_screen_dump(), "\n\n\n\n\nПривет ☺\n");
  // Shutdown appends the screen that is left. Its five blank rows are kept this time, because text
  // has already gone out before them.
  plat_shutdown();
  EXPECT_EQ(out, "first line\n\n\n\n\n\n\nПривет ☺\n");
}

TEST_F(Bios, ExitFunctionsRunNewestFirstAndAFailureStopsNone) {
  // Static, so the lambdas can use it without captures; cleared because it would keep its text if
  // the test ran twice in one process.
  static std::string order;
  order.clear();
  plat_on_exit([] { order += "cache "; });
  plat_on_exit([] {
    order += "fails ";
    throw 1;
  });
  plat_on_exit([] { order += "files "; });
  type("bye");
  plat_shutdown();
  plat_shutdown();  // once only
  EXPECT_EQ(order, "files fails cache ");
  EXPECT_EQ(out, "bye\n");
}

TEST_F(Bios, KeysFromTheTestQueue) {
  test_push_text("aЖ\n");
  test_push_key(0x3B00);
  // A key is the scan code in the high byte and the character in the low byte: a gives 0x1E61. Ж
  // has no scan code here and arrives as its CP866 code 0x86, and the newline becomes Enter,
  // 0x1C0D. Peeking leaves the key queued for the read that follows.
  EXPECT_EQ(bios_key_peek(), 0x1E61);
  EXPECT_EQ(bios_read_key(), 0x1E61);
  EXPECT_EQ(bios_read_key(), 0x0086);
  EXPECT_EQ(bios_read_key(), 0x1C0D);
  EXPECT_EQ(bios_read_key(), 0x3B00);
  EXPECT_TRUE(backend_input_ended());
  static int ended = 0;
  backend_set_end_of_input_handler([] { ++ended; });
  EXPECT_EQ(bios_read_key(), 0);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(bios_key_peek(), 0);
  EXPECT_EQ(ended, 1);  // a poll is no request for a key
  bios_set_insert(true);
  EXPECT_EQ(bios_shift_state(), 0x80);
}

TEST_F(Bios, FixedClockAndTicks) {
  ASSERT_TRUE(test_set_clock("2026-12-21 10:30:00"));
  DosDate d = dos_get_date();
  DosTime t = dos_get_time();
  EXPECT_EQ(d.year * 10000 + d.month * 100 + d.day, 20261221);
  EXPECT_EQ(d.weekday, 1);  // a Monday
  EXPECT_EQ(t.hour * 10000 + t.minute * 100 + t.second, 103000);
  uint32_t ticks = bios_ticks();
  // 10:30 is 37800 seconds, which gives 688206 ticks. The product is about 45 thousand million, so
  // it needs the 64-bit constant.
  EXPECT_EQ(ticks, uint32_t(37800ULL * 1193182 / 65536));  // 18.2065 a second since midnight
  bios_wait_tick();
  EXPECT_EQ(bios_ticks(), ticks + 1);
  // 182 ticks are only about 9.996 seconds; the tick waited for above carries the total past ten.
  EXPECT_FALSE(bios_wait_key(182));  // ten seconds pass at once
  EXPECT_EQ(dos_get_time().second, 10);
  EXPECT_EQ(dos_pack_date({2026, 12, 21, 0}), uint16_t((46 << 9) | (12 << 5) | 21));
  EXPECT_FALSE(test_set_clock("2026-13-01 00:00:00"));
  EXPECT_FALSE(test_set_clock("yesterday"));
  test_clear_clock();
  EXPECT_LT(bios_ticks(), 1573041u);
}

TEST_F(Bios, PortsWriteToTheirMappedTargets) {
  setenv("VARNO_LPT2", host("printer.out").c_str(), 1);
  // Ports count from 0, so 1 is LPT2 with its mapped file, while LPT1 and COM1 write to files of
  // their own names.
  EXPECT_EQ(bios_lpt_status(1), 0x90);
  EXPECT_EQ(bios_lpt_write(1, 'P'), 0x90);
  EXPECT_EQ(bios_lpt_write(0, 'Q'), 0x90);
  EXPECT_EQ(bios_com_write(0, 'C') & 0x8000, 0);
  EXPECT_EQ(bios_com_status(0) & 0x30, 0x30);
  bios_ports_close();
  EXPECT_EQ(get("printer.out"), "P");
  EXPECT_EQ(get("LPT1"), "Q");
  EXPECT_EQ(get("COM1"), "C");
  setenv("VARNO_LPT2", "/nonexistent/dir/lp", 1);
  EXPECT_EQ(bios_lpt_status(1) & 0x09, 0x09);  // not ready
  bios_ports_close();
  unsetenv("VARNO_LPT2");
  EXPECT_EQ(bios_lpt_status(5), 0x09);
}

TEST_F(Bios, ExpandedMemoryKeepsPagesWhileUnmapped) {
  ASSERT_TRUE(ems_driver_present());
  uint8_t* frame;
  uint16_t free_pages, total, h;
  ASSERT_EQ(ems_page_frame(&frame), 0);
  ASSERT_EQ(ems_page_counts(&free_pages, &total), 0);
  // The checks below count on getting all six pages: 5 is the last valid number and 6 the first
  // refused.
  ASSERT_EQ(ems_allocate(std::min<uint16_t>(free_pages, 6), &h), 0);
  for (int p = 0; p < 4; ++p) ASSERT_EQ(ems_map(h, uint8_t(p), uint16_t(p)), 0);
  std::memset(frame, 'a', EMS_PAGE_SIZE);
  EXPECT_EQ(ems_map(h, 0, 5), 0);  // page 5 into slot 0
  EXPECT_EQ(frame[0], 0);
  frame[0] = 'f';
  // Page 0 returns with the bytes it had when page 5 pushed it out, and below page 5 shows its own
  // byte in another slot.
  EXPECT_EQ(ems_map(h, 0, 0), 0);
  EXPECT_EQ(frame[100], 'a');
  EXPECT_EQ(ems_map(h, 1, 5), 0);
  EXPECT_EQ(frame[EMS_PAGE_SIZE], 'f');
  EXPECT_EQ(ems_map(h, 4, 0), 0x8B);
  EXPECT_EQ(ems_map(h, 0, 6), 0x8A);
  EXPECT_EQ(ems_map(99, 0, 0), 0x83);
  uint16_t h2;
  EXPECT_EQ(ems_allocate(total, &h2), 0x88);
  EXPECT_EQ(ems_allocate(0, &h2), 0x89);
  EXPECT_EQ(ems_free(h), 0);
  EXPECT_EQ(ems_free(h), 0x83);
  ems_configure(false, 0);
  EXPECT_FALSE(ems_driver_present());
  EXPECT_NE(ems_status(), 0);
  ems_configure(true, 16);
}

TEST_F(Bios, DosMemoryBlocksWithinTheEmulatedSize) {
  test_set_dos_memory(150000);
  void* a;
  void* b;
  uint16_t largest = 0;
  ASSERT_EQ(dos_alloc_mem(0xFFF, &a, &largest), 0);
  ASSERT_EQ(dos_alloc_mem(0xFFF, &a + 0, &largest), 0);
  EXPECT_EQ(dos_alloc_mem(0xFFF, &b, &largest), -DOS_E_NO_MEMORY);
  // Two blocks of 0xFFF paragraphs take 131040 bytes; the 18960 left make 1185 paragraphs, and a
  // request for exactly that many then succeeds.
  EXPECT_EQ(largest, (150000 - 2 * 65520) / 16);
  ASSERT_EQ(dos_alloc_mem(largest, &b, nullptr), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
  EXPECT_EQ(static_cast<uint8_t*>(b)[0], 0);
  EXPECT_EQ(dos_free_mem(b), 0);
  EXPECT_EQ(dos_free_mem(b), -DOS_E_INVALID_BLOCK);
  test_set_dos_memory(327680);
}

TEST_F(Bios, FreeSpaceVersionAndMachineName) {
  test_set_free_space(1000000);
  DosDiskFree f;
  ASSERT_EQ(dos_free_space(0, &f), 0);
  uint32_t bytes = uint32_t(f.sectors_per_cluster) * f.available_clusters * f.bytes_per_sector;
  EXPECT_LE(bytes, 1000000u);
  // Whole clusters can't express every byte count, so the answer may fall short, but by less than
  // 64 KB.
  EXPECT_GT(bytes, 1000000u - 65536u);
  EXPECT_EQ(dos_free_space(17, &f), -DOS_E_INVALID_DRIVE);
  test_set_free_space(int64_t(100) << 32);  // huge disks report what DOS could
  ASSERT_EQ(dos_free_space(4, &f), 0);
  EXPECT_EQ(f.sectors_per_cluster, 64);
  EXPECT_EQ(f.available_clusters, 0xFFFF);
  setenv("VARNO_MACHINE_NAME", "station3", 1);
  char name[16];
  uint16_t cx = 0;
  ASSERT_EQ(dos_machine_name(name, &cx), 0);
  EXPECT_STREQ(name, "STATION3       ");
  EXPECT_EQ(cx >> 8, 1);
  unsetenv("VARNO_MACHINE_NAME");
  setenv("VARNO_DOS_VERSION", "3.30", 1);
  EXPECT_EQ(dos_version().major * 100 + dos_version().minor, 330);
  unsetenv("VARNO_DOS_VERSION");
}

TEST_F(Bios, RunHandsTheLineToTheShellAndShowsItsOutput) {
  bios_set_cursor(0, 0);
  EXPECT_EQ(dos_exec_shell("echo hi; exit 3"), 3);
  EXPECT_EQ(test_screen_row(0).substr(0, 3), "hi ");
  uint8_t r, c;
  bios_get_cursor(&r, &c, nullptr);
  // The newline after hi has moved the cursor to row 1, column 0.
  EXPECT_EQ(r * 100 + c, 100);
}

}  // namespace
