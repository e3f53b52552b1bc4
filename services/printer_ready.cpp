// Printer readiness: asks the BIOS whether the port chosen by SET PRINTER TO
// can take a byte (streams to devices and files always can).
#include "services/printer_ready.h"

#include "base/set_words.h"
#include "platform/bios.h"
#include "services/console.h"
#include "services/output.h"

int printer_parallel_not_ready(uint8_t status) {
  bool failed = (status & (0x01 | 0x08 | 0x20)) != 0;  // time-out, I/O error, out of paper
  bool online = (status & (0x80 | 0x10)) != 0;         // not busy, or selected
  if (failed || !online) return 0x8000 | status;
  return 0;
}

int printer_serial_not_ready(uint16_t status) {
  return (status & 0x30) == 0x30 ? 0 : 1;  // clear to send and data set ready
}

int printer_not_ready() {
  int port = out_channels.printer_port & 0xFF;
  switch (out_channels.printer_port & 0xFF00) {
    case PORT_PARALLEL: return printer_parallel_not_ready(bios_lpt_status(port));
    case PORT_SERIAL: return printer_serial_not_ready(bios_com_status(port));
    default: return 0;
  }
}
