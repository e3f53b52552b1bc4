// The settings menu of a bare SET: the ON/OFF switches and the values of
// SET on one screen, each shown as it stands. Every change is made by
// running the SET command it stands for ("SET TALK OFF", "SET DECIMALS TO
// 4"), so the menu changes exactly what the command would, side effects
// included; what SET refuses is shown with its message and nothing changes.
// The arrows move (Up and Down within a column), a letter goes to the next
// item it begins, Enter or the space bar turns a switch over, steps SET DATE
// or SET DEVICE on, or edits a value in place; Esc leaves.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_raise.h"
#include "base/guards.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "interp/code.h"
#include "interp/command_list.h"
#include "interp/compiler.h"
#include "interp/messages.h"
#include "interp/set_command.h"
#include "platform/cp866.h"
#include "screen/field_entry.h"
#include "screen/get_editor.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/dates.h"
#include "services/file_names.h"
#include "services/memory.h"

namespace {

// The order matters: numeric() takes everything from VALUE_DECIMALS to VALUE_HISTORY as a number,
// so a new numeric value belongs inside that run and a text value outside it. The first three are
// changed by one key press, the others through the field editor.
enum Value : int {
  VALUE_SWITCH,
  VALUE_DATE,
  VALUE_DEVICE,
  VALUE_DECIMALS,
  VALUE_MARGIN,
  VALUE_MEMOWIDTH,
  VALUE_TYPEAHEAD,
  VALUE_ODOMETER,
  VALUE_MESSAGE,
  VALUE_HISTORY,
  VALUE_COLOR,
  VALUE_PATH,
  VALUE_DEFAULT,
  VALUE_PRINTER,
  VALUE_FKEY,
};

// Built by position in make_items(), so reordering the fields breaks those initializers. The two
// last have defaults: on is filled for switches alone, key for function keys alone.
struct Item {
  const char* label;
  Value value;
  const char* option;  // what follows SET, before the value
  int row, column;     // of the label
  int field;           // column of the value
  int width;           // characters the value may have
  // May be smaller than width: the editor takes up to width characters, while draw_item() cuts a
  // longer value to this many cells.
  int window;          // cells it is shown in
  bool (*on)() = nullptr;
  int key = 0;  // function key 1..10
};

constexpr int TITLE_ROW = 0;
constexpr int HINT_ROW = 23;
constexpr int NOTE_ROW = 24;

// The lambdas capture nothing, so they convert to plain function pointers. Each call reads the
// live setting, which is how a switch shows its new state after SET has run.
struct Switch {
  const char* word;
  bool (*on)();
};

// clang-format off
const Switch SWITCHES[] = {
    {"ALTERNATE", [] { return set_alternate; }},  {"BELL", [] { return set_bell; }},
    {"CARRY", [] { return set_carry; }},          {"CENTURY", [] { return set_century; }},
    {"CLEAR", [] { return set_clear; }},          {"CONFIRM", [] { return set_confirm; }},
    {"CONSOLE", [] { return set_console; }},      {"DELETED", [] { return set_deleted; }},
    {"DELIMITERS", [] { return set_delimiters != 0; }}, {"DOHISTORY", [] { return set_dohistory; }},
    {"ECHO", [] { return set_echo; }},            {"ESCAPE", [] { return set_escape; }},
    {"EXACT", [] { return set_exact != 0; }},     {"EXCLUSIVE", [] { return set_exclusive; }},
    {"FIELDS", [] { return set_fields; }},        {"FIXED", [] { return set_fixed; }},
    {"HEADINGS", [] { return set_headings; }},    {"HISTORY", [] { return set_history; }},
    {"INTENSITY", [] { return set_intensity; }},  {"PRINTER", [] { return set_printer; }},
    {"SAFETY", [] { return set_safety; }},        {"SCOREBOARD", [] { return set_scoreboard; }},
    {"STATUS", [] { return set_status; }},        {"STEP", [] { return set_step; }},
    {"TALK", [] { return set_talk; }},            {"UNIQUE", [] { return set_unique; }},
};
// clang-format on
constexpr int SWITCH_ROWS = 9;
// Labels start at columns 1, 27 and 53.
constexpr int COLUMN_STEP = 26;
// The longest labels have 10 characters, which leaves one blank before the value.
constexpr int LABEL_WIDTH = 11;

std::vector<Item> make_items() {
  std::vector<Item> items;
  int n = 0;
  for (const Switch& s : SWITCHES) {
    // Fills column by column, nine to a column: item 8 (DELIMITERS) lands on row 10, column 1, and
    // item 9 (DOHISTORY) on row 2, column 27.
    int row = 2 + n % SWITCH_ROWS, column = 1 + n / SWITCH_ROWS * COLUMN_STEP;
    Item it{s.word, VALUE_SWITCH, s.word, row, column, column + LABEL_WIDTH, 3, 3};
    it.on = s.on;
    items.push_back(it);
    ++n;
  }
  auto add = [&](const char* label, Value v, const char* option, int row, int slot, int width, int window) {
    int column = 1 + slot * COLUMN_STEP;
    items.push_back(Item{label, v, option, row, column, column + LABEL_WIDTH, width, window});
  };
  add("DATE", VALUE_DATE, "DATE", 12, 0, 8, 8);
  add("DECIMALS", VALUE_DECIMALS, "DECIMALS TO", 12, 1, 2, 2);
  add("MARGIN", VALUE_MARGIN, "MARGIN TO", 12, 2, 3, 3);
  add("MEMOWIDTH", VALUE_MEMOWIDTH, "MEMOWIDTH TO", 13, 0, 3, 3);
  add("TYPEAHEAD", VALUE_TYPEAHEAD, "TYPEAHEAD TO", 13, 1, 5, 5);
  add("ODOMETER", VALUE_ODOMETER, "ODOMETER TO", 13, 2, 5, 5);
  add("MESSAGE", VALUE_MESSAGE, "MESSAGE TO", 14, 0, 2, 2);
  add("HISTORY TO", VALUE_HISTORY, "HISTORY TO", 14, 1, 5, 5);
  add("COLOR", VALUE_COLOR, "COLOR TO", 14, 2, 40, 15);
  add("PATH", VALUE_PATH, "PATH TO", 15, 0, 200, 66);
  add("DEFAULT", VALUE_DEFAULT, "DEFAULT TO", 16, 0, 64, 14);
  add("DEVICE", VALUE_DEVICE, "DEVICE TO", 16, 1, 7, 7);
  items.push_back(Item{"PRINTER TO", VALUE_PRINTER, "PRINTER TO", 16, 53, 64, 64, 15});
  for (int k = 1; k <= FKEY_COUNT; ++k) {
    static const char* const names[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10"};
    // F1 to F5 stand at the left and F6 to F10 at the right, both on rows 17 to 21. For k = 7 the
    // row is 16 + 6 % 5 + 1 = 18. The 34 cells of a left-hand value end at column 38, just short
    // of the right-hand labels.
    int column = k <= 5 ? 1 : 40;
    Item it{names[k - 1], VALUE_FKEY, "FUNCTION", 16 + (k - 1) % 5 + 1, column, column + 4, 120, 34};
    it.key = k;
    items.push_back(it);
  }
  return items;
}

// Indexed by set_date_format, so the order must follow its numbers; change() also steps through
// the formats in this order.
constexpr const char* DATE_WORDS[] = {"AMERICAN", "ANSI", "BRITISH", "ITALIAN", "FRENCH", "GERMAN"};
// Indexed by the three colour bits of an attribute: 1 is blue, 2 green, 4 red, so 6 gives "GR".
constexpr const char* COLOUR_LETTERS[] = {"N", "B", "G", "BG", "R", "RB", "GR", "W"};

// A SET COLOR spec of an attribute: foreground (+ bright) / background (* blink).
std::string colour_spec(uint8_t a) {
  // The low half of the byte is the foreground, the high half the background: 0x1E gives "GR+/B",
  // and 0x9E, with the top bit set as well, "GR+/B*".
  std::string s = COLOUR_LETTERS[a & 7];
  if (a & 0x08) s += '+';
  s += '/';
  s += COLOUR_LETTERS[(a >> 4) & 7];
  if (a & 0x80) s += '*';
  return s;
}

std::string fkey_text(int key) {
  // Keys count from 1 and the tables from 0. A key without a text of its own has a null handle and
  // shows its default.
  MemHandle h = con_fkeys.user[size_t(key - 1)];
  return h ? reinterpret_cast<const char*>(mem_deref(h)) : con_fkey_defaults[key - 1];
}

// Reads the settings themselves and keeps no copy, so a refused change shows the old value again
// at the next drawing. change() also uses this text to fill the editor and to tell whether
// anything was typed.
std::string value_text(const Item& it) {
  switch (it.value) {
    case VALUE_SWITCH: return it.on() ? "ON" : "OFF";
    // The clamp keeps a number outside 0..5 from indexing past the table.
    case VALUE_DATE: return DATE_WORDS[std::clamp(set_date_format, 0, 5)];
    case VALUE_DEVICE: return set_device == SET_DEVICE_PRINTER ? "PRINTER" : "SCREEN";
    case VALUE_DECIMALS: return std::to_string(set_decimals);
    case VALUE_MARGIN: return std::to_string(set_margin);
    case VALUE_MEMOWIDTH: return std::to_string(set_memowidth);
    case VALUE_TYPEAHEAD: return std::to_string(set_typeahead);
    case VALUE_ODOMETER: return std::to_string(set_odometer);
    case VALUE_MESSAGE: return std::to_string(set_message_row);
    case VALUE_HISTORY: return std::to_string(history_lines);
    case VALUE_COLOR:
      // Standard, enhanced and border colours in the form SET COLOR TO takes, for example
      // "W/N,N/W,N". The border has a foreground part only.
      return colour_spec(colour_standard) + "," + colour_spec(colour_enhanced) + "," +
             COLOUR_LETTERS[colour_border & 7] + (colour_border & 8 ? "+" : "");
    case VALUE_PATH: return set_path_list;
    case VALUE_DEFAULT: return set_default_text;
    case VALUE_PRINTER: return set_printer_to;
    case VALUE_FKEY: return fkey_text(it.key);
  }
  return "";
}

bool numeric(const Item& it) { return it.value >= VALUE_DECIMALS && it.value <= VALUE_HISTORY; }

// ---- running SET -------------------------------------------------------------------

// Runs "SET text" as the command line would: 0, or the error it raised.
int run_set(const std::string& text) {
  std::string source = "SET " + text;
  uint8_t code[CODE_LINE_MAX];
  int n = compile_line(source.c_str(), code, CODE_LINE_MAX);
  if (n < 0) return -n;
  // The length is tested first, so code[0] is read only when something was compiled.
  if (n < 2 || code[0] != CMD_SET) return ERR_SYNTAX;
  // Stands before code_set(), which points the interpreter at a local array that is gone once this
  // function returns.
  CodeScope keep;
  // Execution starts behind the SET byte, where cmd_set() expects its operands; the other two
  // pointers are the start and the end of the line.
  code_set(code + 1, code, code + n);
  try {
    ErrorGuard guard;
    cmd_set();
  } catch (const ErrorRaised& e) {
    // An error ends here as a plain number, so a refused SET leaves the menu running.
    return e.number;
  }
  return 0;
}

// A text as a literal of the language, in the first delimiters it lacks.
bool quoted(const std::string& text, std::string& out) {
  // Both characters of a pair must be absent, so a lone "]" already rules out the brackets. A text
  // with double quotes gets single ones; when no pair is free, out stays as it was.
  for (const char* q : {"\"\"", "''", "[]"}) {
    if (text.find(q[0]) == std::string::npos && text.find(q[1]) == std::string::npos) {
      out = q[0] + text + q[1];
      return true;
    }
  }
  return false;
}

// ---- the screen ---------------------------------------------------------------------

struct Menu {
  // Built once for each run of the menu; current is an index into it and the order is the one the
  // Left and Right keys follow.
  std::vector<Item> items = make_items();
  int current = 0;
  char note[256] = "";
};

void put_text(int row, int column, const std::string& text, uint8_t attribute) {
  con_set_attribute(attribute);
  con_set_cursor(row, column);
  con_write_text_attr(text.c_str());
  // Leaves the standard colour behind, so that a highlighted label does not colour what is written
  // next.
  con_set_attribute(colour_standard);
}

void draw_item(const Menu& m, int i) {
  const Item& it = m.items[size_t(i)];
  put_text(it.row, it.column, it.label, i == m.current ? colour_enhanced : colour_standard);
  std::string v = value_text(it);
  // The last cell is given to ">" as a sign that more follows: 20 characters in a window of 14
  // show as the first 13 and ">". A value that just fits is not cut.
  if (int(v.size()) > it.window) v = v.substr(0, size_t(it.window - 1)) + ">";
  field_entry_show(it.row, it.field, v.c_str(), it.window);
}

// Runs before every key, not only after a move, because a SET command may have changed the
// colours, the status line or the value of another item.
void draw(const Menu& m) {
  // Set before clearing, so the empty screen takes on a standard colour changed a moment ago.
  con_set_attribute(colour_standard);
  con_clear_screen();
  if (set_status) status_redraw(STATUS_FULL);
  std::string title = "Настройки СУБД ВАРНО (SET)"_cp;
  put_text(TITLE_ROW, 1, title, colour_standard);
  put_text(11, 1, "Значения:"_cp, colour_standard);
  put_text(1, 1, "Переключатели:"_cp, colour_standard);
  for (int i = 0; i < int(m.items.size()); ++i) draw_item(m, i);
  status_line.message23 =
      "\x18\x19\x1b\x1a - выбор  Enter, пробел - изменить  буква - к пункту  Esc - выход"_cp;
  status_line.message24 = m.note;
  status_put_message(HINT_ROW, status_line.message23);
  status_put_message(NOTE_ROW, status_line.message24);
}

void set_note(Menu& m, const std::string& text) { std::snprintf(m.note, sizeof m.note, "%s", text.c_str()); }

void note_error(Menu& m, int error) {
  char text[256];
  message_text(error, text);
  set_note(m, text);
  con_bell();
}

// ---- changes ---------------------------------------------------------------------

void change(Menu& m, Item& it, uint16_t key) {
  // Collects what follows SET; the setting itself changes only in run_set() at the end, and each
  // early return leaves it alone.
  std::string text;
  switch (it.value) {
    case VALUE_SWITCH: text = std::string(it.option) + (it.on() ? " OFF" : " ON"); break;
    case VALUE_DATE:
      // The remainder wraps the last format to the first: GERMAN is 5, and (5 + 1) % 6 gives 0,
      // AMERICAN.
      text = std::string("DATE ") + DATE_WORDS[(std::clamp(set_date_format, 0, 5) + 1) % 6];
      break;
    case VALUE_DEVICE:
      text = set_device == SET_DEVICE_PRINTER ? "DEVICE TO SCREEN" : "DEVICE TO PRINTER";
      break;
    default: {
      if (key == ' ') return;  // the space bar types into a value field
      std::string old = value_text(it);
      // One byte more than width for the closing zero, all zeroed at the start.
      std::vector<char> buffer(size_t(it.width) + 1, 0);
      std::snprintf(buffer.data(), buffer.size(), "%s", old.c_str());
      int exit =
          field_entry_edit(it.row, it.field, buffer.data(), it.width, numeric(it) ? '9' : 'X', it.window);
      std::string typed = buffer.data();
      // An unchanged value runs no command, so SET's side effects do not occur. An empty number is
      // dropped, but an empty text goes on: clearing the path runs "SET PATH TO ".
      if (exit == EDIT_ABANDON || typed == old || (numeric(it) && typed.empty())) return;
      if (it.value == VALUE_FKEY) {
        // A key's text goes to SET as a quoted literal, for example FUNCTION 3 TO "DIR"; the other
        // values are passed just as typed.
        std::string literal;
        if (!quoted(typed, literal)) {
          set_note(m, "Текст не может содержать все виды кавычек"_cp);
          con_bell();
          return;
        }
        text = "FUNCTION " + std::to_string(it.key) + " TO " + literal;
      } else {
        text = std::string(it.option) + " " + typed;
      }
    }
  }
  if (int e = run_set(text)) note_error(m, e);
}

// ---- moves ------------------------------------------------------------------------

// Up or Down: the item of the nearest row above or below, nearest in column.
int vertical(const Menu& m, int direction) {
  const Item& cur = m.items[size_t(m.current)];
  // Rows without items are skipped. With none left in that direction the cursor stays, so Up and
  // Down do not wrap as Left and Right do.
  for (int row = cur.row + direction; row >= 0 && row < 25; row += direction) {
    int best = -1;
    for (int i = 0; i < int(m.items.size()); ++i) {
      const Item& it = m.items[size_t(i)];
      if (it.row != row) continue;
      // On a tie the earlier item wins. Down from UNIQUE (row 9, column 53) finds columns 1 and 27
      // on row 10 and takes the nearer, HISTORY.
      if (best < 0 || std::abs(it.column - cur.column) < std::abs(m.items[size_t(best)].column - cur.column))
        best = i;
    }
    if (best >= 0) return best;
  }
  return m.current;
}

// The next item whose label begins with the letter.
int by_letter(const Menu& m, uint16_t key) {
  // Labels are in capitals, so a small Latin letter is raised first.
  char c = char(key >= 'a' && key <= 'z' ? key - 32 : key);
  int n = int(m.items.size());
  // Starts behind the current item and comes to it last, so repeating a letter goes round all its
  // items, and a letter with a single item finds that one again.
  for (int k = 1; k <= n; ++k) {
    int i = (m.current + k) % n;
    if (m.items[size_t(i)].label[0] == c) return i;
  }
  return -1;
}

// False means the key fits nothing, and run_menu() rings the bell. An arrow counts as handled even
// when the cursor could not move.
bool move(Menu& m, uint16_t key) {
  int n = int(m.items.size());
  switch (key) {
    case KEY_UP: m.current = vertical(m, -1); return true;
    case KEY_DOWN: m.current = vertical(m, 1); return true;
    // Adding n keeps the index from going negative: from item 0 it gives n - 1, the last function
    // key.
    case KEY_LEFT: m.current = (m.current + n - 1) % n; return true;
    case KEY_RIGHT: m.current = (m.current + 1) % n; return true;
    case KEY_HOME: m.current = 0; return true;
    case KEY_END: m.current = n - 1; return true;
    default: break;
  }
  int i = by_letter(m, key);
  if (i < 0) return false;
  m.current = i;
  return true;
}

uint16_t read_key() {
  // Raw keys last for this one read; the field editor in change() runs with the former setting.
  ScopedValue<uint16_t> raw(con_raw_keys, 1);
  return con_get_key();
}

void run_menu() {
  Menu m;
  for (;;) {
    draw(m);
    uint16_t key = read_key();
    // Cleared after the key, so a message stays for one drawing and change() can set a new one.
    m.note[0] = 0;
    // KEY_NONE leaves as Esc does; otherwise the loop would go on drawing without a key.
    if (key == KEY_NONE || key == KEY_ESC) return;
    if (key == KEY_ENTER || key == ' ') {
      change(m, m.items[size_t(m.current)], key);
      continue;
    }
    if (!move(m, key)) con_bell();
  }
}

}  // namespace

void set_menu() {
  // A copy of the whole state, because draw() overwrites the two message lines as well as the
  // mode.
  StatusLineState saved = status_line;
  status_line.mode = "SET";
  // Runs on every way out, an exception included. It goes by set_status as it is now, since STATUS
  // may have been switched in the menu.
  AtExit back([&] {
    status_line = saved;
    if (set_status) set_status_area_on();
    else set_status_area_off();
    area_show_position(1, 0);
  });
  con_cursor_off();
  // Destroyed before back, so the cursor is on again by the time the status area is restored.
  AtExit cursor([] { con_cursor_on(); });
  run_menu();
}
