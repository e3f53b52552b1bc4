// TO PRINTER and TO FILE of the printing commands.
#include "screen/print_to.h"

#include <cstring>

#include "base/guards.h"
#include "base/set_words.h"
#include "interp/code.h"
#include "screen/dialogs.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"

// The output state is captured at construction, so the object must exist before print_to_begin
// changes any switch.
PrintTo::PrintTo()
    : printer_saved(set_printer),
      alternate_saved(set_alternate),
      alt_file_saved(out_channels.alt_file),
      alt_position_saved(out_channels.alt_position),
      alt_column_saved(out_channels.alt_column) {}

void print_to_end(PrintTo& target) {
  if (target.ended) return;
  // Set before the work starts, so the destructor does nothing after an explicit call.
  target.ended = true;
  run_dropping_errors([] {
    if (set_printer) out_printer_flush();
  });
  // Closing takes no file argument, so it comes while alt_file still names the new file.
  if (target.file >= 0) run_dropping_errors([] { out_alt_close(); });
  set_printer = target.printer_saved;
  // Without TO FILE the alternate file stayed in use and its position may have advanced, so the
  // saved values would be stale.
  if (target.file >= 0) {
    out_channels.alt_file = target.alt_file_saved;
    out_channels.alt_position = target.alt_position_saved;
    out_channels.alt_column = target.alt_column_saved;
    set_alternate = target.alternate_saved;
  }
}

bool print_to_begin(PrintTo& target) {
  if (!code_take(KW_TO)) return true;
  if (code_take(KW_PRINTER)) {
    set_printer = true;
    return true;
  }
  if (!code_take(KW_FILES)) err_raise(ERR_SYNTAX);
  char name[FILE_NAME_SIZE];
  if (code_take_text(name, sizeof name) != 1) err_raise(ERR_SYNTAX);
  if (fname_in_use(name)) err_raise(ERR_FILE_ALREADY_OPEN);
  if (!dlg_confirm_overwrite(name, "TXT", 1)) return false;
  int file = file_open(name, FILE_CREATE);
  // An error or a refusal before this point leaves file at -1, and print_to_end then restores only
  // the printer switch.
  target.file = file;
  out_channels.alt_file = file;
  out_channels.alt_position = 0;
  out_channels.alt_column = 0;
  set_alternate = true;
  return true;
}
