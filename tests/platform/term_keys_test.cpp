// Terminal input sequences of the common terminals to BIOS key words.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp866.h"
#include "platform/term_keys.h"

namespace {

uint16_t key_of(std::string_view seq) {
  KeyDecode d = term_decode_key(seq, false);
  EXPECT_EQ(d.consumed, seq.size()) << "sequence not taken whole";
  return d.key;
}

TEST(TermKeys, SequencesToKeyWords) {
  struct {
    const char* seq;
    uint16_t key;
  } cases[] = {
      // F1..F10 in xterm/VT220, the Linux console and rxvt forms
      // clang-format off
      {"\x1bOP", 0x3B00}, {"\x1bOS", 0x3E00}, {"\x1b[11~", 0x3B00}, {"\x1b[15~", 0x3F00},
      {"\x1b[17~", 0x4000}, {"\x1b[21~", 0x4400}, {"\x1b[[A", 0x3B00}, {"\x1b[[E", 0x3F00},
      {"\x1b[23~", 0x8500}, {"\x1b[24~", 0x8600},
      // modified F-keys: Shift 340.., Ctrl 350.., Alt 360..
      {"\x1b[1;2P", 0x5400}, {"\x1b[1;5P", 0x5E00}, {"\x1b[1;3P", 0x6800}, {"\x1b[21;5~", 0x6700},
      {"\x1b[25~", 0x5600}, {"\x1b[34~", 0x5D00},
      // cursor keys, normal and application mode, and the editing keys
      {"\x1b[A", 0x4800}, {"\x1bOB", 0x5000}, {"\x1b[C", 0x4D00}, {"\x1b[D", 0x4B00},
      {"\x1b[H", 0x4700}, {"\x1b[F", 0x4F00}, {"\x1b[1~", 0x4700}, {"\x1b[4~", 0x4F00},
      {"\x1b[7~", 0x4700}, {"\x1b[8~", 0x4F00}, {"\x1bOH", 0x4700}, {"\x1bOF", 0x4F00},
      {"\x1b[2~", 0x5200}, {"\x1b[3~", 0x5300}, {"\x1b[5~", 0x4900}, {"\x1b[6~", 0x5100},
      // Ctrl and Alt with cursor keys (xterm modifiers, rxvt forms)
      {"\x1b[1;5D", 0x7300}, {"\x1b[1;5C", 0x7400}, {"\x1b[1;5F", 0x7500}, {"\x1b[6;5~", 0x7600},
      {"\x1b[1;5H", 0x7700}, {"\x1b[5;5~", 0x8400}, {"\x1bOd", 0x7300}, {"\x1b[5^", 0x8400},
      {"\x1b[1;3A", 0x9800}, {"\x1b\x1b[A", 0x9800}, {"\x1b[1;2A", 0x4800},
      {"\x1b[Z", 0x0F00},
      // Alt + letter, digit, '-' and '='
      {"\x1bx", 0x2D00}, {"\x1bX", 0x2D00}, {"\x1b" "9", 0x8000}, {"\x1b" "0", 0x8100},
      {"\x1b-", 0x8200}, {"\x1b=", 0x8300},
      // control keys
      {"\r", 0x1C0D}, {"\t", 0x0F09}, {"\x7f", 0x0E08}, {"\x08", 0x0E08}, {"\x1b", 0x011B},
      {"\x03", 0x2E03}, {"\x13", 0x1F13}, {"\x11", 0x1011}, {"\x10", 0x1910},
      // text
      {"a", 0x1E61}, {"Z", 0x2C5A}, {" ", 0x3920},
      {"\xd0\x90", 0x0080}, {"\xd1\x8f", 0x00EF}, {"\xd1\x91", 0x00F1},
      // clang-format on
      // dropped: an unknown sequence and a character without a CP866 code
      {"\x1b[200~", 0},
      {"\xe4\xb8\xad", 0},
  };
  for (auto& c : cases)
    EXPECT_EQ(key_of(c.seq), c.key) << "sequence " << testing::PrintToString(std::string(c.seq));
}

TEST(TermKeys, IncompleteInputWaitsAndLoneEscIsEsc) {
  for (const char* part : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\xd0", "\x1b\x1b"}) {
    KeyDecode d = term_decode_key(part, true);
    EXPECT_EQ(d.consumed, 0u) << testing::PrintToString(std::string(part));
  }
  // When nothing more comes, Esc stands alone and the rest follows as keys.
  KeyDecode d = term_decode_key("\x1b[", false);
  EXPECT_EQ(d.key, 0x011B);
  EXPECT_EQ(d.consumed, 1u);
  d = term_decode_key("\x1b\x1b", false);
  EXPECT_EQ(d.key, 0x011B);
  EXPECT_EQ(d.consumed, 1u);
  // Keys after a complete sequence are left for the next call.
  d = term_decode_key("\x1bOPab", true);
  EXPECT_EQ(d.key, 0x3B00);
  EXPECT_EQ(d.consumed, 3u);
  d = term_decode_key("\x1b!", true);  // Esc, then '!'
  EXPECT_EQ(d.key, 0x011B);
  EXPECT_EQ(d.consumed, 1u);
}

}  // namespace
