// Printer readiness: the BIOS status of the port SET PRINTER TO names.
#pragma once
#include <cstdint>

// The readiness answer for a parallel port's int 17h status byte and for a
// serial port's int 14h status word: 0 ready, else non-zero.
int printer_parallel_not_ready(uint8_t status);
int printer_serial_not_ready(uint16_t status);
// The port SET PRINTER TO names: 0 ready, else non-zero.
int printer_not_ready();
