// Terminal key decoding: escape sequences of xterm, VT220, the Linux console,
// rxvt and tmux, Alt-prefixed keys, control keys and UTF-8 text become BIOS
// key words (scan code << 8 | CP866 character).
#include "platform/term_keys.h"

#include <array>

#include "platform/cp866.h"

namespace {

// Scan codes of the US keyboard for the ASCII characters 0x20..0x7E.
constexpr std::array<uint8_t, 95> ASCII_SCAN = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33,
    0x0C, 0x34, 0x35,                                                              // sp..'/'
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,                    // 0..9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                                      // :;<=>?@
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                            // [\]^_`
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a..m
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n..z
    0x1A, 0x2B, 0x1B, 0x29};                                                       // {|}~

constexpr uint16_t KEY_ESC = 0x011B;

// The BIOS codes of a cursor/editing key: plain, Ctrl, Alt.
struct EditKey {
  uint8_t plain, ctrl, alt;
};
enum EditKeyId { K_UP, K_DOWN, K_RIGHT, K_LEFT, K_HOME, K_END, K_INS, K_DEL, K_PGUP, K_PGDN, K_NONE };
constexpr std::array<EditKey, 10> EDIT_KEYS = {{
    // clang-format off
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4D, 0x74, 0x9D}, {0x4B, 0x73, 0x9B}, {0x47, 0x77, 0x97},
    {0x4F, 0x75, 0x9F}, {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
    // clang-format on
}};

// xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
enum Mod { M_SHIFT = 1, M_ALT = 2, M_CTRL = 4 };

uint16_t edit_key(EditKeyId id, int mods) {
  const EditKey& k = EDIT_KEYS[id];
  uint8_t scan = (mods & M_CTRL) ? k.ctrl : (mods & M_ALT) ? k.alt : k.plain;
  return uint16_t(scan << 8);
}

// F1..F12 (n = 1..12) with modifiers.
uint16_t fkey(int n, int mods) {
  if (n <= 10) {
    uint8_t base = (mods & M_ALT) ? 0x68 : (mods & M_CTRL) ? 0x5E : (mods & M_SHIFT) ? 0x54 : 0x3B;
    return uint16_t((base + n - 1) << 8);
  }
  uint8_t base = (mods & M_ALT) ? 0x8B : (mods & M_CTRL) ? 0x89 : (mods & M_SHIFT) ? 0x87 : 0x85;
  return uint16_t((base + n - 11) << 8);
}

// Key of "ESC [ n ~" (VT220, xterm, rxvt).
uint16_t tilde_key(int n, int mods) {
  switch (n) {
    case 1:
    case 7: return edit_key(K_HOME, mods);
    case 2: return edit_key(K_INS, mods);
    case 3: return edit_key(K_DEL, mods);
    case 4:
    case 8: return edit_key(K_END, mods);
    case 5: return edit_key(K_PGUP, mods);
    case 6: return edit_key(K_PGDN, mods);
    // clang-format off
    case 11: case 12: case 13: case 14: case 15: return fkey(n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return fkey(n - 11, mods);
    case 23: case 24: return fkey(n - 12, mods);
    // VT220 F13..F20: Shift-F3..Shift-F10 (rxvt sends these for Shift-Fn).
    case 25: case 26: return fkey(n - 22, mods | M_SHIFT);
    case 28: case 29: return fkey(n - 23, mods | M_SHIFT);
    case 31: case 32: case 33: case 34: return fkey(n - 24, mods | M_SHIFT);
    // clang-format on
    default: return 0;
  }
}

// Key of a final letter (CSI or SS3): arrows, Home, End, F1..F4, keypad.
uint16_t letter_key(char f, int mods) {
  switch (f) {
    case 'A': return edit_key(K_UP, mods);
    case 'B': return edit_key(K_DOWN, mods);
    case 'C': return edit_key(K_RIGHT, mods);
    case 'D': return edit_key(K_LEFT, mods);
    case 'H': return edit_key(K_HOME, mods);
    case 'F': return edit_key(K_END, mods);
    case 'P': return fkey(1, mods);
    case 'Q': return fkey(2, mods);
    case 'R': return fkey(3, mods);
    case 'S': return fkey(4, mods);
    case 'Z': return 0x0F00;  // Shift-Tab
    case 'M':
      return 0x1C0D;  // keypad Enter
    // rxvt: ESC [ a..d = Shift-arrows, ESC O a..d = Ctrl-arrows.
    case 'a': return edit_key(K_UP, mods);
    case 'b': return edit_key(K_DOWN, mods);
    case 'c': return edit_key(K_RIGHT, mods);
    case 'd': return edit_key(K_LEFT, mods);
    default: return 0;
  }
}

// ESC [ ... : xterm, VT220, rxvt and the Linux console.
KeyDecode decode_csi(std::string_view in, bool more) {
  // in[0] = ESC, in[1] = '['.
  if (in.size() < 3) return {0, more ? 0u : 1u};
  if (in[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
    if (in.size() < 4) return {0, more ? 0u : 1u};
    char f = in[3];
    if (f >= 'A' && f <= 'E') return {fkey(f - 'A' + 1, 0), 4};
    return {0, 4};
  }
  int params[4] = {0, 0, 0, 0};
  int np = 0;
  std::size_t i = 2;
  for (; i < in.size(); ++i) {
    char c = in[i];
    if (c >= '0' && c <= '9') {
      if (np == 0) np = 1;
      params[np - 1] = params[np - 1] * 10 + (c - '0');
    } else if (c == ';') {
      if (np == 0) np = 1;
      if (np < 4) ++np;
    } else if ((c >= 0x3C && c <= 0x3F) || (c >= 0x20 && c <= 0x2F && c != '$')) {
      // private markers and intermediates: kept in the sequence, no key
    } else {
      break;
    }
  }
  if (i >= in.size()) return {0, more ? 0u : 1u};
  char f = in[i];
  std::size_t used = i + 1;
  int mods = np >= 2 && params[1] > 1 ? params[1] - 1 : 0;
  switch (f) {
    case '~': return {tilde_key(params[0], mods), used};
    case '^': return {tilde_key(params[0], mods | M_CTRL), used};   // rxvt Ctrl
    case '$': return {tilde_key(params[0], mods | M_SHIFT), used};  // rxvt Shift
    case '@': return {tilde_key(params[0], mods | M_CTRL | M_SHIFT), used};
    default:
      if ((f >= 'A' && f <= 'Z') || (f >= 'a' && f <= 'd')) return {letter_key(f, mods), used};
      return {0, used};  // an unknown sequence is swallowed whole
  }
}

// ESC O x (SS3): application cursor keys and F1..F4, with an optional
// modifier digit (ESC O 5 P).
KeyDecode decode_ss3(std::string_view in, bool more) {
  if (in.size() < 3) return {0, more ? 0u : 1u};
  std::size_t i = 2;
  int mods = 0;
  if (in[i] >= '1' && in[i] <= '9') {
    mods = in[i] - '1';
    if (++i >= in.size()) return {0, more ? 0u : 1u};
  }
  char f = in[i];
  if (f >= 'a' && f <= 'd') return {letter_key(char(f - 'a' + 'A'), mods | M_CTRL), i + 1};
  return {letter_key(f, mods), i + 1};
}

// UTF-8 sequence length from its first byte (1 for a stray byte).
std::size_t utf8_length(unsigned char b) { return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

KeyDecode decode_plain(std::string_view in, bool more) {
  unsigned char b = static_cast<unsigned char>(in[0]);
  switch (b) {
    case 0x0D: return {0x1C0D, 1};
    case 0x0A: return {0x1C0A, 1};  // Ctrl-Enter
    case 0x09: return {0x0F09, 1};
    case 0x08:
    case 0x7F: return {0x0E08, 1};
    case 0x00: return {0, 1};
    default: break;
  }
  if (b < 0x20) return {uint16_t(ASCII_SCAN[('@' + b) - 0x20] << 8 | b), 1};  // Ctrl-letter
  if (b < 0x80) return {term_key_for_char(b), 1};
  std::size_t n = utf8_length(b);
  if (n > in.size()) return {0, more ? 0u : in.size()};
  std::size_t i = 0;
  char32_t c = utf8_decode(in, i);
  int cp = c == 0xFFFD ? -1 : cp866_from_unicode(c);
  if (cp < 0x20) return {0, i};  // no CP866 code (or a glyph of a control code): dropped
  return {term_key_for_char(uint8_t(cp)), i};
}

}  // namespace

uint16_t term_key_for_char(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return uint16_t(ASCII_SCAN[ch - 0x20] << 8 | ch);
  if (ch == 27) return KEY_ESC;
  return ch;
}

uint16_t term_alt_key(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 32);
  if (ch >= 'A' && ch <= 'Z') return uint16_t(ASCII_SCAN[ch - 0x20] << 8);
  if (ch >= '1' && ch <= '9') return uint16_t((0x78 + ch - '1') << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  return 0;
}

KeyDecode term_decode_key(std::string_view in, bool more_may_come) {
  if (in.empty()) return {0, 0};
  if (in[0] != 0x1B) return decode_plain(in, more_may_come);
  if (in.size() == 1) return {more_may_come ? uint16_t(0) : KEY_ESC, more_may_come ? 0u : 1u};
  char n = in[1];
  if (n == '[') {
    KeyDecode d = decode_csi(in, more_may_come);
    if (d.consumed == 1) d.key = KEY_ESC;  // ESC [ cut short: Esc, then '['
    return d;
  }
  if (n == 'O') {
    KeyDecode d = decode_ss3(in, more_may_come);
    if (d.consumed == 1) d.key = KEY_ESC;
    return d;
  }
  if (n == 0x1B) {
    // ESC ESC [ ... : rxvt's Alt + a sequence key; two lone Escs otherwise.
    if (in.size() >= 3 && (in[2] == '[' || in[2] == 'O')) {
      KeyDecode d = term_decode_key(in.substr(1), more_may_come);
      if (d.consumed == 0) return d;
      uint16_t k = d.key;
      for (int id = 0; id < K_NONE; ++id)
        if ((k >> 8) == EDIT_KEYS[id].plain) k = uint16_t(EDIT_KEYS[id].alt << 8);
      return {k, d.consumed + 1};
    }
    if (in.size() == 2 && more_may_come) return {0, 0};
    return {KEY_ESC, 1};
  }
  unsigned char c = static_cast<unsigned char>(n);
  uint16_t alt = term_alt_key(c);
  if (alt) return {alt, 2};
  return {KEY_ESC, 1};  // Esc, and the next byte is a key of its own
}
