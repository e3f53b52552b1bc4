// prnsetup: the host printer behind "PRN" and the command line that names it.
//
// A printer that is off-line can block a write or answer EAGAIN for ever, so
// the port opens non-blocking and gives every write statement a deadline,
// after which it counts as an I/O error, as the DOS printer timeout did.
#include "prnsetup/printer_port.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

const char PRN_USAGE[] = "usage: prnsetup [--device=PATH | --file=PATH]\n";

static bool port_open(HostPrinter& p) {
  if (p.fd >= 0) return true;
  int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  flags |= p.target.kind == PRN_TARGET_FILE ? O_CREAT | O_TRUNC : O_APPEND;
  p.fd = open(p.target.path.c_str(), flags, 0666);
  return p.fd >= 0;
}

void host_printer_close(HostPrinter& p) {
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
}

static int64_t now_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Waits until the printer may take more, or the deadline; false at the deadline.
static bool wait_writable(int fd, int64_t deadline) {
  int64_t left = deadline - now_ms();
  if (left <= 0) return false;
  pollfd q{fd, POLLOUT, 0};
  int r = poll(&q, 1, int(left < 20 ? left : 20));
  if (r != 0) {
    // Printer drivers need not support poll: never spin on a ready answer.
    timespec pause{0, 2 * 1000000};
    nanosleep(&pause, nullptr);
  }
  return true;
}

bool host_printer_write(void* ctx, std::string_view bytes) {
  HostPrinter& p = *static_cast<HostPrinter*>(ctx);
  if (!port_open(p)) return false;
  int64_t deadline = now_ms() + p.timeout_ms;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(p.fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += std::size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && wait_writable(p.fd, deadline)) continue;
    // A device that went away (unplugged, reader gone) is opened afresh next
    // time; a file keeps its descriptor so that it is emptied only once.
    if (n < 0 && errno != EAGAIN && p.target.kind == PRN_TARGET_DEVICE) host_printer_close(p);
    return false;
  }
  return true;
}

static bool take_option(const char* arg, const char* name, PrinterTargetKind kind, PrinterTarget& out) {
  std::size_t n = std::strlen(name);
  if (std::strncmp(arg, name, n) != 0 || arg[n] == '\0') return false;
  out.path = arg + n;
  out.kind = kind;
  return true;
}

bool prn_parse_args(int argc, const char* const* argv, const char* env_printer, PrinterTarget& out) {
  if (argc > 2) return false;
  if (argc == 2) {
    return take_option(argv[1], "--device=", PRN_TARGET_DEVICE, out) ||
           take_option(argv[1], "--file=", PRN_TARGET_FILE, out);
  }
  out.kind = PRN_TARGET_DEVICE;
  out.path = env_printer && *env_printer ? env_printer : prn_default_device();
  return true;
}

std::string prn_default_device() {
  struct stat st {};
  return stat("/dev/usb/lp0", &st) == 0 ? "/dev/usb/lp0" : "/dev/lp0";
}

int prn_timeout_ms(const char* env_timeout) {
  if (!env_timeout || !*env_timeout) return PRN_DEFAULT_TIMEOUT_MS;
  long v = 0;
  for (const char* s = env_timeout; *s; ++s) {
    if (*s < '0' || *s > '9' || v > 600000) return PRN_DEFAULT_TIMEOUT_MS;
    v = v * 10 + (*s - '0');
  }
  return v <= 600000 ? int(v) : PRN_DEFAULT_TIMEOUT_MS;
}
