// prnsetup: printer set-up utility. Picks the printer from the command line or
// the environment, picks the terminal or stdio backend, and runs the program.
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "prnsetup/kit_host.h"
#include "prnsetup/prnsetup.h"

int main(int argc, char** argv) {
  PrinterTarget target;
  if (!prn_parse_args(argc, argv, std::getenv("PRNSETUP_PRINTER"), target)) {
    std::fputs(PRN_USAGE, stderr);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);  // a printer FIFO whose reader left is a failed write
  HostPrinter printer;
  printer.target = target;
  printer.timeout_ms = prn_timeout_ms(std::getenv("PRNSETUP_TIMEOUT_MS"));
  bool terminal = kit_terminal_start();
  kit_use_backend(terminal ? &kit_terminal_backend : &kit_stdio_backend);
  PrinterSettings settings;
  settings.PrinterFile = host_printer_port(printer);
  int status = prn_main(settings);
  if (terminal) kit_terminal_stop();
  else kit_stdio_dump();
  host_printer_close(printer);
  return status;
}
