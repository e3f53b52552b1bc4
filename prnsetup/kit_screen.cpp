// prnsetup screen kit: the screen model and the calls that reach the backend.
#include "prnsetup/kit_screen.h"

#include <algorithm>

#include "prnsetup/kit_keys.h"

// Drawing calls change only the cells, cursor and attribute held in kit_screen. The backend sees
// the result when a key poll, key read or delay presents the whole screen before doing its own
// work. kit_use_backend must run before those calls and the sound calls, because the pointer
// starts out null and is used unchecked.
KitScreen kit_screen;
const KitBackend* kit_backend = nullptr;

void kit_use_backend(const KitBackend* backend) {
  kit_backend = backend;
  kit_screen = KitScreen{};
}

// Bad coordinates land on the nearest edge cell instead of outside the array: (81, 3) gives column
// 80 of row 3, index 239.
KitCell& kit_cell(int col, int row) {
  col = std::clamp(col, 1, KIT_COLS);
  row = std::clamp(row, 1, KIT_ROWS);
  return kit_screen.cells[(row - 1) * KIT_COLS + (col - 1)];
}

void kit_fill(int col, int row, int width, int height, unsigned char ch, unsigned char attr) {
  // Clips instead of clamping, with the far edge still counted from the original col: col -1 with
  // width 4 fills columns 1 and 2.
  for (int r = std::max(row, 1); r < row + height && r <= KIT_ROWS; ++r)
    for (int c = std::max(col, 1); c < col + width && c <= KIT_COLS; ++c) kit_cell(c, r) = {ch, attr};
}

void kit_screen_clear() {
  kit_fill(1, 1, KIT_COLS, KIT_ROWS, ' ', kit_screen.attr);
  kit_cursor_goto(1, 1);
}

void kit_cursor_goto(int col, int row) {
  kit_screen.col = std::clamp(col, 1, KIT_COLS);
  kit_screen.row = std::clamp(row, 1, KIT_ROWS);
}

void kit_cursor_show_normal() { kit_screen.cursor_on = true; }
void kit_cursor_hide() { kit_screen.cursor_on = false; }

static void console_line_feed() {
  if (kit_screen.row < KIT_ROWS) {
    ++kit_screen.row;
    return;
  }
  auto& cells = kit_screen.cells;
  // Rows 2 to 25 move up one; a forward copy is valid on this overlap because the target starts
  // before the source.
  std::copy(cells.begin() + KIT_COLS, cells.end(), cells.begin());
  kit_fill(1, KIT_ROWS, KIT_COLS, 1, ' ', kit_screen.attr);
}

void kit_console_write(std::string_view text) {
  for (unsigned char b : text) {
    if (b == '\r') {
      kit_screen.col = 1;
    } else if (b == '\n') {
      console_line_feed();
    } else {
      kit_cell(kit_screen.col, kit_screen.row) = {b, kit_screen.attr};
      if (++kit_screen.col > KIT_COLS) {  // the teletype wraps at once
        kit_screen.col = 1;
        console_line_feed();
      }
    }
  }
}

void kit_put_text(int col, int row, std::string_view text, unsigned char attr) {
  if (row < 1 || row > KIT_ROWS) return;
  for (unsigned char b : text) {
    if (col >= 1 && col <= KIT_COLS) kit_cell(col, row) = {b, attr};
    // Clipped bytes still take up a column, so text at column -1 shows from its third byte.
    ++col;
  }
}

std::string kit_row_text(int row) {
  std::string s;
  for (int c = 1; c <= KIT_COLS; ++c) s += char(kit_cell(c, row).ch);
  // On a blank row npos + 1 wraps to 0, so the whole string is erased and the result is empty.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

bool kit_key_waiting() {
  kit_backend->present(kit_screen);
  return kit_backend->key_waiting() != 0;
}

int kit_key_read() {
  kit_backend->present(kit_screen);
  return kit_backend->key_read();
}

void kit_sound_on(int hz) { kit_backend->sound_on(hz); }
void kit_sound_off() { kit_backend->sound_off(); }

void kit_delay_ms(int ms) {
  kit_backend->present(kit_screen);
  kit_backend->delay_ms(ms);
}

void kit_beep() {
  kit_sound_on(880);
  kit_delay_ms(100);
  kit_sound_off();
}
