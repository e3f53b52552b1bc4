// BIOS video stand-in (int 10h): the 25 x 80 text video memory, cursor and
// cursor shape, scrolling, character writes and the teletype.
#include <algorithm>
#include <cstring>

#include "platform/bios.h"
#include "platform/platform_internal.h"

// Keeps the 25 x 80 text screen as character and attribute pairs in one array, with the cursor and
// mode values beside it in bios_data. Cursor positions are stored unchecked and tested when used:
// block reads and writes give up outside the screen, while the teletype clamps. The teletype is
// built on the scroll call, so its line feeds at the last row take the same path as an explicit
// full-screen scroll.
uint8_t bios_video[BIOS_VIDEO_SIZE];
BiosData bios_data = {0x0020, 3, 80, 0, 0, 0x0607, 0};

namespace {

uint8_t border_colour = 0;

// No bounds check: callers must pass a row of 0..24 and a column of 0..79. Cell (24, 79) starts at
// byte 3998, the last pair in the array.
uint8_t* cell(int row, int col) { return bios_video + (row * BIOS_COLS + col) * 2; }

// Only the far edges are clipped. A rectangle that starts off screen, such as rows 30 to 40,
// becomes top 30 and bottom 24, which the callers' top > bottom test then rejects.
void clamp_rect(uint8_t* bottom, uint8_t* right) {
  *bottom = std::min<uint8_t>(*bottom, BIOS_ROWS - 1);
  *right = std::min<uint8_t>(*right, BIOS_COLS - 1);
}

void fill_row(int row, int left, int right, uint8_t attr) {
  for (int c = left; c <= right; ++c) {
    uint8_t* p = cell(row, c);
    p[0] = ' ';
    p[1] = attr;
  }
}

// The cursor as a cell inside the screen (the stored value may lie outside).
bool cursor_cell(int* row, int* col) {
  *row = bios_data.cursor_row;
  *col = bios_data.cursor_col;
  return *row < BIOS_ROWS && *col < BIOS_COLS;
}

}  // namespace

// Leaves the mode, equipment word, cursor shape and border alone; bios_video_init restores those
// as well.
void bios_video_reset() {
  for (int i = 0; i < BIOS_ROWS * BIOS_COLS; ++i) {
    bios_video[i * 2] = ' ';
    bios_video[i * 2 + 1] = 7;
  }
  bios_data.cursor_row = bios_data.cursor_col = 0;
  bios_data.page = 0;
  backend_video_touched();
}

void bios_video_init() {
  bios_data = {0x0020, 3, 80, 0, 0, 0x0607, 0};
  border_colour = 0;
  bios_video_reset();
}

void bios_set_mono(bool mono) {
  // Clears bits 4-5 before setting them, so switching back from mono (0x30) to colour gives 0x20
  // and the other equipment bits survive.
  bios_data.equipment = uint16_t((bios_data.equipment & ~0x30) | (mono ? 0x30 : 0x20));
  bios_data.video_mode = mono ? 7 : 3;
  bios_data.cursor_shape = mono ? 0x0B0C : 0x0607;
  backend_video_touched();
}

void bios_get_mode(uint8_t* mode, uint8_t* columns, uint8_t* page) {
  *mode = bios_data.video_mode;
  *columns = uint8_t(bios_data.columns);
  *page = bios_data.page;
}

void bios_set_cursor_shape(uint16_t shape) { bios_data.cursor_shape = shape; }

void bios_set_cursor(uint8_t row, uint8_t col) {
  bios_data.cursor_row = row;
  bios_data.cursor_col = col;
}

void bios_get_cursor(uint8_t* row, uint8_t* col, uint16_t* shape) {
  // Each pointer may be null when the caller does not want that value.
  if (row) *row = bios_data.cursor_row;
  if (col) *col = bios_data.cursor_col;
  if (shape) *shape = bios_data.cursor_shape;
}

void bios_scroll_up(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  clamp_rect(&bottom, &right);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  // A clear returns here, before the transcript call below, so cleared rows are not reported as
  // scrolled off.
  if (lines == 0 || lines >= height) {
    for (int r = top; r <= bottom; ++r) fill_row(r, left, right, attr);
    return;
  }
  // Lines that leave the top of the screen go to the headless transcript.
  if (top == 0 && left == 0 && right == BIOS_COLS - 1) backend_scrolled_off(0, lines);
  int width = (right - left + 1) * 2;
  // Copies from the top down so that each source row is read before it is overwritten. With rows 5
  // to 10 and 2 lines, rows 5..8 take 7..10 and rows 9..10 are blanked.
  for (int r = top; r + lines <= bottom; ++r) std::memmove(cell(r, left), cell(r + lines, left), width);
  for (int r = bottom - lines + 1; r <= bottom; ++r) fill_row(r, left, right, attr);
}

void bios_scroll_down(uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right) {
  clamp_rect(&bottom, &right);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines == 0 || lines >= height) {
    for (int r = top; r <= bottom; ++r) fill_row(r, left, right, attr);
    return;
  }
  int width = (right - left + 1) * 2;
  // Runs from the bottom up, the reverse of bios_scroll_up, because here the source rows lie above
  // their targets.
  for (int r = bottom; r - lines >= top; --r) std::memmove(cell(r, left), cell(r - lines, left), width);
  for (int r = top; r < top + lines; ++r) fill_row(r, left, right, attr);
}

uint16_t bios_read_char_attr() {
  int r, c;
  // Outside the screen the answer is a blank with attribute 7.
  if (!cursor_cell(&r, &c)) return 0x0720;
  return uint16_t(cell(r, c)[1] << 8 | cell(r, c)[0]);
}

void bios_write_char_attr(uint8_t ch, uint8_t attr, uint16_t count) {
  int r, c;
  if (!cursor_cell(&r, &c)) return;
  int start = r * BIOS_COLS + c;
  // The run wraps from row to row but stops at the last cell: from (24, 78), start is 1998, so a
  // count of 5 writes two cells.
  int end = std::min(start + int(count), BIOS_ROWS * BIOS_COLS);
  for (int i = start; i < end; ++i) {
    bios_video[i * 2] = ch;
    bios_video[i * 2 + 1] = attr;
  }
}

void bios_write_char(uint8_t ch, uint16_t count) {
  int r, c;
  if (!cursor_cell(&r, &c)) return;
  int start = r * BIOS_COLS + c;
  int end = std::min(start + int(count), BIOS_ROWS * BIOS_COLS);
  for (int i = start; i < end; ++i) bios_video[i * 2] = ch;
}

void bios_teletype(uint8_t ch) {
  int r = std::min<int>(bios_data.cursor_row, BIOS_ROWS - 1);
  int c = std::min<int>(bios_data.cursor_col, BIOS_COLS - 1);
  switch (ch) {
    // Returns before the cursor is stored, so a bell leaves even an off-screen position unchanged.
    case 7: bios_bell(); return;
    // clang-format off
    case 8: if (c > 0) --c; break;
    // clang-format on
    case 13: c = 0; break;
    case 10: ++r; break;
    default:
      cell(r, c)[0] = ch;
      // A character in column 79 wraps at once; on row 24 that makes r 25 and triggers the scroll
      // below.
      if (++c >= BIOS_COLS) c = 0, ++r;
  }
  if (r >= BIOS_ROWS) {
    // The teletype scrolls the whole screen, keeping the attribute of the
    // cell under the cursor for the new line.
    uint8_t attr = cell(BIOS_ROWS - 1, std::min(c, BIOS_COLS - 1))[1];
    bios_scroll_up(1, attr, 0, 0, BIOS_ROWS - 1, BIOS_COLS - 1);
    r = BIOS_ROWS - 1;
  }
  bios_data.cursor_row = uint8_t(r);
  bios_data.cursor_col = uint8_t(c);
}

void bios_set_border(uint8_t colour) { border_colour = colour; }
