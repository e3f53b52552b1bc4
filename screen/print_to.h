// Where LABEL and REPORT print: TO PRINTER switches printing on, TO FILE
// name copies the output into a text file in place of the alternate file
// (screen output goes on as usual). When the command ends, by an error too,
// printing and the alternate file are as they were and the new file is
// closed with its end mark, as an alternate file is.
#pragma once
#include <cstdint>

#include "base/error_raise.h"
#include "interp/error.h"

struct PrintTo;
// Printer output flushed, the file closed, the switches back; once.
void print_to_end(PrintTo& target);

struct PrintTo {
  bool printer_saved;
  bool alternate_saved;
  int alt_file_saved;
  uint32_t alt_position_saved;
  uint16_t alt_column_saved;
  int file = -1;  // the TO FILE file while it is written
  bool ended = false;
  PrintTo();
  ~PrintTo() { print_to_end(*this); }
  PrintTo(const PrintTo&) = delete;
  PrintTo& operator=(const PrintTo&) = delete;
};

// Reads the TO clause at code_ptr (nothing there: nothing changes) and
// starts printing to it. TO FILE completes the name with TXT and asks
// before an existing file is replaced (SET SAFETY); false when the user
// declined, and the command prints nothing.
bool print_to_begin(PrintTo& target);

// Runs the printing under the error guard, so that an error's message is
// shown only once the output is back on the screen alone.
template <class Body> void print_to_guarded(PrintTo& target, Body&& body) {
  try {
    ErrorGuard guard;
    body();
  } catch (const ErrorRaised& e) {
    print_to_end(target);
    err_raise(e.number);
  } catch (const LoopJump&) {
    print_to_end(target);
    throw;
  }
  print_to_end(target);
}
