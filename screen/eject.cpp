// EJECT: a form feed to the printer, with the printer position back at the
// top of the page.
#include "base/set_words.h"
#include "interp/handlers.h"
#include "services/output.h"

void cmd_eject() {
  bool was_on = set_printer;
  set_printer = true;
  out_printer_text("\f\r");
  out_printer_flush();
  out_channels.prow = 0;
  out_channels.pcol = 0;
  // A printer failure switches printing off; then it stays off.
  if (set_printer) set_printer = was_on;
}
