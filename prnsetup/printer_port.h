// prnsetup: the printer. Which host device or file stands for "PRN", and the
// port through which every write statement reaches it.
#pragma once
#include <string>
#include <string_view>

// One write statement: all bytes reach the printer, or false.
struct PrinterPort {
  bool (*write)(void* ctx, std::string_view bytes);
  void* ctx;
};

enum PrinterTargetKind { PRN_TARGET_DEVICE, PRN_TARGET_FILE };

struct PrinterTarget {
  std::string path;
  PrinterTargetKind kind = PRN_TARGET_DEVICE;
};

inline constexpr int PRN_DEFAULT_TIMEOUT_MS = 3000;

// A host printer. A device is never created; a file is created or emptied at
// the first write. A port that did not open is opened again at the next write.
struct HostPrinter {
  PrinterTarget target;
  int timeout_ms = PRN_DEFAULT_TIMEOUT_MS;  // bound on the wait of one write
  int fd = -1;
};

bool host_printer_write(void* ctx, std::string_view bytes);
void host_printer_close(HostPrinter& p);
inline PrinterPort host_printer_port(HostPrinter& p) { return {host_printer_write, &p}; }

extern const char PRN_USAGE[];

// Reads the command line: --device=PATH or --file=PATH, else the variable
// PRNSETUP_PRINTER (a device; `env_printer`, may be null), else the default
// device. False for any other argument.
bool prn_parse_args(int argc, const char* const* argv, const char* env_printer, PrinterTarget& out);
// /dev/usb/lp0 when it exists, else /dev/lp0.
std::string prn_default_device();
// The write bound from PRNSETUP_TIMEOUT_MS (milliseconds), else the default.
int prn_timeout_ms(const char* env_timeout);
