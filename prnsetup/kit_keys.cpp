// prnsetup screen kit: terminal bytes to keys.
#include "prnsetup/kit_keys.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

#include "prnsetup/cp866.h"

// Turns the bytes of a terminal or pipe into key codes. kit_input_poll collects what it reads in
// `pending`, lets kit_decode_key look at the front and erases the bytes that were used. A decoded
// key waits in `ready` until kit_input_read takes it, so polling twice loses nothing. An ESC at
// the front is ambiguous, so its rest gets ESC_WAIT_MS to arrive before it is decoded as final.
static constexpr int ESC_WAIT_MS = 50;

// `param` matters only before '~': ESC [ 3 ~ is Del, while ESC [ A is Up whatever the number.
static int csi_key(char final_byte, int param) {
  switch (final_byte) {
    case 'A': return KIT_KEY_UP;
    case 'B': return KIT_KEY_DOWN;
    case 'C': return KIT_KEY_RIGHT;
    case 'D': return KIT_KEY_LEFT;
    case 'H': return KIT_KEY_HOME;
    case 'F': return KIT_KEY_END;
    case '~':
      if (param == 1 || param == 7) return KIT_KEY_HOME;
      if (param == 4 || param == 8) return KIT_KEY_END;
      if (param == 3) return KIT_KEY_DEL;
      return KIT_KEY_NONE;
    default: return KIT_KEY_NONE;
  }
}

// ESC [ params final, or ESC O final.
static KitDecoded decode_escape(std::string_view in, bool final) {
  if (in.size() < 2) return final ? KitDecoded{KIT_KEY_ESC, 1} : KitDecoded{};
  if (in[1] == 'O') {
    if (in.size() < 3) return final ? KitDecoded{KIT_KEY_NONE, 2} : KitDecoded{};
    return {csi_key(in[2], 0), 3};
  }
  if (in[1] != '[') return {KIT_KEY_ESC, 1};  // Alt+key: Esc, then the key
  int param = 0;
  for (std::size_t i = 2; i < in.size(); ++i) {
    unsigned char b = in[i];
    if (b >= '0' && b <= '9') {
      // Stops growing at four digits (999 becomes at most 9999), so a long run of digits cannot
      // overflow the int.
      if (param < 1000) param = param * 10 + (b - '0');
    } else if (b >= 0x40 && b <= 0x7E) {
      return {csi_key(char(b), param), i + 1};
    } else if (b < 0x20 || b > 0x3F) {
      // The offending byte is not counted as used, so it is decoded next as a key of its own.
      return {KIT_KEY_NONE, i};  // broken sequence
    }
  }
  return final ? KitDecoded{KIT_KEY_NONE, in.size()} : KitDecoded{};
}

KitDecoded kit_decode_key(std::string_view in, bool final) {
  if (in.empty()) return {};
  unsigned char b = in[0];
  if (b == 0x1B) return decode_escape(in, final);
  if (b == '\r' || b == '\n') {
    std::size_t n = (b == '\r' && in.size() > 1 && in[1] == '\n') ? 2 : 1;
    return {KIT_KEY_ENTER, n};
  }
  if (b == 0x7F || b == 0x08) return {KIT_KEY_BACKSPACE, 1};
  if (b < 0x80) return {b == 0 ? KIT_KEY_NONE : int(b), 1};
  int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A cut letter uses 0 bytes and so stays pending: a lone 0xD0 needs 2 bytes and waits for the
  // second.
  if (in.size() < std::size_t(need) && !final) return {};
  std::size_t i = 0;
  char32_t c = utf8_next(in, i);
  int code = cp866_from_unicode(c);
  // A letter that CP866 lacks gives no key, but its bytes still count as used and are dropped.
  return {code < 0 ? KIT_KEY_NONE : code, i};
}

// Reads what is there; false when the input ended.
static bool input_fill(KitInput& in, int timeout_ms) {
  pollfd p{in.fd, POLLIN, 0};
  int r = poll(&p, 1, timeout_ms);
  if (r < 0) return errno == EINTR;
  if (r == 0) return true;
  char buf[256];
  ssize_t n = read(in.fd, buf, sizeof buf);
  if (n > 0) {
    in.pending.append(buf, std::size_t(n));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  in.eof = true;  // end of input, or EIO after a hangup
  return false;
}

int kit_input_poll(KitInput& in, int timeout_ms) {
  for (;;) {
    if (in.ready != KIT_KEY_NONE) return 1;
    KitDecoded d = kit_decode_key(in.pending, in.eof);
    in.pending.erase(0, d.used);
    if (d.key != KIT_KEY_NONE) {
      in.ready = d.key;
      return 1;
    }
    if (d.used > 0) continue;  // dropped bytes
    if (in.eof) {
      in.pending.clear();
      return -1;
    }
    // A lone ESC or a cut sequence waits a little for the rest; a cut UTF-8
    // letter waits for its other bytes.
    bool esc = !in.pending.empty() && in.pending[0] == 0x1B;
    std::size_t had = in.pending.size();
    if (!input_fill(in, esc ? ESC_WAIT_MS : timeout_ms)) continue;
    // input_fill also returns true on a timeout or a signal; only a grown buffer shows that bytes
    // came.
    if (in.pending.size() != had) continue;
    if (!esc) return 0;
    KitDecoded f = kit_decode_key(in.pending, true);
    in.pending.erase(0, f.used > 0 ? f.used : 1);
    if (f.key != KIT_KEY_NONE) in.ready = f.key;
  }
}

int kit_input_read(KitInput& in) {
  for (;;) {
    int r = kit_input_poll(in, -1);
    if (r < 0) return KIT_KEY_EOF;
    // Even an endless wait gives 0 when a signal interrupts the poll, so wait again.
    if (r == 0) continue;
    int key = in.ready;
    in.ready = KIT_KEY_NONE;
    return key;
  }
}
