// Output channels: line input and its editing keys, the alternate file's
// bytes, printer classification, margins and files, the printer-file check,
// the TALK counter and the interruption message.
#include "services/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interp/error.h"
#include "base/set_words.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "services/block_cache.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace {

// Binary mode keeps CR, LF and the 0x1A end mark as they are on disk. A file that can't be opened
// reads as an empty string, not as a failure.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test an empty temporary folder as the current directory and puts the global output
// settings back to known values, so a test may change them freely without affecting the next one.
class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it must be writable and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/varno_output_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    test_platform_reset();
    ASSERT_TRUE(test_set_clock("2026-01-05 10:00:00"));
    mem_reset();
    mem_init();
    file_table_reset();
    con_reset();
    out_reset();
    set_console = true;
    set_printer = false;
    set_alternate = false;
    set_device = SET_DEVICE_SCREEN;
    set_margin = 0;
    set_escape = true;
    set_talk = true;
    set_odometer = 100;
    std::strcpy(set_printer_to, "PRN:");
    // While this is empty a printer that isn't ready asks the user; with text in it the error is
    // raised at once.
    on_error_text[0] = 0;
    break_flag = false;
  }
  void TearDown() override {
    out_reset();
    file_table_reset();
    mem_reset();
    // The process leaves the folder before it is deleted, or it would be left with a current
    // directory that no longer exists.
    ASSERT_EQ(chdir("/"), 0);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // A host file in the test folder as the DOS name the program would use.
  std::string dos_name(const char* name) {
    // For example /tmp/x and ALT.TXT become C:\tmp\x\ALT.TXT.
    std::string d = "C:" + dir + "/" + name;
    for (char& c : d)
      if (c == '/') c = '\\';
    return d;
  }
  // Sets the alternate channel up directly: index, position 0 for the new file, then the switch.
  // out_alt_close gives the file up again. A failed ASSERT leaves only this helper, so the calling
  // test would run on with the channel still off.
  void open_alternate(const char* name) {
    int index = file_open(dos_name(name).c_str(), FILE_CREATE);
    ASSERT_GE(index, 0);
    out_channels.alt_file = index;
    out_channels.alt_position = 0;
    set_alternate = true;
  }
  // Only queues the keys; the next call that reads input consumes them, so this has to come first.
  static void type(const std::vector<uint16_t>& keys) {
    for (uint16_t k : keys) test_push_key(k);
  }
  // Absolute path without a trailing slash, which is why users add "/" before a name.
  std::string dir;
};

// The high byte is the keyboard scan code and the low byte the character, as the BIOS returns
// them: 0x1C0D is scan code 0x1C with CR. Keys without a character, such as LEFT, have a zero low
// byte. Plain letters in the tests leave the scan code zero.
constexpr uint16_t ENTER = 0x1C0D, ESC = 0x011B, BS = 0x0E08, CTRL_Y = 0x1519, CTRL_R = 0x1312;
constexpr uint16_t ALT_9 = 0x8000, ALT_0 = 0x8100, ALT_MINUS = 0x8200, LEFT = 0x4B00;

struct LineCase {
  const char* name;
  std::vector<uint16_t> keys;
  // Whole buffer size, including the newline and the terminator: 6 leaves room for 4 typed
  // characters.
  int size;
  // Character code of the key that ended the line: 13 for Enter, 25 for Ctrl-Y, 27 for Esc.
  int want_key;
  const char* want_line;
};

TEST_F(OutputTest, LineInputEditingKeys) {
  const std::vector<LineCase> cases = {
      {"enter", {'a', 'b', 'c', ENTER}, 256, 13, "abc\n"},
      {"backspace", {'a', 'b', BS, 'c', ENTER}, 256, 13, "ac\n"},
      {"left and DEL erase", {'a', 'b', LEFT, 0x537F, 'x', ENTER}, 256, 13, "x\n"},
      {"backspace on empty line", {BS, 'a', ENTER}, 256, 13, "a\n"},
      {"Alt-9 and Alt-0 erase one", {'a', 'b', 'c', ALT_9, ALT_0, ENTER}, 256, 13, "a\n"},
      {"Alt-minus erases the line", {'a', 'b', ALT_MINUS, 'z', ENTER}, 256, 13, "z\n"},
      {"Ctrl-Y", {'a', 'b', CTRL_Y}, 256, 25, "\n"},
      {"Esc", {'a', ESC}, 256, 27, "\n"},
      {"controls and extended keys ignored", {'a', 0x1E01, 0x4800, 'b', ENTER}, 256, 13, "ab\n"},
      {"full line", {'1', '2', '3', '4', '5', '6', ENTER}, 6, 13, "1234\n"},
  };
  // Every key list finishes with a key that ends the line, so nothing stays queued for the next
  // case. The previous-line copy must match the result even after Ctrl-Y or Esc, when the line is
  // just a newline.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    type(c.keys);
    // Exactly `size` bytes, so a write past them is caught.
    std::vector<char> buffer(std::size_t(c.size));
    int key = out_read_line(buffer.data(), c.size);
    EXPECT_EQ(key, c.want_key);
    EXPECT_STREQ(buffer.data(), c.want_line);
    EXPECT_STREQ(out_previous_line, c.want_line);
  }
}

TEST_F(OutputTest, LineInputEchoesAndEscSetsBreakOnlyUnderEscape) {
  con_set_cursor(3, 0);
  type({'h', 'i', BS, 'o', ENTER});
  char line[256];
  out_read_line(line, sizeof line);
  EXPECT_EQ(test_screen_row(3).substr(0, 3), "ho ");
  // Esc still ends the line with the setting off; only the break flag depends on it.
  set_escape = false;
  type({ESC});
  out_read_line(line, sizeof line);
  EXPECT_FALSE(break_flag);
  set_escape = true;
  type({ESC});
  out_read_line(line, sizeof line);
  EXPECT_TRUE(break_flag);
}

TEST_F(OutputTest, CtrlRCopiesThePreviousLine) {
  char line[256];
  type({'U', 'S', 'E', ' ', 'A', ENTER});
  out_read_line(line, sizeof line);
  type({CTRL_R, ENTER});
  out_read_line(line, sizeof line);
  EXPECT_STREQ(line, "USE A\n");
  // The copy goes on from the current column: after "US" it adds "E A" and doesn't repeat the
  // start of the line.
  type({'U', 'S', CTRL_R, ENTER});
  out_read_line(line, sizeof line);
  EXPECT_STREQ(line, "USE A\n");
  // Only as far as the buffer holds.
  char small[5];
  type({CTRL_R, ENTER});
  out_read_line(small, sizeof small);
  EXPECT_STREQ(small, "USE\n");
}

TEST_F(OutputTest, EndOfInputEndsTheLine) {
  // The pending character is dropped, yet the buffer still receives a complete line holding just a
  // newline.
  type({'a'});
  test_end_input();
  char line[16];
  EXPECT_EQ(out_read_line(line, sizeof line), -1);
  EXPECT_STREQ(line, "\n");
}

TEST_F(OutputTest, YesNoQuestion) {
  // One key answers each question, with no Enter, so two keys serve both calls.
  type({'Y', 'x'});
  EXPECT_EQ(out_ask_yes_no(), 1);
  EXPECT_EQ(out_ask_yes_no(), 0);
}

TEST_F(OutputTest, AlternateFileBytes) {
  open_alternate("ALT.TXT");
  out_text("A\nB");
  EXPECT_EQ(out_channels.alt_column, 1);
  out_text("C\rDE");  // the column counts from the last CR
  EXPECT_EQ(out_channels.alt_column, 2);
  // A line feed is written as CR LF and a lone CR stays as it is, so this pair puts CR CR LF in
  // the file.
  out_char('\r');
  out_char('\n');
  type({'x', BS, ENTER});
  char line[16];
  out_read_line(line, sizeof line);  // the echo and its erase reach the file
  // Closing appends the 0x1A end mark, turns the switch off and sets the index to -1.
  out_alt_close();
  EXPECT_FALSE(set_alternate);
  EXPECT_EQ(out_channels.alt_file, -1);
  EXPECT_EQ(read_file(dir + "/ALT.TXT"), std::string("A\r\nBC\rDE\r\r\nx_\r\x1A"));
}

TEST_F(OutputTest, PrinterClassification) {
  // clang-format off
  struct { const char* name; uint16_t port; } cases[] = {
      // clang-format on
      {"prn", 0x0100}, {"PRN:", 0x0100}, {"LPT2", 0x0101}, {"lpt3:", 0x0102}, {"COM1", 0x0200},
      {"COM4", 0},     {"LPT", 0},       {"OUT.TXT", 0},   {"lpt1x", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    out_printer_classify(c.name);
    EXPECT_EQ(out_channels.printer_port, c.port);
  }
}

// MARGIN 5 and "AB\nC": a BIOS port gets CR LF from the printer code, a file
// stream from the DOS text stream; both end with the same bytes.
TEST_F(OutputTest, PrinterMarginOnPortAndFile) {
  for (const char* target : {"LPT2", "OUT.TXT"}) {
    SCOPED_TRACE(target);
    out_reset();
    std::strcpy(set_printer_to, target);
    // Changing the name alone isn't enough; this call makes the printer channel take it up.
    out_printer_reopen();
    set_margin = 5;
    set_printer = true;
    set_console = false;
    out_text("AB\nC");
    EXPECT_EQ(out_channels.prow, 1);
    // The five margin blanks aren't counted: after "     C" the column is 1.
    EXPECT_EQ(out_channels.pcol, 1);
    set_printer = false;
    set_console = true;
    // The stream and the port must both be closed before the bytes are read back. Port output
    // lands in a file called LPT2 in the current folder.
    out_reset();
    bios_ports_close();
    EXPECT_EQ(read_file(dir + "/" + target), "     AB\r\n     C");
  }
}

TEST_F(OutputTest, DeviceOutputGoesToPrinterWhenDeviceIsPrinter) {
  std::strcpy(set_printer_to, "DEV.TXT");
  out_printer_reopen();
  // set_printer stays false here: device output follows set_device alone.
  set_device = SET_DEVICE_PRINTER;
  out_device_text("hello");
  EXPECT_EQ(read_file(dir + "/DEV.TXT"), "hello");  // flushed at the end
  set_device = SET_DEVICE_SCREEN;
  con_set_cursor(0, 0);
  out_device_text("screen");
  EXPECT_EQ(test_screen_row(0).substr(0, 6), "screen");
}

TEST_F(OutputTest, PrinterToAnOpenFileIsRefused) {
  std::string name = dos_name("DATA.DBF");
  int index = file_open(name.c_str(), FILE_CREATE);
  ASSERT_GE(index, 0);
  uint8_t bytes[4] = {3, 1, 2, 3};
  file_write_at(index, 0, bytes, 4);
  cache_release(index);
  // The same file under another spelling, relative and in lower case, must still be recognised as
  // the one opened by its full name.
  std::strcpy(set_printer_to, "data.dbf");
  try {
    out_printer_reopen();  // SET PRINTER TO refuses it at once
    ADD_FAILURE() << "no error";
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_FILE_ALREADY_OPEN);
  } catch (const LoopJump&) {
  }
  set_printer = true;  // and printing never truncates it
  try {
    out_char('x');
    ADD_FAILURE() << "no error";
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_FILE_ALREADY_OPEN);
  } catch (const LoopJump&) {
  }
  // The failure switches both routes back to the screen, so later output doesn't run into the same
  // error.
  EXPECT_FALSE(set_printer);
  EXPECT_EQ(set_device, SET_DEVICE_SCREEN);
  file_close(index);
  // The size is read after the close; four bytes show that the refused printer output didn't
  // truncate the table.
  EXPECT_EQ(read_file(dir + "/DATA.DBF").size(), 4u);
}

TEST_F(OutputTest, UnwritableStreamRaises406) {
  std::strcpy(set_printer_to, "NODIR\\X.TXT");
  // The missing folder isn't noticed here; the error comes with the first printed character.
  out_printer_reopen();
  set_printer = true;
  try {
    out_char('x');
    ADD_FAILURE() << "no error";
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_PRINTER_NOT_READY);
  } catch (const LoopJump&) {
  }
  EXPECT_FALSE(set_printer);
  EXPECT_EQ(set_device, SET_DEVICE_SCREEN);
}

// A port whose target cannot be written times out: the user is asked.
TEST_F(OutputTest, PrinterNotReadyAsksToRetry) {
  // Points the port at a path whose folder doesn't exist, so every write to it fails. The variable
  // belongs to the whole process and is removed at the end, or later tests using LPT2 would fail
  // too.
  setenv("VARNO_LPT2", "/nonexistent/varno/lpt2", 1);
  std::strcpy(set_printer_to, "LPT2");
  out_printer_reopen();
  out_channels.retry_count = 3;
  con_set_cursor(4, 0);
  set_printer = true;
  type({'y', 'n'});  // retry once, then give up
  // Giving up isn't an error: the call returns normally with printing switched off.
  out_char('x');
  EXPECT_FALSE(set_printer);
  EXPECT_EQ(set_device, SET_DEVICE_SCREEN);
  // Each question starts on a new line, so from row 4 the two of them appear in rows 5 and 6.
  std::string screen = test_screen_row(5) + test_screen_row(6);
  EXPECT_NE(screen.find("Не готов. Повторить печать(Y/N) Yes"_cpv), std::string::npos);
  EXPECT_NE(screen.find("Не готов. Повторить печать(Y/N) No"_cpv), std::string::npos);

  // With ON ERROR set the error comes at once, without the question.
  std::strcpy(on_error_text, "DO ERR\n");
  // The refusal above turned printing off, so it has to be switched on again to reach the error.
  set_printer = true;
  try {
    out_char('x');
    ADD_FAILURE() << "no error";
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, ERR_PRINTER_NOT_READY);
  } catch (const LoopJump&) {
  }
  EXPECT_FALSE(set_printer);
  on_error_text[0] = 0;
  unsetenv("VARNO_LPT2");
}

TEST_F(OutputTest, NetworkNames) {
  // Enables network names. The redirect then returns 1 for a name it accepts as a network queue
  // and 0 for others; with 0 here, a name starting with two backslashes raises ERR_NETWORK
  // instead.
  out_channels.net_type = 1;
  EXPECT_EQ(out_printer_redirect("\\\\SRV\\Q\\B=ABCDEFGHIJKLMNOP"), 1);
  // Compared by explicit length, so no terminator is expected after the 14 characters; the last
  // two of the 16 given aren't checked.
  EXPECT_EQ(std::string(out_capture_request.banner, 14), "ABCDEFGHIJKLMN");
  EXPECT_EQ(out_capture_request.flags & 0x80, 0x80);
  EXPECT_EQ(out_channels.printer_port, 0x0100);
  // A request for zero copies is stored as one.
  EXPECT_EQ(out_printer_redirect("\\\\SRV\\Q\\C=0"), 1);
  EXPECT_EQ(out_capture_request.copies, 1);
  EXPECT_EQ(out_printer_redirect("\\\\SRV\\Q\\P=5"), 0);
  EXPECT_EQ(out_printer_redirect("OUT.TXT"), 0);
  out_channels.net_type = 0;
  for (const char* bad : {"\\\\SRV\\Q", "\\\\SRV\\Q=COM1"}) {
    SCOPED_TRACE(bad);
    try {
      out_printer_redirect(bad);
      ADD_FAILURE() << "no error";
    } catch (const ErrorRaised& e) {
      EXPECT_EQ(e.number, ERR_NETWORK);
    } catch (const LoopJump&) {
    }
  }
  // The number is read after the equals sign, and an option without one counts as 0.
  EXPECT_EQ(out_option_number("C=12"), 12);
  EXPECT_EQ(out_option_number("C"), 0);
}

TEST_F(OutputTest, TalkCounter) {
  open_alternate("TALK.TXT");
  con_set_cursor(5, 0);
  // Starts on a fresh line, so from row 5 the counter shows in row 6, right-aligned in seven
  // columns before its label.
  out_talk_begin("T");
  EXPECT_EQ(test_screen_row(6).substr(0, 9), "      0 T");
  // With an odometer of 100 the display changes at steps 100 and 200; the remaining 50 show only
  // when out_talk_end prints the total.
  for (int i = 0; i < 250; ++i) EXPECT_EQ(out_talk_step(), 0);
  EXPECT_EQ(test_screen_row(6).substr(0, 9), "    200 T");
  out_talk_end();
  EXPECT_EQ(test_screen_row(6).substr(0, 9), "    250 T");
  out_alt_close();
  // Only the final count reaches the other channels.
  EXPECT_EQ(read_file(dir + "/TALK.TXT"), "\r    250 T\x1A");

  out_talk_begin("-T");  // continues
  EXPECT_EQ(out_talk.total, 250);
  out_talk_begin("+U");  // restarts on the same line
  EXPECT_EQ(out_talk.total, 0);
  EXPECT_EQ(test_screen_row(6).substr(0, 10), "      0 U ");
}

TEST_F(OutputTest, TalkStepTakesEscOnlyAtDisplays) {
  out_talk_begin("T");
  test_push_key(ESC);
  test_advance_ticks(1);
  // Esc is already waiting, but 99 steps pass without a display and so don't see it; the hundredth
  // does.
  for (int i = 0; i < 99; ++i) EXPECT_EQ(out_talk_step(), 0);
  EXPECT_EQ(out_talk_step(), 1);
  EXPECT_TRUE(out_talk.interrupted);
  EXPECT_TRUE(break_flag);
  // Cleared so that the second half starts without the break left by the first Esc.
  break_flag = false;
  set_talk = false;
  test_push_key(ESC);
  test_advance_ticks(1);
  EXPECT_EQ(out_talk_step(), 1);  // every step with TALK off
}

TEST_F(OutputTest, InterruptedMessageReachesScreenWithConsoleOff) {
  set_console = false;
  con_set_cursor(2, 0);
  out_interrupted_message();
  // The message begins on a new line, hence row 3 after the cursor was put in row 2.
  EXPECT_EQ(test_screen_row(3).substr(0, 19), "Прерывание команды "_cpv);
}

}  // namespace
