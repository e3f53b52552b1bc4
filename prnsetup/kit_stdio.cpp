// prnsetup screen kit: the backend without a terminal (keys from standard
// input, the final screen printed as text).
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "prnsetup/cp866.h"
#include "prnsetup/kit_host.h"
#include "prnsetup/kit_keys.h"

// Keys come from standard input through stdio_input, shared by the poll and the read, while
// presenting and sound do nothing; the screen appears only when kit_stdio_dump prints it.
static KitInput stdio_input;

void kit_host_sleep_ms(int ms) {
  timespec t{ms / 1000, long(ms % 1000) * 1000000};
  // A signal can cut the sleep short; nanosleep then stores the time left in t, so the loop sleeps
  // just the rest.
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

static int stdio_key_waiting() { return kit_input_poll(stdio_input, 0); }
static int stdio_key_read() { return kit_input_read(stdio_input); }
static void stdio_present(const KitScreen&) {}
static void stdio_sound_on(int) {}
static void stdio_sound_off() {}

const KitBackend kit_stdio_backend = {stdio_key_waiting, stdio_key_read,  stdio_present,
                                      stdio_sound_on,    stdio_sound_off, kit_host_sleep_ms};

void kit_stdio_dump() {
  int first = 0, last = 0;
  for (int r = 1; r <= KIT_ROWS; ++r) {
    // Blank rows outside the text are dropped but those between are kept: text on rows 3 and 6
    // prints four lines.
    if (kit_row_text(r).empty()) continue;
    if (!first) first = r;
    last = r;
  }
  if (!first) return;
  std::string out;
  for (int r = first; r <= last; ++r) out += cp866_to_utf8(kit_row_text(r)) + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}
