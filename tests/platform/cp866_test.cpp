/*
 * Checks the CP866 literals against known bytes, some of them while compiling, and takes codes 1
 * to 255 to Unicode, through UTF-8 and back to themselves.
 */
#include <gtest/gtest.h>
#include <string>
#include "platform/cp866.h"

TEST(Cp866, LiteralsConvertAtCompileTime) {
  static_assert("Аа"_cpv == std::string_view("\x80\xA0", 2));
  EXPECT_EQ(std::string("Ёё№"_cp), std::string("\xF0\xF1\xFC"));
  EXPECT_EQ("рп"_cpv, std::string_view("\xE0\xAF"));
}

TEST(Cp866, EveryCodeRoundTripsThroughUnicode) {
  for (int b = 1; b < 256; ++b) {
    std::string u8;
    utf8_append(u8, CP866_TO_UNICODE[b]);
    std::size_t i = 0;
    char32_t c = utf8_decode(u8, i);
    EXPECT_EQ(cp866_from_unicode(c), b) << "byte " << b;
  }
}
