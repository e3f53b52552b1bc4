// prnsetup screen kit: the terminal backend. Raw mode through termios, the
// alternate screen, CP866 cells shown as UTF-8 with DOS colours as SGR, only
// changed cells redrawn, and the terminal restored on every exit path.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "prnsetup/cp866.h"
#include "prnsetup/kit_host.h"
#include "prnsetup/kit_keys.h"

static termios saved_termios;
static std::atomic<bool> terminal_on{false};
static volatile std::sig_atomic_t resized = 0;
static KitInput term_input;
static KitScreen shown;
static bool shown_valid = false;
static int term_cols = KIT_COLS, term_rows = KIT_ROWS;
static bool speaker_ioctl = true;
// Side channel for tests (VARNO_WAIT_FILE): a line each time the program
// blocks for a key with the screen drawn, so a test waits on a state.
static int wait_fd = -1;

static constexpr char ENTER_SEQ[] = "\x1b[?1049h\x1b[H\x1b[2J";
static constexpr char LEAVE_SEQ[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

static void write_all(const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= std::size_t(w);
  }
}

void kit_terminal_stop() {
  if (!terminal_on.exchange(false)) return;
  ioctl(STDOUT_FILENO, KIOCSOUND, 0);
  write_all(LEAVE_SEQ, sizeof LEAVE_SEQ - 1);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
}

// Async-signal-safe: termios and write only, then the default action.
static void on_fatal_signal(int sig) {
  kit_terminal_stop();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

static void on_resize(int) { resized = 1; }

static void read_size() {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    term_cols = ws.ws_col;
    term_rows = ws.ws_row;
  }
}

bool kit_terminal_start() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  if (tcgetattr(STDIN_FILENO, &saved_termios) != 0) return false;
  termios raw = saved_termios;
  raw.c_iflag &= ~tcflag_t(ICRNL | IXON | INLCR | IGNCR | ISTRIP | BRKINT);
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
  terminal_on = true;
  std::atexit(kit_terminal_stop);
  struct sigaction sa {};
  sa.sa_handler = on_fatal_signal;
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &sa, nullptr);
  sa.sa_handler = on_resize;
  sigaction(SIGWINCH, &sa, nullptr);
  write_all(ENTER_SEQ, sizeof ENTER_SEQ - 1);
  read_size();
  shown_valid = false;
  if (const char* w = std::getenv("VARNO_WAIT_FILE"); w && *w)
    wait_fd = open(w, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  return true;
}

// DOS colour numbers to ANSI ones.
static constexpr int ANSI_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};

static void put_sgr(std::string& out, unsigned char attr) {
  int fg = attr & 7, bright = attr & 8, bg = (attr >> 4) & 7, blink = attr & 0x80;
  out += "\x1b[0;";
  if (blink) out += "5;";
  out += std::to_string((bright ? 90 : 30) + ANSI_COLOUR[fg]);
  out += ';';
  out += std::to_string(40 + ANSI_COLOUR[bg]);
  out += 'm';
}

static void put_goto(std::string& out, int col, int row) {
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
}

static void terminal_present(const KitScreen& s) {
  std::string out;
  if (resized) {
    resized = 0;
    read_size();
    shown_valid = false;
  }
  if (!shown_valid) out += "\x1b[0m\x1b[2J";
  int attr = -1, at_col = -1, at_row = -1;
  for (int r = 1; r <= KIT_ROWS && r <= term_rows; ++r) {
    for (int c = 1; c <= KIT_COLS && c <= term_cols; ++c) {
      const KitCell& cell = s.cells[(r - 1) * KIT_COLS + (c - 1)];
      const KitCell& old = shown.cells[(r - 1) * KIT_COLS + (c - 1)];
      if (shown_valid && cell.ch == old.ch && cell.attr == old.attr) continue;
      if (r != at_row || c != at_col) put_goto(out, c, r);
      if (cell.attr != attr) put_sgr(out, cell.attr);
      attr = cell.attr;
      utf8_put(out, cp866_unicode[cell.ch]);
      at_row = r;
      at_col = c + 1;
    }
  }
  if (attr >= 0) out += "\x1b[0m";
  put_goto(out, s.col, s.row);
  out += s.cursor_on ? "\x1b[?25h" : "\x1b[?25l";
  write_all(out.data(), out.size());
  shown = s;
  shown_valid = true;
}

static int terminal_key_waiting() { return kit_input_poll(term_input, 0); }
// Waits in short steps so that a resized window is redrawn at once.
static int terminal_key_read() {
  if (wait_fd >= 0 && kit_input_poll(term_input, 0) == 0 && write(wait_fd, "wait\n", 5) < 0) wait_fd = -1;
  while (kit_input_poll(term_input, 100) == 0)
    if (resized) terminal_present(kit_screen);
  return kit_input_read(term_input);
}

static void terminal_sound_on(int hz) {
  if (speaker_ioctl && hz > 0 && ioctl(STDOUT_FILENO, KIOCSOUND, 1193180 / hz) == 0) return;
  speaker_ioctl = false;  // not a Linux console: the bell is all there is
  write_all("\a", 1);
}

static void terminal_sound_off() {
  if (speaker_ioctl) ioctl(STDOUT_FILENO, KIOCSOUND, 0);
}

const KitBackend kit_terminal_backend = {terminal_key_waiting, terminal_key_read,  terminal_present,
                                         terminal_sound_on,    terminal_sound_off, kit_host_sleep_ms};
