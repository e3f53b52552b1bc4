// LIST HISTORY and the unavailable commands ASSIST, EXPORT and IMPORT.
#include "interp/history_list.h"

#include <cstring>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "interp/value_stack.h"
#include "screen/listing.h"
#include "services/output.h"

namespace {

// Turns an optional LAST clause into a number of entries; without LAST it is history_lines. It
// leaves code_ptr behind the expression, so the caller can go on to read TO PRINTER from there.
int history_count() {
  if (*code_ptr != KW_LAST) return history_lines;
  // Steps over the LAST code, since expr_eval reads its operand from code_ptr on.
  ++code_ptr;
  ValueSlot value;
  expr_eval(value);
  double n;
  // The two numeric slot types keep their value in different members. Both are widened to double,
  // so one sign check and one limit serve them; another type raises ERR_NOT_NUMERIC.
  if (value.type == VT_INTEGER) n = value.integer;
  else if (value.type == VT_NUMBER) n = value.real;
  else err_raise(ERR_NOT_NUMERIC);
  // The sign is tested before the fraction is dropped, so -0.5 raises the error instead of
  // becoming 0.
  if (n < 0) err_raise(ERR_OUT_OF_RANGE);
  // The limit is applied before the conversion because a double beyond the range of int has no
  // defined int value. The fraction is cut: LAST 2.9 gives 2, and LAST 40000 gives 32767.
  return n > 32767 ? 32767 : int(n);
}

// The newest n entries, oldest first, each behind the page pause.
void list_entries(int n, int pause) {
  // Holds one entry at a time, shared by the backward and the forward walk. The zero byte is
  // written at text[length], so length must stay below 258.
  static char text[258];
  uint16_t length = 0;
  pool_rewind(history_pool);
  int back = 0;
  while (back < n && pool_prev(history_pool, text, &length)) ++back;
  int counter = 1;
  // The last successful step back has already read the first entry to show, so the loop below
  // prints before it calls pool_next. With no entry read, nothing is printed.
  bool more = back > 0;
  while (more) {
    // A newline stored with the entry is dropped, because the loop writes its own after the pause.
    if (length > 0 && text[length - 1] == '\n') --length;
    text[length] = 0;
    out_text(text);
    // Adds the further screen rows of a long entry, counted at 80 columns: 79 characters add 0, 80
    // add 1 and 200 add 2.
    counter += length / 80;
    // The pause comes between the text and its line break. A nonzero result ends the listing with
    // no newline behind the last entry shown.
    if (wait_page_pause(&counter, pause)) break;
    out_text("\n");
    more = pool_next(history_pool, text, &length) != 0;
  }
  // Also reached after a break in the middle of the list, so the pool's read position is not left
  // at an older entry for its next user.
  pool_rewind(history_pool);
}

}  // namespace

void cmd_list_history(int pause) {
  // The count must be read before list_read_to_printer, because LAST and its expression stand
  // ahead of TO PRINTER in the code. An error in the count is therefore raised before any output.
  int n = history_count();
  ListPrinter printer;
  list_read_to_printer();
  // The lambda copies n and pause, and the operands have been read by then, so only the output
  // runs under list_guarded. The leading newline is written even when n is 0.
  list_guarded(printer, [n, pause] {
    out_text("\n");
    if (n > 0) list_entries(n, pause);
  });
}

// The three handlers raise the error at once and do not touch code_ptr, so operands behind the
// command word stay unread.
void cmd_assist() { err_raise(ERR_UNAVAILABLE); }
void cmd_export() { err_raise(ERR_UNAVAILABLE); }
void cmd_import() { err_raise(ERR_UNAVAILABLE); }
