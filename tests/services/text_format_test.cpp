// Text formatter: the conversions, flags, widths and precisions, and the
// bounded destination.
#include "services/text_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Checks the text formatter by comparing whole results. Most cases go through fmt, which formats
// into 128 bytes, requires the returned count to equal the distance to the first zero byte, and
// returns the text. A result that contains a zero byte would break that check, so that test, like
// the one for small destinations, calls fmt_format_to_buffer with its own array.
template <class... A> std::string fmt(const char* format, const A&... args) {
  char out[128];
  int n = fmt_format_to_buffer(out, format, args...);
  EXPECT_EQ(std::string(out, std::size_t(n)), std::string(out, std::char_traits<char>::length(out)))
      << "length must count every byte written";
  return std::string(out, std::size_t(n));
}

TEST(TextFormat, Conversions) {
  EXPECT_EQ(fmt("%-5s|", "ab"), "ab   |");
  // The precision cuts before the width pads: ab becomes a, then four blanks go in front.
  EXPECT_EQ(fmt("%5.1s", "ab"), "    a");
  EXPECT_EQ(fmt("%.0s|", "ab"), "|");
  EXPECT_EQ(fmt("%7ld", int32_t(1234567)), "1234567");
  EXPECT_EQ(fmt("%7ld", int32_t(-5)), "     -5");
  EXPECT_EQ(fmt("%ld", int32_t(-2000000000)), "-2000000000");
  EXPECT_EQ(fmt("%05d", 42), "00042");
  EXPECT_EQ(fmt("%05d", -42), "00-42");  // zeros go in front of the sign
  EXPECT_EQ(fmt("%-05d", 42), "42000");  // and after the text when left-aligned
  EXPECT_EQ(fmt("%d", 0xFFFF), "-1");    // 16 bits without l
  // 70000 - 65536 = 4464, the low 16 bits.
  EXPECT_EQ(fmt("%d", 70000), "4464");
  EXPECT_EQ(fmt("%u", 65535), "65535");
  EXPECT_EQ(fmt("%lu", -1), "65535");  // l has no effect on u
  EXPECT_EQ(fmt("%c", 0x141), "A");
  EXPECT_EQ(fmt("%%"), "%");
  EXPECT_EQ(fmt("%q"), "q");
  EXPECT_EQ(fmt("%3q"), "  q");
  EXPECT_EQ(fmt("%S|%D|%LD", "x", 7, int32_t(100000)), "x|7|100000");
  EXPECT_EQ(fmt("%+4d|", 3), "   3|");  // the width may carry a sign
  EXPECT_EQ(fmt("%b|", "abcdef", 3), "abc|");
  EXPECT_EQ(fmt("a%d b%s c", 1, "two"), "a1 btwo c");
  EXPECT_EQ(fmt("%", 1), "");
}

TEST(TextFormat, ZeroCharacterCountsAndBufferIsTerminated) {
  char out[8];
  // The fill makes sure that the zero at out[3] was written by the formatter and was not there
  // before.
  std::memset(out, 'x', sizeof out);
  int n = fmt_format_to_buffer(out, "a%cb", 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 'b');
  EXPECT_EQ(out[3], 0);
}

TEST(TextFormat, OutputIsCutToTheDestination) {
  char out[6];
  // Six bytes hold five characters and the terminator; the count is what was stored, not the
  // length of the uncut text.
  int n = fmt_format_to_buffer(out, "%s and more", "a long text");
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(out, "a lon");
  char one[1];
  EXPECT_EQ(fmt_format_to_buffer(one, "%d", 12345), 0);
  EXPECT_EQ(one[0], 0);
}

TEST(TextFormat, MissingArgumentsGiveEmptyValues) { EXPECT_EQ(fmt("[%s][%d]"), "[][0]"); }

TEST(TextFormat, ParseInt) {
  int16_t v = 0;
  EXPECT_EQ(fmt_parse_int("-12x", &v), 3);
  EXPECT_EQ(v, -12);
  EXPECT_EQ(fmt_parse_int("+7", &v), 2);
  EXPECT_EQ(v, 7);
  EXPECT_EQ(fmt_parse_int("x", &v), 0);
  EXPECT_EQ(v, 0);
}

}  // namespace
