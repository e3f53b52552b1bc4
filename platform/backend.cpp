// Backends of the stand-in: choosing terminal or headless, the headless
// transcript and key input, the side channel for terminal tests, the exit
// path (registered write-back, restore) and the signal handlers.
#include "platform/backend.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/dos_names.h"
#include "platform/ems.h"
#include "platform/platform_internal.h"
#include "platform/term_keys.h"
#include "platform/terminal.h"
#include "platform/test_hooks.h"

namespace {

constexpr int MAX_EXIT_FUNCTIONS = 16;

struct BackendState {
  BackendKind kind = BACKEND_NONE;
  bool test_mode = false;
  bool input_ended = false;
  bool test_input_ended = false;
  EndOfInputHandler handler = nullptr;
  std::string* capture = nullptr;
  std::string out;          // headless output not yet written
  bool wrote_line = false;  // a non-blank line has been written
  std::string inbuf;        // headless input bytes not yet decoded
  bool shut_down = false;
  bool backend_stopped = false;
  bool started = false;
  std::array<ExitFunction, MAX_EXIT_FUNCTIONS> exit_fns{};
  int exit_count = 0;
  int wait_fd = -1;
  int bells = 0;
};
BackendState be;
volatile sig_atomic_t quit_signal = 0;

void write_fd(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= std::size_t(w);
  }
}

void headless_flush_out() {
  if (be.out.empty()) return;
  if (be.capture) *be.capture += be.out;
  else write_fd(1, be.out.data(), be.out.size());
  be.out.clear();
}

// One screen row as UTF-8 without trailing blanks.
std::string row_text(int row) {
  const uint8_t* p = bios_video + row * BIOS_COLS * 2;
  int end = BIOS_COLS;
  while (end > 0 && (p[(end - 1) * 2] == ' ' || p[(end - 1) * 2] == 0)) --end;
  std::string s;
  for (int c = 0; c < end; ++c) {
    uint8_t ch = p[c * 2];
    utf8_append(s, ch == 0 ? U' ' : CP866_TO_UNICODE[ch]);
  }
  return s;
}

void headless_line(const std::string& line) {
  if (line.empty() && !be.wrote_line) return;  // blank lines before the first
  be.wrote_line = true;
  be.out += line;
  be.out += '\n';
  if (be.out.size() > 16384) headless_flush_out();
}

std::string screen_dump(bool leading_blanks_dropped) {
  int last = BIOS_ROWS - 1;
  while (last >= 0 && row_text(last).empty()) --last;
  std::string s;
  bool started = !leading_blanks_dropped;
  for (int r = 0; r <= last; ++r) {
    std::string line = row_text(r);
    if (!started && line.empty()) continue;
    started = true;
    s += line;
    s += '\n';
  }
  return s;
}

// Headless key input: one key at a time from standard input, so that a long
// script never overflows the key queue.
void headless_decode_one(bool eof) {
  while (!be.inbuf.empty()) {
    KeyDecode d;
    unsigned char b = static_cast<unsigned char>(be.inbuf[0]);
    if (b == '\n') {
      d = {0x1C0D, 1};
    } else if (b == '\r') {
      // CR LF is one Enter.
      if (be.inbuf.size() < 2 && !eof) return;
      d = {0x1C0D, be.inbuf.size() >= 2 && be.inbuf[1] == '\n' ? 2u : 1u};
    } else if (b == 0x1B && be.inbuf.size() >= 2 && be.inbuf[1] != '[' && be.inbuf[1] != 'O') {
      d = {0x011B, 1};  // in a script, Esc and a letter are two keys
    } else {
      d = term_decode_key(be.inbuf, !eof);
      if (d.consumed == 0) return;
    }
    be.inbuf.erase(0, d.consumed);
    if (d.key) {
      plat_key_push(d.key);
      return;
    }
  }
}

void headless_poll_input(int timeout_ms) {
  if (be.test_mode) return;  // tests feed the queue themselves
  if (plat_key_pending()) return;
  headless_decode_one(be.input_ended);
  while (!plat_key_pending() && !be.input_ended) {
    struct pollfd pf = {0, POLLIN, 0};
    int r = poll(&pf, 1, timeout_ms);
    if (r < 0 && errno == EINTR) {
      if (quit_signal) return;
      continue;
    }
    if (r <= 0) return;
    char buf[4096];
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) be.input_ended = true;
    else be.inbuf.append(buf, std::size_t(n));
    headless_decode_one(be.input_ended);
  }
}

void default_end_of_input() { plat_exit(0); }

void on_quit_signal(int sig) {
  if (quit_signal) {
    // A second request while the first is still being handled: leave now.
    term_emergency_restore();
    _exit(128 + sig);
  }
  quit_signal = 1;
}

void on_winch(int) { term_note_resize(); }
void on_cont(int) { term_note_continue(); }

// A stop from outside (kill -TSTP; the keyboard's Ctrl-Z is a key): give the
// terminal back, stop, and take it again on SIGCONT.
void on_tstp(int) {
  int saved = errno;
  term_emergency_restore();
  // SIGSTOP, not SIGTSTP: it cannot be pending behind this handler, and an
  // orphaned process group (a tmux pane) would discard SIGTSTP.
  kill(getpid(), SIGSTOP);
  term_note_continue();
  errno = saved;
}

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction old_fatal[std::size(FATAL_SIGNALS)];

void on_fatal(int sig, siginfo_t* info, void* ctx) {
  term_emergency_restore();
  for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) {
    if (FATAL_SIGNALS[i] != sig) continue;
    const struct sigaction& o = old_fatal[i];
    if ((o.sa_flags & SA_SIGINFO) && o.sa_sigaction) {
      o.sa_sigaction(sig, info, ctx);
      return;
    }
    if (o.sa_handler != SIG_DFL && o.sa_handler != SIG_IGN) {
      o.sa_handler(sig);
      return;
    }
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

void install_signals(bool terminal) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_quit_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  if (!terminal) return;
  sa.sa_handler = on_winch;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = on_cont;
  sigaction(SIGCONT, &sa, nullptr);
  sa.sa_handler = on_tstp;
  sigaction(SIGTSTP, &sa, nullptr);
  struct sigaction fa {};
  sigemptyset(&fa.sa_mask);
  fa.sa_sigaction = on_fatal;
  fa.sa_flags = SA_SIGINFO | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(FATAL_SIGNALS); ++i) sigaction(FATAL_SIGNALS[i], &fa, &old_fatal[i]);
}

void at_exit_hook() { plat_shutdown(); }

void read_settings() {
  dos_names_init();
  plat_clock_init();
  const char* ems = std::getenv("VARNO_EMS_PAGES");
  if (ems && *ems) {
    int n = std::atoi(ems);
    ems_configure(n > 0, uint16_t(n > 0 ? n : 0));
  }
  if (const char* m = std::getenv("VARNO_MONO"); m && *m && std::strcmp(m, "0") != 0) bios_set_mono(true);
  if (const char* w = std::getenv("VARNO_WAIT_FILE"); w && *w)
    be.wait_fd = open(w, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

}  // namespace

void backend_start(BackendKind kind) {
  if (be.started) return;
  be.started = true;
  read_settings();
  if (kind == BACKEND_NONE) {
    const char* h = std::getenv("VARNO_HEADLESS");
    bool force_headless = h && *h && std::strcmp(h, "0") != 0;
    kind = !force_headless && isatty(0) && isatty(1) ? BACKEND_TERMINAL : BACKEND_HEADLESS;
  }
  if (kind == BACKEND_TERMINAL && !term_start()) kind = BACKEND_HEADLESS;
  be.kind = kind;
  if (!be.handler) be.handler = default_end_of_input;
  install_signals(kind == BACKEND_TERMINAL);
  std::atexit(at_exit_hook);
}

namespace {
void ensure_started() {
  if (!be.started) backend_start(BACKEND_NONE);
}
}  // namespace

BackendKind backend_kind() { return be.kind; }

void backend_flush() {
  ensure_started();
  if (be.kind == BACKEND_TERMINAL) term_flush();
  else headless_flush_out();
}

void backend_suspend() {
  if (be.kind == BACKEND_TERMINAL) term_suspend();
}

void backend_resume() {
  if (be.kind == BACKEND_TERMINAL) term_resume();
}

void backend_size(int* rows, int* cols) {
  if (be.kind == BACKEND_TERMINAL) {
    term_size(rows, cols);
    return;
  }
  *rows = BIOS_ROWS;
  *cols = BIOS_COLS;
}

bool backend_input_ended() {
  if (quit_signal) return true;
  if (be.test_mode) return !plat_key_pending();
  return be.input_ended && be.inbuf.empty();
}

bool backend_quit_signalled() { return quit_signal != 0; }

void noop_end_of_input() {}

void backend_set_end_of_input_handler(EndOfInputHandler handler) {
  be.handler = handler ? handler : be.test_mode ? noop_end_of_input : default_end_of_input;
}

void backend_call_end_of_input() {
  if (be.handler) be.handler();
}

void backend_poll_input(int timeout_ms) {
  ensure_started();
  if (be.kind == BACKEND_TERMINAL) {
    bool ended = false;
    term_poll_input(timeout_ms, &ended);
    if (ended) be.input_ended = true;
  } else {
    headless_poll_input(timeout_ms);
  }
}

// One note per wait: a program that waits in short slices (a tick at a
// time) is noted again only after a key was taken or the screen changed.
void backend_note_wait() {
  if (be.wait_fd < 0) return;
  static uint32_t keys_at_note = ~0u;
  static uint8_t screen_at_note[BIOS_VIDEO_SIZE];
  if (keys_at_note == plat_keys_taken && std::memcmp(screen_at_note, bios_video, BIOS_VIDEO_SIZE) == 0)
    return;
  keys_at_note = plat_keys_taken;
  std::memcpy(screen_at_note, bios_video, BIOS_VIDEO_SIZE);
  // How much the terminal has been sent so far, for tests of redraw costs.
  if (be.kind == BACKEND_TERMINAL) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "bytes %llu\n", term_bytes_written());
    write_fd(be.wait_fd, line, size_t(n));
  }
  write_fd(be.wait_fd, "wait\n", 5);
}

// The terminal holds typed keys while its window is too small.
void backend_note_held() {
  if (be.wait_fd >= 0) write_fd(be.wait_fd, "held\n", 5);
}

void plat_set_exit_message(std::string_view cp866) {
  if (be.kind == BACKEND_TERMINAL) term_set_exit_message(plat_cp866_to_utf8(cp866));
}

void backend_scrolled_off(int first_row, int rows) {
  if (be.kind == BACKEND_TERMINAL) return;
  for (int r = first_row; r < first_row + rows && r < BIOS_ROWS; ++r) headless_line(row_text(r));
}

void backend_video_touched() {}

bool backend_test_mode() { return be.test_mode; }

int backend_lock_keys() { return be.kind == BACKEND_TERMINAL ? term_lock_keys() : 0; }

void bios_bell() {
  ++be.bells;
  if (be.kind == BACKEND_TERMINAL) term_bell();
}

void plat_write_stdout(std::string_view s) {
  be.out += s;
  headless_flush_out();
}

std::string plat_cp866_to_utf8(std::string_view s) {
  std::string out;
  for (unsigned char c : s) utf8_append(out, c == 0 ? U' ' : CP866_TO_UNICODE[c]);
  return out;
}

void plat_on_exit(ExitFunction fn) {
  if (be.exit_count < MAX_EXIT_FUNCTIONS) be.exit_fns[be.exit_count++] = fn;
}

namespace {

// Last step of every exit: the headless screen, or the terminal given back.
void stop_backend() {
  if (be.backend_stopped) return;
  be.backend_stopped = true;
  bios_ports_close();
  if (be.kind == BACKEND_TERMINAL) {
    term_stop();
  } else if (be.kind == BACKEND_HEADLESS) {
    be.out += screen_dump(!be.wrote_line);
    headless_flush_out();
  }
  std::fflush(stdout);
}

}  // namespace

void plat_shutdown() {
  if (be.shut_down) return;
  be.shut_down = true;
  while (be.exit_count > 0) {
    ExitFunction fn = be.exit_fns[--be.exit_count];
    try {
      fn();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "varno_m: exit: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "varno_m: exit: a write-back failed\n");
    }
  }
  stop_backend();
}

void plat_exit(int status) {
  if (be.shut_down) {
    // Asked again from inside the exit path (an exit function gave up):
    // leave at once, but never with the terminal still raw.
    stop_backend();
    std::fflush(nullptr);
    _exit(status);
  }
  plat_shutdown();
  std::exit(status);
}

// --- Test interface ------------------------------------------------------------

void backend_reset_for_test() {
  if (be.kind == BACKEND_TERMINAL) term_stop();
  std::string* cap = be.capture;
  be = BackendState{};
  be.capture = cap;
  be.kind = BACKEND_HEADLESS;
  be.test_mode = true;
  be.started = true;
  be.handler = noop_end_of_input;
  quit_signal = 0;
}

void test_capture_output(std::string* sink) { be.capture = sink; }

void test_leave_test_backend() {
  BackendState fresh;
  fresh.exit_fns = be.exit_fns;  // the write-backs registered so far stay
  fresh.exit_count = be.exit_count;
  be = fresh;
  quit_signal = 0;
}

void test_end_input() { be.test_input_ended = true; }

int test_bell_count() { return be.bells; }

void test_push_text(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (utf8[i] == '\n') {
      plat_key_push(0x1C0D);
      ++i;
      continue;
    }
    KeyDecode d = term_decode_key(utf8.substr(i), false);
    if (d.consumed == 0) break;
    if (d.key) plat_key_push(d.key);
    i += d.consumed;
  }
}

std::string test_screen_row(int row) {
  std::string s;
  for (int c = 0; c < BIOS_COLS; ++c) s += char(bios_video[(row * BIOS_COLS + c) * 2]);
  return s;
}

std::string test_screen_dump() { return screen_dump(!be.wrote_line); }
