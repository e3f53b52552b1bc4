// Terminal input decoding: key sequences of xterm, VT220, the Linux console,
// rxvt and tmux, Alt-letter, Ctrl keys and UTF-8 text into BIOS key words
// (scan code << 8 | CP866 character).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Result of decoding at the start of `in`.
struct KeyDecode {
  uint16_t key;          // key word, 0 when the bytes give no key (dropped)
  std::size_t consumed;  // bytes used; 0 = incomplete, more bytes needed
};

// Decodes one key from `in` (non-empty). A lone ESC, or ESC followed by
// bytes that start no known sequence, is incomplete while `more_may_come`
// (the caller waits the short Esc timeout), else it is the Esc key.
KeyDecode term_decode_key(std::string_view in, bool more_may_come);

// Key word of a CP866 character as the BIOS would give it (scan code of the
// US keyboard for ASCII, 0 scan code for others).
uint16_t term_key_for_char(uint8_t ch);
// Alt + a letter, digit, '-' or '=' (ASCII): the BIOS Alt key word, 0 if none.
uint16_t term_alt_key(uint8_t ch);
