// Terminal backend: raw mode through termios, the alternate screen without
// autowrap, the video memory drawn as UTF-8 with SGR colours (only changed
// cells), cursor position and shape, resize handling, and key input decoded
// into BIOS key words. No terminfo: the sequences are the common ANSI ones.
#include "platform/terminal.h"

#include <poll.h>
#include <signal.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/platform_internal.h"
#include "platform/term_keys.h"
#include "platform/test_hooks.h"

namespace {

constexpr int ESC_TIMEOUT_MS = 40;
constexpr std::size_t HELD_INPUT_MAX = 4096;  // bytes typed while the window is too small
// With an alternate screen the user's own screen comes back at exit; without
// one (the Linux console) the program's screen is cleared instead.
constexpr char ENTER_ALT_SEQ[] = "\x1b[?1049h\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char LEAVE_ALT_SEQ[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[?7h\x1b[?1049l";
constexpr char ENTER_PLAIN_SEQ[] = "\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
constexpr char LEAVE_PLAIN_SEQ[] = "\x1b[0m\x1b[?25h\x1b[?7h\x1b[H\x1b[2J";

struct TermState {
  bool active = false;
  bool raw = false;
  struct termios saved {};
  std::array<uint8_t, BIOS_VIDEO_SIZE> shown{};
  bool shown_valid = false;
  int rows = 25, cols = 80;
  bool too_small = false;
  int last_attr = -1;
  int at_row = -1, at_col = -1;  // where the terminal cursor is
  bool cursor_visible = true;
  int cursor_style = -1;
  std::string out;
  std::string inbuf;
  TermKind kind{true, true};
  std::string exit_message;
};
TermState ts;
const char* leave_seq_for_signal = LEAVE_ALT_SEQ;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t raw_active = 0;  // for the signal-safe restore
struct termios saved_for_signal;

// UTF-8 of each CP866 code as it is drawn (0 as a blank).
const std::array<std::string, 256>& glyphs() {
  static const std::array<std::string, 256> g = [] {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) utf8_append(t[i], i == 0 ? U' ' : CP866_TO_UNICODE[i]);
    return t;
  }();
  return g;
}

unsigned long long bytes_written = 0;

void write_all(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(1, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes_written += static_cast<unsigned long long>(w);
    p += w;
    n -= std::size_t(w);
  }
}

void out_flush() {
  write_all(ts.out.data(), ts.out.size());
  ts.out.clear();
}

void query_size() {
  struct winsize ws {};
  if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    ts.rows = ws.ws_row;
    ts.cols = ws.ws_col;
  }
  ts.too_small = ts.rows < BIOS_ROWS || ts.cols < BIOS_COLS;
}

bool set_raw() {
  struct termios t = ts.saved;
  t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  t.c_oflag &= ~tcflag_t(OPOST);
  t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSAFLUSH, &t) != 0) return false;
  ts.raw = true;
  raw_active = 1;
  return true;
}

void enter_screen() {
  ts.out += ts.kind.alt_screen ? ENTER_ALT_SEQ : ENTER_PLAIN_SEQ;
  ts.shown_valid = false;
  ts.last_attr = -1;
  ts.at_row = ts.at_col = -1;
  ts.cursor_style = -1;
  ts.cursor_visible = true;
  out_flush();
}

void leave_screen() {
  ts.out += ts.kind.alt_screen ? LEAVE_ALT_SEQ : LEAVE_PLAIN_SEQ;
  out_flush();
  if (ts.raw) tcsetattr(0, TCSAFLUSH, &ts.saved);
  ts.raw = false;
  raw_active = 0;
}

// SGR for an attribute byte: CGA colour order to ANSI (bits 0 and 2 swap),
// bit 3 bright foreground, bit 7 blink; monochrome mode reads the byte as
// MDA did (underline, reverse, invisible).
void append_sgr(int attr) {
  static constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  char buf[32];
  if (bios_data.video_mode == 7) {
    int fg = attr & 7, bg = (attr >> 4) & 7;
    const char* bold = (attr & 8) ? ";1" : "";
    const char* blink = (attr & 0x80) ? ";5" : "";
    if (fg == 0 && bg == 0) std::snprintf(buf, sizeof buf, "\x1b[0;30;40m");
    else if (bg == 7 && fg == 0) std::snprintf(buf, sizeof buf, "\x1b[0;7%s%sm", bold, blink);
    else std::snprintf(buf, sizeof buf, "\x1b[0%s%s%sm", fg == 1 ? ";4" : "", bold, blink);
  } else {
    int fg = ansi[attr & 7], bg = ansi[(attr >> 4) & 7];
    std::snprintf(buf, sizeof buf, "\x1b[0;%d;%d%sm", (attr & 8) ? 90 + fg : 30 + fg, 40 + bg,
                  (attr & 0x80) ? ";5" : "");
  }
  ts.out += buf;
}

void move_to(int row, int col) {
  if (ts.at_row == row && ts.at_col == col) return;
  char buf[40];
  std::snprintf(buf, sizeof buf, "\x1b[%d;%dH", row + 1, col + 1);
  ts.out += buf;
  ts.at_row = row;
  ts.at_col = col;
}

void draw_too_small() {
  ts.out += "\x1b[0m\x1b[H\x1b[2J";
  std::string msg = plat_cp866_to_utf8("Увеличьте окно терминала до 80 x 25"_cpv);
  ts.out += msg;
  ts.shown_valid = false;
  ts.last_attr = -1;
  ts.at_row = ts.at_col = -1;
}

void draw_cells() {
  const auto& g = glyphs();
  bool any = false;
  for (int r = 0; r < BIOS_ROWS; ++r) {
    for (int c = 0; c < BIOS_COLS; ++c) {
      int i = (r * BIOS_COLS + c) * 2;
      if (ts.shown_valid && ts.shown[i] == bios_video[i] && ts.shown[i + 1] == bios_video[i + 1]) continue;
      if (!any) {
        ts.out += "\x1b[?25l";  // no cursor flicker while drawing
        ts.cursor_visible = false;
        any = true;
      }
      move_to(r, c);
      int attr = bios_video[i + 1];
      if (attr != ts.last_attr) append_sgr(attr), ts.last_attr = attr;
      ts.out += g[bios_video[i]];
      ts.shown[i] = bios_video[i];
      ts.shown[i + 1] = bios_video[i + 1];
      ++ts.at_col;
      if (ts.at_col >= BIOS_COLS) ts.at_row = ts.at_col = -1;  // autowrap is off: position unknown
    }
  }
  ts.shown_valid = true;
}

void draw_cursor() {
  uint16_t shape = bios_data.cursor_shape;
  int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
  bool hidden = (shape & 0x2000) || start > end;
  if (hidden) {
    if (ts.cursor_visible) ts.out += "\x1b[?25l";
    ts.cursor_visible = false;
    return;
  }
  int row = std::min<int>(bios_data.cursor_row, BIOS_ROWS - 1);
  int col = std::min<int>(bios_data.cursor_col, BIOS_COLS - 1);
  move_to(row, col);
  // A cursor from the top line down is a block, else an underline.
  int style = start <= 2 ? 1 : 3;
  if (ts.kind.cursor_shape && style != ts.cursor_style) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\x1b[%d q", style);
    ts.out += buf;
    ts.cursor_style = style;
  }
  if (!ts.cursor_visible) ts.out += "\x1b[?25h";
  ts.cursor_visible = true;
}

}  // namespace

TermKind term_kind_of(const char* term) {
  // The Linux console and the VT terminals it follows have neither.
  static const char* const plain[] = {"linux", "con", "vt52", "vt1", "vt2", "cons25"};
  if (term)
    for (const char* p : plain)
      if (std::strncmp(term, p, std::strlen(p)) == 0) return TermKind{false, false};
  return TermKind{true, true};
}

void term_set_exit_message(std::string utf8) { ts.exit_message = std::move(utf8); }

unsigned long long term_bytes_written() { return bytes_written; }

bool term_start() {
  if (tcgetattr(0, &ts.saved) != 0) return false;
  saved_for_signal = ts.saved;
  ts.kind = term_kind_of(std::getenv("TERM"));
  leave_seq_for_signal = ts.kind.alt_screen ? LEAVE_ALT_SEQ : LEAVE_PLAIN_SEQ;
  if (!set_raw()) return false;
  ts.active = true;
  query_size();
  enter_screen();
  return true;
}

void term_stop() {
  if (!ts.active) return;
  leave_screen();
  ts.active = false;
  // On the user's own screen now: what the program said last stays in view.
  if (!ts.exit_message.empty()) {
    std::string line = ts.exit_message + "\n";
    write_all(line.data(), line.size());
  }
}

void term_emergency_restore() {
  if (!raw_active) return;
  raw_active = 0;
  ssize_t r = write(1, leave_seq_for_signal, std::strlen(leave_seq_for_signal));
  (void)r;
  tcsetattr(0, TCSANOW, &saved_for_signal);
}

void term_flush() {
  if (!ts.active) return;
  if (continued) {
    continued = 0;
    set_raw();
    enter_screen();
  }
  if (resized) {
    resized = 0;
    query_size();
    ts.out += "\x1b[0m\x1b[2J";
    ts.shown_valid = false;
    ts.last_attr = -1;
    ts.at_row = ts.at_col = -1;
  }
  if (ts.too_small) {
    if (ts.shown_valid || ts.at_row != -2) {
      draw_too_small();
      ts.at_row = -2;  // the request is on the screen
    }
    out_flush();
    return;
  }
  draw_cells();
  draw_cursor();
  out_flush();
}

void term_poll_input(int timeout_ms, bool* ended) {
  if (!ts.active) return;
  auto read_some = [&](int ms) -> bool {
    struct pollfd pf = {0, POLLIN, 0};
    int r = poll(&pf, 1, ms);
    if (r <= 0) return false;
    char buf[512];
    ssize_t n = read(0, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      *ended = true;
      return false;
    }
    if (n > 0) ts.inbuf.append(buf, std::size_t(n));
    return n > 0;
  };
  if (ts.too_small) {
    // Keys typed while the window is too small are held until it is large
    // enough again: nothing is answered blind. A resize ends the wait.
    std::size_t before = ts.inbuf.size();
    if (ts.inbuf.size() < HELD_INPUT_MAX) read_some(timeout_ms);
    else poll(nullptr, 0, timeout_ms);
    if (ts.inbuf.size() > before) backend_note_held();
    return;
  }
  if (ts.inbuf.empty()) read_some(timeout_ms);
  else read_some(0);
  while (!ts.inbuf.empty()) {
    KeyDecode d = term_decode_key(ts.inbuf, true);
    if (d.consumed == 0) {
      // A lone Esc, or a sequence cut short: wait briefly for the rest.
      if (read_some(ESC_TIMEOUT_MS)) continue;
      d = term_decode_key(ts.inbuf, false);
      if (d.consumed == 0) d.consumed = ts.inbuf.size();
    }
    if (d.key) {
      plat_key_push(d.key);
      // Someone typed it, so time passed: under a fixed clock a tick is
      // added, and the next keyboard poll (at most one a tick) takes the
      // keys typed behind it.
      if (plat_clock_fixed()) test_advance_ticks(1);
    }
    ts.inbuf.erase(0, d.consumed);
    if (ts.inbuf.empty()) read_some(0);
  }
}

void term_suspend() {
  if (!ts.active) return;
  leave_screen();
}

void term_resume() {
  if (!ts.active) return;
  set_raw();
  query_size();
  enter_screen();
  term_flush();
}

void term_bell() {
  if (!ts.active) return;
  ts.out += '\a';
}

void term_size(int* rows, int* cols) {
  *rows = ts.rows;
  *cols = ts.cols;
}

int term_lock_keys() {
  if (!ts.active) return 0;
  char leds = 0;
  // Only a Linux text console tells its LEDs; terminal emulators cannot.
  if (ioctl(0, KDGETLED, &leds) != 0) return 0;
  return ((leds & LED_NUM) ? 0x20 : 0) | ((leds & LED_CAP) ? 0x40 : 0);
}

void term_note_resize() { resized = 1; }
void term_note_continue() { continued = 1; }
