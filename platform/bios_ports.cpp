// Parallel and serial ports of the stand-in (int 17h, int 14h): each port
// writes to the host path named by VARNO_LPTn / VARNO_COMn, else to a file
// named after the device in the working directory. Never through a shell.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "platform/bios.h"
#include "platform/dos_names.h"

namespace {

struct Port {
  int fd = -1;
  bool failed = false;  // the last write failed
};
std::array<Port, 6> ports;  // LPT1..3, COM1..3

int open_port(int index) {
  Port& p = ports[index];
  if (p.fd >= 0) return p.fd;
  DosDevice dev = DosDevice(index < 3 ? DOS_DEV_LPT1 + index : DOS_DEV_COM1 + (index - 3));
  std::string target = dos_device_target(dev);
  p.fd = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (p.fd >= 0) {
    int fl = fcntl(p.fd, F_GETFL);
    fcntl(p.fd, F_SETFL, fl & ~O_NONBLOCK);
  }
  return p.fd;
}

bool put_byte(int index, uint8_t b) {
  int fd = open_port(index);
  if (fd < 0) return false;
  for (;;) {
    ssize_t n = write(fd, &b, 1);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool valid(int port) { return port >= 0 && port < 3; }

}  // namespace

uint8_t bios_lpt_status(int port) {
  if (!valid(port)) return 0x09;
  if (open_port(port) < 0) return 0x09;  // I/O error, time-out
  return ports[port].failed ? 0x01 : 0x90;
}

uint8_t bios_lpt_write(int port, uint8_t byte) {
  if (!valid(port)) return 0x09;
  bool ok = put_byte(port, byte);
  ports[port].failed = !ok;
  return ok ? 0x90 : 0x01;
}

uint16_t bios_com_status(int port) {
  if (!valid(port)) return 0x8000;
  if (open_port(3 + port) < 0) return 0x0000;
  return 0x6030;  // transmitter empty; clear to send, data set ready
}

uint16_t bios_com_write(int port, uint8_t byte) {
  if (!valid(port) || !put_byte(3 + port, byte)) return uint16_t(0x8000 | byte);
  return uint16_t(0x6000 | byte);
}

void bios_ports_close() {
  for (Port& p : ports) {
    if (p.fd >= 0) close(p.fd);
    p = Port{};
  }
}
