// LIST HISTORY and the unavailable commands ASSIST, EXPORT and IMPORT.
#include "interp/history_list.h"

#include <cstring>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/set_command.h"
#include "interp/set_words.h"
#include "interp/startup.h"
#include "interp/tables.h"
#include "interp/value_stack.h"
#include "services/output.h"

namespace {

constexpr uint8_t KW_PRINTER = 87, KW_TO = 108, KW_LAST = 190;

// SET PRINTER as it was before the listing, on every way out.
struct PrinterRestore {
  bool saved = set_printer;
  ~PrinterRestore() { set_printer = saved; }
};

int history_count() {
  if (*code_ptr != KW_LAST) return history_lines;
  ++code_ptr;
  ValueSlot value;
  expr_eval(value);
  double n;
  if (value.type == VT_INTEGER) n = value.integer;
  else if (value.type == VT_NUMBER) n = value.real;
  else err_raise(128);
  if (n < 0) err_raise(305);
  return n > 32767 ? 32767 : int(n);
}

}  // namespace

void cmd_list_history(int pause) {
  int n = history_count();
  PrinterRestore restore;
  bool to_printer = false;
  if (*code_ptr == KW_TO) {
    ++code_ptr;
    if (*code_ptr != KW_PRINTER) err_raise(200);
    ++code_ptr;
    to_printer = true;
    set_printer = true;
  }
  out_text("\n");
  if (n > 0) {
    static char text[258];
    uint16_t length = 0;
    pool_rewind(history_pool);
    int back = 0;
    while (back < n && pool_prev(history_pool, text, &length)) ++back;
    int counter = 1;
    bool more = back > 0;
    while (more) {
      if (length > 0 && text[length - 1] == '\n') --length;
      text[length] = 0;
      out_text(text);
      counter += length / 80;
      if (wait_page_pause(&counter, pause)) break;
      out_text("\n");
      more = pool_next(history_pool, text, &length) != 0;
    }
    pool_rewind(history_pool);
  }
  if (to_printer) out_printer_flush();
}

void cmd_assist() { err_raise(1); }
void cmd_export() { err_raise(1); }
void cmd_import() { err_raise(1); }
