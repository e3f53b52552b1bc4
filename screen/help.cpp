// HELP [topic]: the topics of the help file on the whole screen. HELP alone
// (and F1 at the prompt) opens the menu of all topics; HELP word shows the
// topic it names, or the menu of the topics it begins when there are
// several, or the whole menu with a note when there is none. In the menu
// the arrows, PgUp, PgDn, Home and End move, typed letters find a topic by
// its beginning, Enter shows it; in a topic the arrows and PgUp, PgDn page
// through it; Esc goes back, out of HELP from the menu or from a topic
// asked for by name.
#include "screen/help.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_raise.h"
#include "base/guards.h"
#include "base/set_words.h"
#include "interp/code.h"
#include "interp/handlers.h"
#include "interp/set_command.h"
#include "platform/cp866.h"
#include "platform/dos_names.h"
#include "screen/field_entry.h"
#include "screen/help_file.h"
#include "screen/tool_screen.h"
#include "services/console.h"

namespace {

constexpr int SCREEN_COLUMNS = 80;
constexpr int MENU_TOP = 2;
constexpr int MENU_ROWS = 20;
constexpr int MENU_COLUMNS = 4;
constexpr int MENU_CELL = SCREEN_COLUMNS / MENU_COLUMNS;
constexpr int PAGE_ITEMS = MENU_ROWS * MENU_COLUMNS;
constexpr int TEXT_TOP = 2;
constexpr int TEXT_ROWS = 21;  // rows 2 to 22
constexpr int HINT_ROW = 24;
constexpr int NOTE_ROW = 23;

constexpr uint16_t KEY_CTRL_HOME = 375, KEY_CTRL_END = 373, KEY_BACKSPACE = 8;

// A row of the screen: text at column 0, blank to the end, in an attribute.
void put_row(int row, std::string text, uint8_t attribute) {
  text.resize(SCREEN_COLUMNS, ' ');
  con_set_attribute(attribute);
  con_set_cursor(row, 0);
  con_write_text_attr(text.c_str());
  con_set_attribute(colour_standard);
}

void put_title(const std::string& title) {
  put_row(0, "", colour_standard);
  put_row(1, "", colour_standard);
  field_entry_put(0, 1, title.c_str());
}

// Keys as the tools read them: F1 and Ctrl-S are keys, not the F1 text or a
// pause; 0 when input has ended.
uint16_t read_key() {
  ScopedValue<uint16_t> raw(con_raw_keys, 1);
  return con_get_key();
}

// ---- a topic -------------------------------------------------------------------------

// Shows topic t from its first line; true when the user left HELP entirely
// (input ended), false when Esc went back.
bool show_topic(const HelpTopic& topic) {
  // Texts built step by step: clang 14 (the fuzzing build) crashes on a
  // converted literal inside a concatenation.
  std::string title = "Справка: "_cp;
  title += topic.names[0];
  int lines = int(topic.lines.size());
  int last_top = std::max(0, lines - TEXT_ROWS);
  int top = 0;
  for (;;) {
    put_title(title);
    for (int r = 0; r < TEXT_ROWS; ++r) {
      int i = top + r;
      put_row(TEXT_TOP + r, i < lines ? " " + topic.lines[size_t(i)] : "", colour_standard);
    }
    put_row(NOTE_ROW, "", colour_standard);
    std::string hint = "  Esc - назад"_cp;
    if (lines > TEXT_ROWS) hint = "  \x18\x19 PgUp PgDn - листать   Esc - назад"_cp;
    put_row(HINT_ROW, hint, colour_standard);
    switch (read_key()) {
      case KEY_NONE: return true;
      case KEY_ESC:
      case KEY_ENTER: return false;
      case KEY_UP: top = std::max(0, top - 1); break;
      case KEY_DOWN: top = std::min(last_top, top + 1); break;
      case KEY_PGUP: top = std::max(0, top - TEXT_ROWS); break;
      case KEY_PGDN: top = std::min(last_top, top + TEXT_ROWS); break;
      case KEY_HOME:
      case KEY_CTRL_HOME: top = 0; break;
      case KEY_END:
      case KEY_CTRL_END: top = last_top; break;
      default: con_bell(); break;
    }
  }
}

// ---- the menu ----------------------------------------------------------------------------

struct Menu {
  const HelpFile* file;
  std::vector<int> items;  // topic numbers
  int current = 0;
  std::string search;  // letters typed so far
  std::string note;    // shown on the note row until the next key
};

const std::string& item_name(const Menu& m, int i) {
  return m.file->topics[size_t(m.items[size_t(i)])].names[0];
}

void draw_menu(const Menu& m) {
  int count = int(m.items.size());
  int first = m.current / PAGE_ITEMS * PAGE_ITEMS;
  int pages = (count + PAGE_ITEMS - 1) / PAGE_ITEMS;
  std::string title = "Справка ВАРНО: выберите тему"_cp;
  if (pages > 1)
    title += "   (" + std::to_string(first / PAGE_ITEMS + 1) + " / " + std::to_string(pages) + ")";
  put_title(title);
  for (int r = 0; r < MENU_ROWS; ++r) put_row(MENU_TOP + r, "", colour_standard);
  for (int i = first; i < std::min(count, first + PAGE_ITEMS); ++i) {
    int k = i - first;
    std::string cell = " " + item_name(m, i);
    cell.resize(MENU_CELL - 1, ' ');
    con_set_attribute(i == m.current ? colour_enhanced : colour_standard);
    con_set_cursor(MENU_TOP + k % MENU_ROWS, k / MENU_ROWS * MENU_CELL);
    con_write_text_attr(cell.c_str());
  }
  con_set_attribute(colour_standard);
  std::string note = m.note;
  if (note.empty() && !m.search.empty()) {
    note = "  Поиск: "_cp;
    note += m.search;
  }
  put_row(NOTE_ROW, note, colour_standard);
  put_row(HINT_ROW,
          "  \x18\x19\x1b\x1a PgUp PgDn - выбор   Enter - показать   Esc - выход   буквы - поиск"_cp,
          colour_standard);
}

std::string upper(std::string_view s) {
  std::string u;
  for (unsigned char c : s) u += char(dos_upper(c));
  return u;
}

// The first item whose name begins with the search letters; false if none.
bool find_item(Menu& m) {
  for (int i = 0; i < int(m.items.size()); ++i) {
    if (upper(item_name(m, i)).compare(0, m.search.size(), m.search) == 0) {
      m.current = i;
      return true;
    }
  }
  return false;
}

// Moves by the key; false when the key does nothing in the menu.
bool move(Menu& m, uint16_t key) {
  int count = int(m.items.size());
  int c = m.current;
  switch (key) {
    case KEY_UP: c = c - 1; break;
    case KEY_DOWN: c = c + 1; break;
    case KEY_LEFT: c = c - MENU_ROWS; break;
    case KEY_RIGHT: c = c + MENU_ROWS; break;
    case KEY_PGUP: c = c - PAGE_ITEMS; break;
    case KEY_PGDN: c = c + PAGE_ITEMS; break;
    case KEY_HOME:
    case KEY_CTRL_HOME: c = 0; break;
    case KEY_END:
    case KEY_CTRL_END: c = count - 1; break;
    default: return false;
  }
  m.current = std::clamp(c, 0, count - 1);
  m.search.clear();
  return true;
}

// Letters typed search; Backspace takes the last one back.
bool search(Menu& m, uint16_t key) {
  if (key == KEY_BACKSPACE) {
    if (m.search.empty()) return false;
    m.search.pop_back();
    if (!m.search.empty()) find_item(m);
    return true;
  }
  if (key < ' ' || key > 255) return false;
  std::string before = m.search;
  m.search += char(dos_upper(uint8_t(key)));
  if (!find_item(m)) {
    m.search = before;
    con_bell();
  }
  return true;
}

void run_menu(Menu& m) {
  for (;;) {
    draw_menu(m);
    m.note.clear();
    uint16_t key = read_key();
    if (key == KEY_NONE || key == KEY_ESC) return;
    if (key == KEY_ENTER) {
      if (show_topic(m.file->topics[size_t(m.items[size_t(m.current)])])) return;
      continue;
    }
    if (!move(m, key) && !search(m, key)) con_bell();
  }
}

}  // namespace

void help_session(const HelpFile& file, const std::string& word) {
  Menu m{&file, {}, 0, "", ""};
  if (!word.empty()) {
    std::vector<int> found = help_find(file, word);
    if (found.size() == 1) {
      show_topic(file.topics[size_t(found[0])]);
      return;
    }
    m.items = found;
    if (found.empty()) {
      m.note = "  Нет темы "_cp;
      m.note += upper(word);
      m.note += "; выберите из всех тем"_cp;
    }
  }
  if (m.items.empty())
    for (int t = 0; t < int(file.topics.size()); ++t) m.items.push_back(t);
  run_menu(m);
}

void cmd_help() {
  char word[256] = "";
  if (code_peek() == CODE_TEXT && code_take_text(word, sizeof word) != 1) err_raise(ERR_SYNTAX);
  HelpFile file;
  if (int e = help_load(help_file_path(), file)) err_raise(e);
  // The whole screen: no status area, no scoreboard on row 0.
  tool_screen_run(true, [&] {
    set_status = false;
    set_scoreboard = false;
    set_status_area_off();
    help_session(file, word);
    return 0;
  });
}
