// Error service. Raising records the error and unwinds to the nearest guard.
#include "interp/error.h"

int current_error = 0;

void err_raise(int number) { err_raise_text(number, nullptr); }

void err_raise_text(int number, const char* /*text*/) {
  current_error = number;
  throw ErrorRaised{number};
}
