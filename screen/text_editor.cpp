// The full-screen text editor: the screen (title and position on row 0, the
// text on rows 1 to 24, kept in view vertically and, for program lines,
// sideways), the key table, the help screen and the question before changes
// are given up.
#include "screen/text_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interp/error.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "screen/status_line.h"
#include "screen/text_buffer.h"
#include "services/console.h"

namespace {

// Edits a string interactively: edit_text loads it into a TextBuffer, then reads a key, acts on
// it, scrolls and redraws until a handler sets done or input ends. on_key looks the key up in KEYS
// and otherwise types it as a character. Movement works on display rows, which are wrapped rows in
// a memo and whole lines elsewhere, so both modes share cursor_row, next_row and row_span.
// keep_in_view has to run before draw, which finds the cursor by counting rows down from top. The
// caller's string is replaced only after a save of changed text.
constexpr int TEXT_TOP = 1;
constexpr int TEXT_ROWS = 24;
constexpr int WIDTH = 80;
constexpr int WRAP = WIDTH - 1;  // a wrapped row leaves the last column for the cursor
constexpr int TITLE_WIDTH = 39;  // left of the scoreboard's indicators on row 0
constexpr int POSITION_COLUMN = 60;
constexpr int SIDE_STEP = 20;  // columns a sideways scroll keeps in view

// Extended keys are 256 plus a scan code, above every byte value, so on_key cannot take them for
// typed characters.
enum : uint16_t {
  KEY_BACKSPACE = 8,
  KEY_TAB = 9,
  KEY_SHIFT_TAB = 256 + 0x0F,
  KEY_CTRL_LEFT = 256 + 0x73,
  KEY_CTRL_RIGHT = 256 + 0x74,
  KEY_CTRL_END = 256 + 0x75,
  KEY_CTRL_PGDN = 256 + 0x76,
  KEY_CTRL_HOME = 256 + 0x77,
  KEY_CTRL_PGUP = 256 + 0x84,
};

constexpr uint16_t ctrl(char letter) { return uint16_t(letter - '@'); }

// A display row: a line and the row of its wrap.
struct RowPos {
  int line, row;
  bool operator==(const RowPos&) const = default;
  bool operator<(const RowPos& o) const { return line < o.line || (line == o.line && row < o.row); }
};

// Lives for one edit_text call. The title is borrowed, not copied, and is read again at each draw.
struct Editor {
  TextBuffer text;
  const char* title;
  bool memo;
  bool insert = true;
  bool changed = false;
  bool done = false;
  bool saved = false;
  // Counted from the start of the display row, not of the line. up, down and page leave it alone,
  // so passing a short row does not lose it.
  int want = 0;  // the display column vertical moves keep
  RowPos top{0, 0};
  int left = 0;  // first column shown of program lines
};

// --- Display rows ----------------------------------------------------------

std::vector<int> row_starts(const Editor& e, int line) {
  if (!e.memo) return {0};
  return text_wrap(e.text.lines[size_t(line)], WRAP);
}

RowPos cursor_row(const Editor& e) {
  std::vector<int> starts = row_starts(e, e.text.line);
  // The last start not beyond the column wins: with starts {0, 70}, column 69 is on row 0 and
  // column 70 on row 1. The first start has to be 0, or column 0 would give -1.
  auto k = std::upper_bound(starts.begin(), starts.end(), e.text.column) - starts.begin() - 1;
  return {e.text.line, int(k)};
}

int display_column(const Editor& e) {
  std::vector<int> starts = row_starts(e, e.text.line);
  return e.text.column - starts[size_t(cursor_row(e).row)];
}

// Steps p one row down; on the last row of the text it returns false and leaves p as it was, which
// callers use as their stop.
bool next_row(const Editor& e, RowPos& p) {
  if (p.row + 1 < int(row_starts(e, p.line).size())) {
    ++p.row;
  } else if (p.line < text_last_line(e.text)) {
    ++p.line;
    p.row = 0;
  } else {
    return false;
  }
  return true;
}

bool prev_row(const Editor& e, RowPos& p) {
  if (p.row > 0) {
    --p.row;
  } else if (p.line > 0) {
    --p.line;
    p.row = int(row_starts(e, p.line).size()) - 1;
  } else {
    return false;
  }
  return true;
}

// The first and one past the last column of a display row.
void row_span(const Editor& e, RowPos p, int& begin, int& end) {
  std::vector<int> starts = row_starts(e, p.line);
  begin = starts[size_t(p.row)];
  bool last = p.row + 1 >= int(starts.size());
  end = last ? text_length(e.text, p.line) : starts[size_t(p.row) + 1];
}

// The cursor onto a display row, as near the kept column as the row allows.
void place_on(Editor& e, RowPos p) {
  int begin, end;
  row_span(e, p, begin, end);
  bool last = end == text_length(e.text, p.line);
  e.text.line = p.line;
  // Column `end` of a row that wraps on already belongs to the next row, hence end - 1: with a row
  // from 0 to 70 and want 75 the cursor lands on 69. On a line's last row it may stand just past
  // the text.
  e.text.column = std::min(begin + e.want, last ? end : end - 1);
}

void keep_column(Editor& e) { e.want = display_column(e); }

void keep_in_view(Editor& e) {
  RowPos c = cursor_row(e);
  if (c < e.top) {
    e.top = c;
  } else {
    RowPos p = e.top;
    int rows = 0;
    while (!(p == c) && rows < TEXT_ROWS && next_row(e, p)) ++rows;
    // The cursor is below the window: going back TEXT_ROWS - 1 rows from it puts it on the last
    // text row.
    if (rows >= TEXT_ROWS) {
      e.top = c;
      for (int i = 1; i < TEXT_ROWS && prev_row(e, e.top); ++i) {
      }
    }
  }
  if (e.memo) return;
  int column = e.text.column;
  if (column < e.left) e.left = std::max(0, column - SIDE_STEP);
  // Reaching column 80 with left at 0 gives 21, so the cursor stands at screen column 59 with 20
  // columns to its right.
  if (column >= e.left + WIDTH) e.left = column - WIDTH + SIDE_STEP + 1;
}

// --- Drawing -----------------------------------------------------------------

void put_row(int row, int column, const char* bytes, int n, int width, uint8_t attribute) {
  char cells[WIDTH + 1];
  width = std::min(width, WIDTH - column);
  for (int i = 0; i < width; ++i) {
    char c = i < n ? bytes[i] : ' ';
    // The cells go out as a NUL-terminated string, so a NUL byte in the text would cut the row
    // short.
    cells[i] = c == 0 ? ' ' : c;
  }
  cells[width] = 0;
  con_set_cursor(row, column);
  con_set_attribute(attribute);
  con_write_text_attr(cells);
}

// A title too long for its place keeps its end: the file's own name.
void draw_title(const char* text) {
  char line[TITLE_WIDTH + 1];
  int n = int(std::strlen(text));
  // From 39 bytes up, the blank, the dots and the last 35 bytes fill the 39 columns exactly.
  if (n > TITLE_WIDTH - 1) std::snprintf(line, sizeof line, " ...%s", text + n - (TITLE_WIDTH - 4));
  else std::snprintf(line, sizeof line, " %s", text);
  put_row(0, 0, line, int(std::strlen(line)), TITLE_WIDTH, colour_enhanced);
}

void draw_position(const Editor& e) {
  char text[32];
  std::snprintf(text, sizeof text, "Стр %-6d Кол %-5d"_cp, e.text.line + 1, e.text.column + 1);
  put_row(0, POSITION_COLUMN, text, int(std::strlen(text)), WIDTH - POSITION_COLUMN, colour_standard);
}

void draw_text(const Editor& e) {
  RowPos p = e.top;
  bool more = true;
  for (int r = 0; r < TEXT_ROWS; ++r) {
    if (!more) {
      put_row(TEXT_TOP + r, 0, "", 0, WIDTH, colour_standard);
      continue;
    }
    const std::string& s = e.text.lines[size_t(p.line)];
    int begin, end;
    row_span(e, p, begin, end);
    // A line that ends left of the window gives begin == end, and so a blank row.
    if (!e.memo) begin = std::min(e.left, end);
    put_row(TEXT_TOP + r, 0, s.data() + begin, end - begin, WIDTH, colour_standard);
    more = next_row(e, p);
  }
}

void draw(const Editor& e) {
  draw_title(e.title);
  draw_position(e);
  draw_text(e);
  RowPos c = cursor_row(e);
  // The count down to the cursor has no limit at TEXT_ROWS, so the cursor must already be in view.
  RowPos p = e.top;
  int row = 0;
  while (!(p == c) && next_row(e, p)) ++row;
  int column = e.memo ? display_column(e) : e.text.column - e.left;
  con_set_cursor(TEXT_TOP + row, column);
}

// Row 0 as new: the title's side blanked and the indicators drawn afresh.
void draw_whole_screen(const Editor& e) {
  put_row(0, 0, "", 0, WIDTH, colour_standard);
  status_line.shown = 0;
  draw(e);
}

// A key after a message in the title's place.
uint16_t ask(const char* question) {
  draw_title(question);
  // draw_title puts a blank in front, so + 2 leaves one blank between the question and the cursor.
  con_set_cursor(0, int(std::strlen(question)) + 2);
  return con_get_key();
}

// --- Keys ----------------------------------------------------------------------

void up(Editor& e) {
  RowPos p = cursor_row(e);
  if (prev_row(e, p)) place_on(e, p);
}
void down(Editor& e) {
  RowPos p = cursor_row(e);
  if (next_row(e, p)) place_on(e, p);
}
// Moves the cursor and top together, so the cursor keeps its screen row. Near the start top stops
// first: with top on row 5 and the cursor on row 15, paging up brings both to row 0.
void page(Editor& e, bool forward) {
  RowPos p = cursor_row(e);
  for (int i = 0; i < TEXT_ROWS; ++i) {
    if (!(forward ? next_row(e, p) : prev_row(e, p))) break;
    RowPos t = e.top;
    if (forward ? next_row(e, t) : prev_row(e, t)) e.top = t;
  }
  place_on(e, p);
}
void page_up(Editor& e) { page(e, false); }
void page_down(Editor& e) { page(e, true); }

void left(Editor& e) {
  if (e.text.column > 0) --e.text.column;
  else if (e.text.line > 0) --e.text.line, e.text.column = text_length(e.text, e.text.line);
  keep_column(e);
}
void right(Editor& e) {
  if (e.text.column < text_length(e.text, e.text.line)) ++e.text.column;
  else if (e.text.line < text_last_line(e.text)) ++e.text.line, e.text.column = 0;
  keep_column(e);
}
void home(Editor& e) {
  int begin, end;
  row_span(e, cursor_row(e), begin, end);
  e.text.column = begin;
  keep_column(e);
}
void end_of_row(Editor& e) {
  int begin, end;
  RowPos p = cursor_row(e);
  row_span(e, p, begin, end);
  e.text.column = end == text_length(e.text, p.line) ? end : end - 1;
  keep_column(e);
}
void text_start(Editor& e) {
  e.text.line = e.text.column = 0;
  keep_column(e);
}
void text_end(Editor& e) {
  e.text.line = text_last_line(e.text);
  e.text.column = text_length(e.text, e.text.line);
  keep_column(e);
}
void word_left(Editor& e) {
  text_word_left(e.text);
  keep_column(e);
}
void word_right(Editor& e) {
  text_word_right(e.text);
  keep_column(e);
}

// Edits change the text; one that would make it too long only beeps.
bool room_for(const Editor& e, size_t bytes) {
  // Measured on the joined text, so a line break counts two bytes. Deletions do not ask, so a full
  // text can still be cut down.
  if (text_size(e.text) + bytes <= EDIT_TEXT_MAX) return true;
  con_bell();
  return false;
}
void edited(Editor& e) {
  e.changed = true;
  keep_column(e);
}

void toggle_insert(Editor& e) {
  e.insert = !e.insert;
  get_insert_flag = e.insert ? 1 : 0;
}
// When overwriting, Enter only goes to the start of the next line, adding an empty one after the
// last; when inserting, it splits the line.
void enter(Editor& e) {
  if (!e.insert) {
    if (e.text.line == text_last_line(e.text)) {
      if (!room_for(e, 2)) return;
      e.text.lines.emplace_back();
      e.changed = true;
    }
    ++e.text.line;
    e.text.column = 0;
    keep_column(e);
    return;
  }
  // Two bytes for CR LF, plus the cursor's column as the allowance for copied indentation.
  if (!room_for(e, 2 + size_t(e.text.column))) return;
  text_split(e.text, !e.memo, false);
  edited(e);
}
void insert_line(Editor& e) {
  if (!room_for(e, 2)) return;
  text_split(e.text, false, true);
  edited(e);
}
void backspace(Editor& e) {
  if (e.text.column == 0 && e.text.line == 0) return;
  text_backspace(e.text);
  edited(e);
}
void delete_char(Editor& e) {
  if (e.text.column == text_length(e.text, e.text.line) && e.text.line == text_last_line(e.text)) return;
  text_delete(e.text);
  edited(e);
}
void delete_word(Editor& e) {
  text_delete_word(e.text);
  edited(e);
}
void delete_line(Editor& e) {
  text_delete_line(e.text);
  // Keeps the wanted column over repeated deletions; edited() would replace want with the column
  // as cut to the new line's length.
  place_on(e, {e.text.line, 0});
  e.changed = true;
}
void tab(Editor& e) {
  // From column 5, n is 3 and the next stop is 8; from column 4 it is a full 4.
  int n = TEXT_TAB_WIDTH - e.text.column % TEXT_TAB_WIDTH;
  int length = text_length(e.text, e.text.line);
  // When overwriting, a tab that stays inside the line only moves the cursor and changes nothing.
  if (!e.insert && e.text.column + n <= length) {
    e.text.column += n;
    keep_column(e);
    return;
  }
  if (!room_for(e, size_t(n))) return;
  for (int i = 0; i < n; ++i) text_put_char(e.text, ' ', e.insert);
  edited(e);
}
void back_tab(Editor& e) {
  if (e.text.column == 0) return;
  // The - 1 sends a cursor already on a stop to the one before: 8 gives 4, and so does 6.
  e.text.column = (e.text.column - 1) / TEXT_TAB_WIDTH * TEXT_TAB_WIDTH;
  keep_column(e);
}

void save(Editor& e) {
  // An unchanged text counts as not saved, so edit_text returns false and leaves the caller's
  // string alone.
  e.saved = e.changed;
  e.done = true;
}
void abandon(Editor& e) {
  if (e.changed) {
    uint16_t answer = ask("Отказаться от изменений ? (Y/N)"_cp);
    // Any other key goes on editing, and the next draw puts the title back over the question.
    if (answer != 'Y' && answer != 'y') return;
  }
  e.done = true;
}
void ctrl_page_up(Editor& e) {
  if (e.memo) save(e);
  else text_start(e);
}

const char* const HELP[] = {
    "  Перемещение                          Правка"_cp,
    "  \x18 \x19 \x1B \x1A   строка, символ             Ins        вставка / замена"_cp,
    "  Home End  начало, конец строки       Del        символ под курсором"_cp,
    "  Ctrl-\x1B \x1A  слово влево, вправо         Backspace  символ слева"_cp,
    "  PgUp PgDn страница                   Enter      новая строка"_cp,
    "  Ctrl-Home начало текста              Ctrl-Y     удалить строку"_cp,
    "  Ctrl-End  конец текста               Ctrl-N     вставить строку"_cp,
    "                                       Ctrl-T     удалить слово"_cp,
    "                                       Tab        табуляция"_cp,
    "",
    "  Ctrl-W    записать и выйти           Esc        выйти без записи"_cp,
    "  Ctrl-PgUp в примечании: записать и выйти"_cp,
    "",
    "  Любая клавиша - продолжение"_cp,
};

// A help screen over the text until a key comes.
void help(Editor& e) {
  constexpr int rows = int(sizeof HELP / sizeof HELP[0]);
  for (int r = 0; r < TEXT_ROWS; ++r) {
    const char* line = r >= 2 && r - 2 < rows ? HELP[r - 2] : "";
    put_row(TEXT_TOP + r, 0, line, int(std::strlen(line)), WIDTH, colour_standard);
  }
  con_get_key();
  draw_whole_screen(e);
}

struct KeyAction {
  uint16_t key;
  void (*act)(Editor&);
};

// Searched before a key counts as typed, so a byte value listed here can no longer be entered as a
// character.
constexpr KeyAction KEYS[] = {
    // clang-format off
    {KEY_UP, up},           {ctrl('E'), up},          {KEY_DOWN, down},
    {ctrl('X'), down},      {KEY_LEFT, left},         {ctrl('S'), left},
    {KEY_RIGHT, right},     {ctrl('D'), right},       {KEY_HOME, home},
    {KEY_END, end_of_row},  {KEY_PGUP, page_up},      {ctrl('R'), page_up},
    {KEY_PGDN, page_down},  {ctrl('C'), page_down},   {KEY_CTRL_HOME, text_start},
    {KEY_CTRL_END, text_end}, {KEY_CTRL_PGDN, text_end}, {KEY_CTRL_PGUP, ctrl_page_up},
    {KEY_CTRL_LEFT, word_left}, {ctrl('A'), word_left}, {KEY_CTRL_RIGHT, word_right},
    {ctrl('F'), word_right}, {KEY_INS, toggle_insert}, {ctrl('V'), toggle_insert},
    {KEY_DEL, delete_char}, {ctrl('G'), delete_char}, {KEY_BACKSPACE, backspace},
    {KEY_ENTER, enter},     {ctrl('Y'), delete_line}, {ctrl('N'), insert_line},
    {ctrl('T'), delete_word}, {KEY_TAB, tab},         {KEY_SHIFT_TAB, back_tab},
    {ctrl('W'), save},      {KEY_ESC, abandon},       {ctrl('Q'), abandon},
    // clang-format on
    {KEY_F1, help},
};

void on_key(Editor& e, uint16_t key) {
  for (const KeyAction& k : KEYS)
    if (k.key == key) {
      k.act(e);
      return;
    }
  if (key < 32 || key > 255) return;
  // Overwriting inside the line leaves the size as it is, so it works even in a full text.
  bool grows = e.insert || e.text.column >= text_length(e.text, e.text.line);
  if (grows && !room_for(e, 1)) return;
  text_put_char(e.text, char(key), e.insert);
  edited(e);
}

// The editors' switches as they were, on every way out.
struct EditorSwitches {
  // Member initialisers run before the constructor body, so raw holds the old value. The object
  // must be made before edit_text sets get_insert_flag.
  uint16_t insert = get_insert_flag;
  uint16_t raw = con_raw_keys;
  EditorSwitches() { con_raw_keys = 1; }
  ~EditorSwitches() {
    get_insert_flag = insert;
    con_raw_keys = raw;
  }
};

}  // namespace

bool edit_text(std::string& text, const char* title, int mode) {
  if (text.size() > EDIT_TEXT_MAX) err_raise(ERR_NO_MEMORY);
  EditorSwitches switches;
  Editor e;
  e.title = title;
  e.memo = mode == EDIT_TEXT_MEMO;
  text_load(e.text, text);
  get_insert_flag = 1;
  draw_whole_screen(e);
  while (!e.done) {
    uint16_t key = con_get_key();
    // Input has ended: nothing more can be typed.
    if (key == KEY_NONE) break;
    on_key(e, key);
    if (e.done) break;
    keep_in_view(e);
    draw(e);
  }
  if (!e.saved) return false;
  text = text_join(e.text);
  return true;
}

EditScreen::EditScreen() : status(status_line), status_on(set_status), scoreboard_on(set_scoreboard) {
  set_status = false;
  set_scoreboard = true;
  set_status_area_off();
}

EditScreen::~EditScreen() {
  status_line = status;
  set_status = status_on;
  set_scoreboard = scoreboard_on;
  // An exception leaving a destructor would end the program, so an ErrorRaised from the redraw
  // stops here. The switches are restored before it because set_status picks the layout.
  try {
    ErrorGuard guard;
    if (set_status) set_status_area_on();
    else set_status_area_off();
  } catch (const ErrorRaised&) {
  }
}
