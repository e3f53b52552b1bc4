// DISPLAY and LIST: the dispatcher that hands the keyword forms to their
// listings, the record listing with its heading, column widths and page
// pause, and what every listing shares: TO PRINTER, the guard that puts SET
// PRINTER back and flushes the printer on any way out, and paged lines.
// cmd_display and cmd_list are declared in interp/handlers.h.
#pragma once
#include <cstdint>

#include "interp/error.h"
#include "base/set_words.h"
#include "services/output.h"

inline constexpr int LIST_MAX_COLUMNS = 128;

// display: 1 for DISPLAY (pauses every screenful), 0 for LIST.
void list_dispatch(int display);
void list_records(int display);
// Fills one width per field (all fields) or per list element, prints the
// heading line under SET HEADINGS and returns its width in characters.
int list_heading(int area, const uint8_t* list, uint16_t* widths, bool all_fields, bool off);

// The keyword forms; code_ptr is behind the keyword.
void list_files(int display);
void list_memory(int display);
void list_structure(int display);
void list_status(int display);

// The line counter of a listing's page pause.
struct ListPage {
  int display;
  int counter = 0;
};
// A new line with text on it, after the page pause; false when the listing
// is to stop (Esc under SET ESCAPE).
bool list_line(ListPage& page, const char* text);

// TO PRINTER at code_ptr switches printing on (TO without PRINTER: 200).
void list_read_to_printer();

// SET PRINTER as the listing found it, put back on every way out.
struct ListPrinter {
  bool saved = set_printer;
  ListPrinter() = default;
  ListPrinter(const ListPrinter&) = delete;
  ListPrinter& operator=(const ListPrinter&) = delete;
  ~ListPrinter() { set_printer = saved; }
};

// The end of a listing: printer output flushed while printing is on, SET
// PRINTER back as it was.
inline void list_printer_end(const ListPrinter& printer) {
  if (set_printer) out_printer_flush();
  set_printer = printer.saved;
}

// Runs a listing under the error guard: an error inside it ends the listing
// as list_printer_end does and is raised again; so does a jump out of it.
template <class Body> void list_guarded(const ListPrinter& printer, Body&& body) {
  try {
    ErrorGuard guard;
    body();
  } catch (const ErrorRaised& e) {
    list_printer_end(printer);
    err_raise(e.number);
  } catch (const LoopJump&) {
    list_printer_end(printer);
    throw;
  }
  list_printer_end(printer);
}
