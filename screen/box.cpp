// Boxes, row clearing and the key-help texts. Boxes are written cell by cell
// at their positions, so a side in column 79 or on the last row never wraps
// the cursor or scrolls the window, and control codes in a custom text are
// drawn as glyphs.
#include "screen/box.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/bios.h"
#include "platform/cp866.h"
#include "services/console.h"

namespace {

// Places in a box text, in the order the text gives them.
enum : int { TOP_LEFT, TOP, TOP_RIGHT, RIGHT, BOTTOM_RIGHT, BOTTOM, BOTTOM_LEFT, LEFT, FILL, PLACES };

constexpr std::array<uint8_t, 8> SINGLE = {218, 196, 191, 179, 217, 196, 192, 179};
constexpr std::array<uint8_t, 8> DOUBLE = {201, 205, 187, 186, 188, 205, 200, 186};

struct BoxChars {
  std::array<uint8_t, PLACES> c{};
  bool fill = false;
};

BoxChars box_chars(int style, const char* text) {
  BoxChars b;
  const auto& set = (style & BOX_DOUBLE) ? DOUBLE : SINGLE;
  std::copy(set.begin(), set.end(), b.c.begin());
  if (!(style & BOX_CUSTOM)) return b;
  size_t n = text ? std::strlen(text) : 0;
  if (n == 0) {
    b.c.fill(' ');
    b.fill = true;
    return b;
  }
  for (int i = 0; i < 8; ++i) b.c[size_t(i)] = uint8_t(text[std::min<size_t>(size_t(i), n - 1)]);
  if (n >= 9) {  // characters past the ninth are not used
    b.c[FILL] = uint8_t(text[8]);
    b.fill = true;
  }
  return b;
}

void put_cell(int row, int column, uint8_t ch) {
  if (row < 0 || row >= BIOS_ROWS || column < 0 || column >= BIOS_COLS) return;
  con_set_cursor(row, column);
  con_write_cell(ch);
}

// One row: first, then the middle character width - 1 times, then last.
void put_line(int row, int left, int width, uint8_t first, uint8_t middle, uint8_t last) {
  put_cell(row, left, first);
  for (int k = 1; k < width; ++k) put_cell(row, left + k, middle);
  put_cell(row, left + width, last);
}

}  // namespace

void box_draw(int top, int left, int bottom, int right, int style, const char* text) {
  BoxChars b = box_chars(style, text);
  if (style & BOX_CLEAR_FIRST) box_scroll_rows(1, 20);
  int width = right - left;
  if (top == bottom) {
    for (int k = 0; k <= width; ++k) put_cell(top, left + k, b.c[TOP]);
    return;
  }
  for (int row = top; row <= bottom; ++row) {
    if (width == 0) put_cell(row, left, b.c[LEFT]);
    else if (row == top) put_line(row, left, width, b.c[TOP_LEFT], b.c[TOP], b.c[TOP_RIGHT]);
    else if (row == bottom) put_line(row, left, width, b.c[BOTTOM_LEFT], b.c[BOTTOM], b.c[BOTTOM_RIGHT]);
    else if (b.fill) put_line(row, left, width, b.c[LEFT], b.c[FILL], b.c[RIGHT]);
    else {
      put_cell(row, left, b.c[LEFT]);
      put_cell(row, right, b.c[RIGHT]);
    }
  }
}

void box_scroll_rows(int first, int last) {
  con_scroll(0, 0, uint16_t(first << 8), uint16_t(last << 8 | (BIOS_COLS - 1)));
}

const char* screen_prompt_text(int number) {
  static const char* const texts[] = {
      "",
      "|~ - выбор    Enter - принять    Esc - отказ    F1 - помощь"_cp,
      "{} - символ   |~ - строка   Ins - вставка   Del - удалить   Ctrl-W - записать"_cp,
      // the structure editor
      "|~ - поле   {} - символ   Enter - дальше   PgUp PgDn - по 16 полей"_cp,
      "Ctrl-N - вставить поле   Ctrl-U - удалить поле"_cp,
      "Ctrl-W или Enter на пустом имени - записать   Esc - выйти без записи"_cp,
      "Типы: C - символьный  N - числовой  D - дата  L - логический  M - memo"_cp,
      // BROWSE, with and without its menu
      "Ctrl-W, Esc - выход   Ctrl-U - удалить   Ctrl-Home - memo   F10 - меню"_cp,
      "Ctrl-W, Esc - выход   Ctrl-U - удалить   Ctrl-Home - memo"_cp,
  };
  if (number < 0 || number >= int(std::size(texts))) return "";
  return texts[number];
}

void screen_show_message(int number) {
  constexpr size_t LIMIT = 607;
  char text[LIMIT + 1];
  size_t n = 0;
  for (const char* p = screen_prompt_text(number); *p && n < LIMIT; ++p) {
    switch (*p) {
      case '|': text[n++] = 24; break;
      case '~': text[n++] = 25; break;
      case '}': text[n++] = 26; break;
      case '{': text[n++] = 27; break;
      default: text[n++] = *p;
    }
  }
  text[n] = 0;
  con_write_text_attr(text);
}
