// The screen kit's pieces that sessions do not reach: terminal bytes to keys,
// keys read from a pipe, console text wrapping and scrolling, case folding.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "prnsetup/cp866.h"
#include "prnsetup/kit_keys.h"
#include "prnsetup/kit_screen.h"
#include "prnsetup/kit_virtual.h"

namespace {

TEST(DecodeKey, TerminalBytesBecomeKeys) {
  struct Case {
    std::string in;
    bool final;
    int key;
    std::size_t used;
  } cases[] = {
      {"a", false, 'a', 1},
      {"\xD0\xB2", false, 0xA2, 2},              // в
      {"\xD0\x92", false, 0x82, 2},              // В
      {"\xD1\x91", false, 0xF1, 2},              // ё
      {"\xE2\x95\x94", false, 0xC9, 3},          // ╔
      {"\xD0", false, KIT_KEY_NONE, 0},          // waits for the rest
      {"\xE4\xB8\xAD", false, KIT_KEY_NONE, 3},  // not in the code page: dropped
      {"\r\n", false, KIT_KEY_ENTER, 2},
      {"\r", false, KIT_KEY_ENTER, 1},
      {"\n", false, KIT_KEY_ENTER, 1},
      {"\x7F", false, KIT_KEY_BACKSPACE, 1},
      {"\x08", false, KIT_KEY_BACKSPACE, 1},
      {"\x03", false, 3, 1},  // Ctrl-C is an ordinary key
      {"\x1B[A", false, KIT_KEY_UP, 3},
      {"\x1B[B", false, KIT_KEY_DOWN, 3},
      {"\x1B[C", false, KIT_KEY_RIGHT, 3},
      {"\x1B[D", false, KIT_KEY_LEFT, 3},
      {"\x1BOA", false, KIT_KEY_UP, 3},
      {"\x1B[H", false, KIT_KEY_HOME, 3},
      {"\x1B[1~", false, KIT_KEY_HOME, 4},
      {"\x1B[4~", false, KIT_KEY_END, 4},
      {"\x1B[3~", false, KIT_KEY_DEL, 4},
      {"\x1B[1;5C", false, KIT_KEY_RIGHT, 6},
      {"\x1B[15~", false, KIT_KEY_NONE, 5},  // F5: no use here, dropped whole
      {"\x1B", false, KIT_KEY_NONE, 0},      // may be the start of a sequence
      {"\x1B", true, KIT_KEY_ESC, 1},
      {"\x1B[", false, KIT_KEY_NONE, 0},
      {"\x1Bx", false, KIT_KEY_ESC, 1},
      {"\x1B\x1B", false, KIT_KEY_ESC, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    KitDecoded d = kit_decode_key(c.in, c.final);
    EXPECT_EQ(d.key, c.key);
    EXPECT_EQ(d.used, c.used);
  }
}

struct Pipe {
  int fd[2];
  Pipe() { EXPECT_EQ(pipe(fd), 0); }
  ~Pipe() {
    close(fd[0]);
    if (fd[1] >= 0) close(fd[1]);
  }
  void put(const std::string& s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), ssize_t(s.size())); }
  void end() {
    close(fd[1]);
    fd[1] = -1;
  }
};

TEST(KitInput, ReadsKeysFromAPipe) {
  Pipe p;
  KitInput in;
  in.fd = p.fd[0];
  EXPECT_EQ(kit_input_poll(in, 0), 0);
  p.put("\xD0");  // half a letter is not a key yet
  EXPECT_EQ(kit_input_poll(in, 0), 0);
  p.put("\xB2\x1B[A\x1B");
  EXPECT_EQ(kit_input_poll(in, 0), 1);
  EXPECT_EQ(kit_input_read(in), 0xA2);
  EXPECT_EQ(kit_input_read(in), KIT_KEY_UP);
  // A lone ESC with nothing after it is the Esc key.
  EXPECT_EQ(kit_input_read(in), KIT_KEY_ESC);
  p.put("x");
  p.end();
  EXPECT_EQ(kit_input_read(in), 'x');
  EXPECT_EQ(kit_input_poll(in, 0), -1);
  EXPECT_EQ(kit_input_read(in), KIT_KEY_EOF);
}

TEST(KitInput, EscAtTheEndOfInputIsStillAKey) {
  Pipe p;
  KitInput in;
  in.fd = p.fd[0];
  p.put("\x1B");
  p.end();
  EXPECT_EQ(kit_input_read(in), KIT_KEY_ESC);
  EXPECT_EQ(kit_input_read(in), KIT_KEY_EOF);
}

TEST(Console, WrapsAfterColumn80AndScrollsAtTheBottom) {
  kit_virtual_start();
  kit_console_write(std::string(85, 'a'));
  EXPECT_EQ(kit_row_text(1), std::string(80, 'a'));
  EXPECT_EQ(kit_row_text(2), "aaaaa");
  EXPECT_EQ(kit_screen.col, 6);
  kit_cursor_goto(1, 25);
  kit_console_write("last\r\nnew");
  EXPECT_EQ(kit_row_text(24), "last");
  EXPECT_EQ(kit_row_text(25), "new");
  EXPECT_EQ(kit_row_text(1), "aaaaa");  // row 1 scrolled away
  kit_cursor_goto(79, 3);
  kit_console_write("xy\r\n");
  EXPECT_EQ(kit_screen.row, 5);  // the wrap and the line feed are two lines
  EXPECT_EQ(kit_screen.col, 1);
}

TEST(Cp866, SelectionLettersFoldInBothAlphabets) {
  std::string_view lower = "abzабпрсяё"_cp866, upper = "ABZАБПРСЯЁ"_cp866;
  for (std::size_t i = 0; i < lower.size(); ++i)
    EXPECT_EQ(cp866_upper(static_cast<unsigned char>(lower[i])), static_cast<unsigned char>(upper[i])) << i;
  EXPECT_EQ(cp866_upper('1'), '1');
  EXPECT_EQ(cp866_upper(0xC9), 0xC9);  // box characters stay
}

}  // namespace
