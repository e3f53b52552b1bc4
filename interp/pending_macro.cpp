// Placeholder for the page pause of the listings until its module lands:
// counts lines and restarts the count past a page, without waiting.
#include "interp/history_list.h"
#include "services/console.h"

__attribute__((weak)) int wait_page_pause(int* counter, int lines) {
  if (lines != 0) {
    *counter += lines;
    if (*counter > 20) *counter = 0;
  }
  return break_flag;
}
