// prnsetup: code page 866, the character set of every text of the program.
// Owns the CP866 -> Unicode table, UTF-8 helpers, case folding of selection
// letters, and the compile-time converter "Текст"_cp866 for Russian literals.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Code point shown for each CP866 byte; the control codes show as the PC glyphs
// so that no control byte ever reaches the terminal.
inline constexpr std::array<char32_t, 256> cp866_unicode = [] {
  std::array<char32_t, 256> t{};
  constexpr char32_t low[32] = {0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
                                0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
                                0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
                                0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  constexpr char32_t lines[48] = {
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
      0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
      0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
  constexpr char32_t tail[16] = {0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
                                 0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
  for (int i = 0; i < 32; ++i) t[i] = low[i];
  for (int i = 32; i < 127; ++i) t[i] = char32_t(i);
  t[127] = 0x2302;
  for (int i = 0; i < 48; ++i) t[0x80 + i] = char32_t(0x0410 + i);  // А..Я а..п
  for (int i = 0; i < 48; ++i) t[0xB0 + i] = lines[i];
  for (int i = 0; i < 16; ++i) t[0xE0 + i] = char32_t(0x0440 + i);  // р..я
  for (int i = 0; i < 16; ++i) t[0xF0 + i] = tail[i];
  return t;
}();

// CP866 byte of a printable code point, or -1 when the code page lacks it.
constexpr int cp866_from_unicode(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return int(c);
  for (int i = 0x80; i < 256; ++i)
    if (cp866_unicode[i] == c) return i;
  return -1;
}

// Upper case of a CP866 letter, Latin or Cyrillic (ё folds to Ё).
constexpr unsigned char cp866_upper(unsigned char b) {
  if (b >= 'a' && b <= 'z') return b - 32;
  if (b >= 0xA0 && b <= 0xAF) return b - 0x20;
  if (b >= 0xE0 && b <= 0xEF) return b - 0x50;
  if (b == 0xF1) return 0xF0;
  return b;
}

// Decodes one UTF-8 sequence at s[i] and advances i; U+FFFD on bad input.
constexpr char32_t utf8_next(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (n < 0) return 0xFFFD;
  char32_t c = b & (0x3F >> n);
  for (int k = 0; k < n; ++k) {
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return c;
}

inline void utf8_put(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// UTF-8 text of CP866 bytes (for tests and the headless screen dump).
inline std::string cp866_to_utf8(std::string_view s) {
  std::string out;
  for (unsigned char b : s) utf8_put(out, b == 0 ? U' ' : cp866_unicode[b]);
  return out;
}

template <std::size_t N> struct Cp866Source {
  char text[N]{};
  consteval Cp866Source(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = s[i];
  }
};

template <Cp866Source S> struct Cp866Bytes {
  struct Result {
    std::array<char, sizeof(S.text)> bytes{};
    std::size_t length = 0;
  };
  // constexpr, evaluated at compile time by the constexpr member below (a
  // consteval here trips clang 14, which the fuzzing build uses).
  static constexpr Result convert() {
    Result r{};
    std::string_view s(S.text, sizeof(S.text) - 1);
    std::size_t i = 0;
    while (i < s.size()) {
      char32_t c = utf8_next(s, i);
      int b = c == '\r' || c == '\n' ? int(c) : cp866_from_unicode(c);
      if (b < 0) throw "character not in code page 866";  // stops the compile
      r.bytes[r.length++] = char(b);
    }
    return r;
  }
  static constexpr Result value = convert();
};

// "Текст"_cp866: the CP866 bytes of a UTF-8 literal, as a string_view.
template <Cp866Source S> constexpr std::string_view operator""_cp866() {
  return {Cp866Bytes<S>::value.bytes.data(), Cp866Bytes<S>::value.length};
}

static_assert("Проба"_cp866 == "\x8F\xE0\xAE\xA1\xA0");
static_assert(cp866_upper(0xA2) == 0x82 && cp866_upper(0xE8) == 0x98);  // в, ш
