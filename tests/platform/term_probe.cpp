// term_probe: a test-only program that drives the platform backends in a
// real terminal. It draws a test pattern into video memory (every CP866 code,
// the 16 colours on their backgrounds, a cursor) and logs every key word it
// reads, one hex word a line, to the file named by its argument. F10 ends it.
#include <cstdio>

#include "platform/backend.h"
#include "platform/bios.h"

namespace {

void put_text(int row, int col, const char* s, uint8_t attr) {
  for (; *s && col < BIOS_COLS; ++s, ++col) {
    bios_video[(row * BIOS_COLS + col) * 2] = uint8_t(*s);
    bios_video[(row * BIOS_COLS + col) * 2 + 1] = attr;
  }
}

void draw_pattern() {
  bios_scroll_up(0, 0x07, 0, 0, 24, 79);
  put_text(0, 0, "term_probe", 0x07);
  // Codes 0..255, 64 to a row, on rows 2..5.
  for (int code = 0; code < 256; ++code) {
    int row = 2 + code / 64, col = code % 64;
    bios_video[(row * BIOS_COLS + col) * 2] = uint8_t(code);
    bios_video[(row * BIOS_COLS + col) * 2 + 1] = 0x07;
  }
  // Row 7: attribute i for the 16 foregrounds on blue; row 8: the 8
  // backgrounds under white.
  for (int i = 0; i < 16; ++i) put_text(7, i * 2, "A", uint8_t(0x10 | i));
  for (int i = 0; i < 8; ++i) put_text(8, i * 2, "B", uint8_t(i << 4 | 0x0F));
  bios_set_cursor(10, 5);
}

}  // namespace

int main(int argc, char** argv) {
  backend_start();
  FILE* log = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
  draw_pattern();
  int count = 0;
  for (;;) {
    uint16_t key = bios_read_key();
    if (log) {
      std::fprintf(log, "%04X\n", key);
      std::fflush(log);
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "key %3d: %04X", ++count, key);
    put_text(12, 0, buf, 0x0E);
    if (key == 0x4400 || key == 0) break;  // F10, or the input ended
  }
  if (log) std::fclose(log);
  plat_exit(0);
}
