// prnsetup screen kit: key codes, the decoder of terminal bytes (UTF-8 and
// escape sequences) into keys, and the reader of keys from a file descriptor.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A key is a CP866 character 1..255, or 256 + the PC scan code of a key
// without a character.
enum KitKey : int {
  KIT_KEY_EOF = -1,
  KIT_KEY_NONE = 0,
  KIT_KEY_BACKSPACE = 8,
  KIT_KEY_ENTER = 13,
  KIT_KEY_ESC = 27,
  KIT_KEY_HOME = 256 + 71,
  KIT_KEY_UP = 256 + 72,
  KIT_KEY_LEFT = 256 + 75,
  KIT_KEY_RIGHT = 256 + 77,
  KIT_KEY_END = 256 + 79,
  KIT_KEY_DOWN = 256 + 80,
  KIT_KEY_DEL = 256 + 83,
};

struct KitDecoded {
  int key = KIT_KEY_NONE;  // KIT_KEY_NONE: nothing yet (used 0) or bytes dropped
  std::size_t used = 0;
};

// Decodes the first key of `in`. `final` says no more bytes follow soon, so a
// lone ESC is the Esc key and a cut sequence is dropped.
KitDecoded kit_decode_key(std::string_view in, bool final);

// Keys read from a file descriptor (the terminal or a pipe).
struct KitInput {
  int fd = 0;
  std::string pending;
  bool eof = false;
  int ready = KIT_KEY_NONE;  // a key decoded by a poll, not yet read
};

// 1 a key is waiting, 0 none, -1 end of input; waits at most timeout_ms for a
// first byte (-1: for ever). A lone ESC waits a little for its sequence.
int kit_input_poll(KitInput& in, int timeout_ms);
// Blocks until a key or the end of input.
int kit_input_read(KitInput& in);
