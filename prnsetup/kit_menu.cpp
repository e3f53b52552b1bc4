// prnsetup screen kit: pull-down menus and the menu dialogue.
//
// Geometry: a window's (col,row) is its upper-left frame corner. A bar item
// stands at (col + display_pos, row + 1) in a bar three rows high; a vertical
// item at (col + 2, row + display_pos), one blank on each side, and the whole
// inside width is highlighted.
#include "prnsetup/kit_menu.h"

#include <algorithm>

#include "prnsetup/cp866.h"
#include "prnsetup/kit_keys.h"

// Builds and runs a menu whose levels lie flat in `subs`: level 0 is the bar, and an item refers
// to its sub menu by index. While building, `building` is a stack of open levels, and new items go
// to the innermost one. kit_menu_run then repeats drawing, reading a key and acting on it, in the
// bar or in the level named by `pulled` (-1 for none), until a leaf is chosen. The menu stays on
// the screen after that; kit_menu_erase puts back what was under it.
void kit_menu_new(KitMenu& m) { m = KitMenu{}; }

// Hooks the new level to the item added last to the level being built, so call it right after that
// item. With no level open it is a top level and sets the help row of the whole menu.
void kit_menu_open_sub(KitMenu& m, KitMenuKind kind, int col, int row, int help_row, const KitFrame& frame,
                       const KitColours& colours, std::string_view header) {
  KitSubMenu s;
  s.kind = kind;
  s.col = col;
  s.row = row;
  s.help_row = help_row;
  s.frame = frame;
  s.colours = colours;
  s.header = header;
  int index = int(m.subs.size());
  if (!m.building.empty()) {
    auto& owner = m.subs[m.building.back()].items;
    if (!owner.empty()) owner.back().sub = index;
  } else {
    m.help_row = help_row;
  }
  // Comes after the link to the owner is set: the push may move the levels in memory, which would
  // leave `owner` dangling.
  m.subs.push_back(std::move(s));
  m.building.push_back(index);
}

// An item added while no level is open is ignored.
void kit_menu_add_item(KitMenu& m, std::string_view text, int display_pos, int select_pos, uint32_t key,
                       std::string_view help) {
  if (m.building.empty()) return;
  KitMenuItem it;
  it.text = text;
  it.help = help;
  it.display_pos = display_pos;
  it.select_pos = select_pos;
  it.key = key;
  m.subs[m.building.back()].items.push_back(std::move(it));
}

// Only ends the adding of items; the level itself stays in `subs`.
void kit_menu_close_sub(KitMenu& m) {
  if (!m.building.empty()) m.building.pop_back();
}

// Closes no window. Erase a drawn menu first, because kit_menu_erase finds the pulled window
// through `pulled`.
void kit_menu_reset(KitMenu& m) {
  for (auto& s : m.subs) s.current = 0;
  m.pulled = -1;
}

// Sizes the window from its items. A bar with a 4-letter item at position 8 has extent 12 and
// width 14. A vertical menu with a longest text of 7 and a last position of 2 is 11 wide (two
// frame cells, two blanks) and 4 high.
static void layout(KitSubMenu& s) {
  int extent = 0;
  for (const auto& it : s.items)
    extent = std::max(extent,
                      s.kind == KIT_HORIZONTAL ? it.display_pos + int(it.text.size()) : int(it.text.size()));
  KitWindow& w = s.window;
  w.col = s.col;
  w.row = s.row;
  if (s.kind == KIT_HORIZONTAL) {
    w.width = extent + 2;
    w.height = 3;
  } else {
    int last = 0;
    for (const auto& it : s.items) last = std::max(last, it.display_pos);
    w.width = extent + 4;
    w.height = last + 2;
  }
}

static void draw_item(const KitSubMenu& s, int i) {
  const KitMenuItem& it = s.items[i];
  bool lit = i == s.current;
  unsigned char attr = s.colours[lit ? KIT_COLOUR_SELECTED : KIT_COLOUR_ITEM];
  int col, row;
  if (s.kind == KIT_HORIZONTAL) {
    col = s.col + it.display_pos;
    row = s.row + 1;
  } else {
    col = s.col + 2;
    row = s.row + it.display_pos;
    kit_fill(s.col + 1, row, s.window.width - 2, 1, ' ', attr);
  }
  kit_put_text(col, row, it.text, attr);
  // select_pos counts from 1, and a value outside the text means no letter. The lit item keeps one
  // colour throughout.
  if (!lit && it.select_pos >= 1 && it.select_pos <= int(it.text.size()))
    kit_cell(col + it.select_pos - 1, row).attr = s.colours[KIT_COLOUR_LETTER];
}

// The layout comes first because opening and drawing the window, and the highlight in draw_item,
// use its size.
static void draw_level(KitSubMenu& s) {
  layout(s);
  kit_window_open(s.window);
  kit_window_draw(s.window, s.frame, s.colours[KIT_COLOUR_FRAME], s.colours[KIT_COLOUR_ITEM], s.header,
                  s.colours[KIT_COLOUR_HEADER]);
  for (int i = 0; i < int(s.items.size()); ++i) draw_item(s, i);
}

static KitSubMenu& active_level(KitMenu& m) { return m.subs[m.pulled >= 0 ? m.pulled : 0]; }

static void draw_help(KitMenu& m) {
  int row = m.help_row;
  // Saves the row only before the first drawing; later it would save the menu's own help text, and
  // erasing would put that back.
  if (!m.drawn) {
    m.help_under.clear();
    for (int c = 1; c <= KIT_COLS; ++c) m.help_under.push_back(kit_cell(c, row));
  }
  KitSubMenu& s = active_level(m);
  kit_fill(1, row, KIT_COLS, 1, ' ', 0x07);
  if (!s.items.empty()) kit_put_text(1, row, s.items[s.current].help, s.colours[KIT_COLOUR_HELP]);
}

// The bar is drawn before the pulled level, so the latter lies on top. `drawn` is set last because
// draw_help still needs its old value.
static void draw_menu(KitMenu& m) {
  draw_help(m);
  draw_level(m.subs[0]);
  if (m.pulled >= 0) draw_level(m.subs[m.pulled]);
  m.drawn = true;
}

// Closes the old window while `pulled` still names it; pulling the same level again leaves it
// open.
static void pull_down(KitMenu& m, int sub) {
  if (m.pulled >= 0 && m.pulled != sub) kit_window_close(m.subs[m.pulled].window);
  m.pulled = sub;
}

// Moves the bar to item i; the sub menu below follows when one was pulled.
static void bar_move(KitMenu& m, int i, bool keep_pulled) {
  KitSubMenu& bar = m.subs[0];
  bar.current = i;
  int sub = bar.items[i].sub;
  // An item without a sub menu has a negative `sub`, so moving onto it leaves nothing pulled.
  pull_down(m, keep_pulled ? sub : -1);
}

// Wraps at both ends. The added n is needed because % keeps the sign: from item 0 of 5, one step
// back gives -1, then 4. n must not be 0.
static int step(int i, int delta, int n) { return ((i + delta) % n + n) % n; }

// Items of a level whose selection letter is `key`, case folded.
static std::vector<int> letter_matches(const KitSubMenu& s, int key) {
  // Filled in ascending order, which the upper_bound in letter_key relies on.
  std::vector<int> found;
  // Codes above 255 are keys without a character and would match a wrong letter once cut to a
  // byte.
  if (key < 1 || key > 255) return found;
  unsigned char want = cp866_upper(static_cast<unsigned char>(key));
  for (int i = 0; i < int(s.items.size()); ++i) {
    const KitMenuItem& it = s.items[i];
    if (it.select_pos >= 1 && it.select_pos <= int(it.text.size()) &&
        cp866_upper(static_cast<unsigned char>(it.text[it.select_pos - 1])) == want)
      found.push_back(i);
  }
  return found;
}

// The result of acting on one key: a chosen leaf, or go on.
struct MenuStep {
  bool chosen = false;
  uint32_t key = 0;
};

// An item with a sub menu opens it and the dialogue goes on; only a leaf ends it.
static MenuStep choose(KitMenu& m, KitSubMenu& s, int i) {
  s.current = i;
  const KitMenuItem& it = s.items[i];
  if (it.sub >= 0) {
    pull_down(m, it.sub);
    return {};
  }
  return {true, it.key};
}

// A unique letter chooses its item; a shared one moves to the next match.
static bool letter_key(KitMenu& m, KitSubMenu& s, int key, MenuStep& out) {
  std::vector<int> found = letter_matches(s, key);
  if (found.empty()) return false;
  if (found.size() == 1) {
    // Closes a pulled sub menu before choosing on the bar. Otherwise a leaf chosen there would
    // leave `pulled` set, and kit_menu_run would take the letter from the wrong level.
    if (&s == &m.subs[0]) bar_move(m, found[0], false);
    out = choose(m, s, found[0]);
    return true;
  }
  // With matches 1, 4 and 6, the bar at 4 goes to 6, and from 6 back to 1.
  auto next = std::upper_bound(found.begin(), found.end(), s.current);
  int target = next == found.end() ? found[0] : *next;
  if (&s == &m.subs[0]) bar_move(m, target, false);
  s.current = target;
  return true;
}

static MenuStep bar_key(KitMenu& m, int key) {
  KitSubMenu& bar = m.subs[0];
  int n = int(bar.items.size());
  MenuStep out;
  switch (key) {
    case KIT_KEY_LEFT: bar_move(m, step(bar.current, -1, n), false); break;
    case KIT_KEY_RIGHT: bar_move(m, step(bar.current, 1, n), false); break;
    case KIT_KEY_HOME: bar_move(m, 0, false); break;
    case KIT_KEY_END: bar_move(m, n - 1, false); break;
    case KIT_KEY_ENTER: out = choose(m, bar, bar.current); break;
    case KIT_KEY_DOWN:
      // Unlike Enter, Down never chooses a leaf.
      if (bar.items[bar.current].sub >= 0) out = choose(m, bar, bar.current);
      break;
    default: letter_key(m, bar, key, out); break;
  }
  return out;
}

static MenuStep sub_key(KitMenu& m, int key) {
  KitSubMenu& bar = m.subs[0];
  KitSubMenu& s = m.subs[m.pulled];
  int n = int(s.items.size());
  MenuStep out;
  switch (key) {
    case KIT_KEY_UP: s.current = step(s.current, -1, n); break;
    case KIT_KEY_DOWN: s.current = step(s.current, 1, n); break;
    case KIT_KEY_HOME: s.current = 0; break;
    case KIT_KEY_END: s.current = n - 1; break;
    // The neighbour's sub menu opens at once, at the item it was last on. If the neighbour has
    // none, the next key goes to bar_key.
    case KIT_KEY_LEFT: bar_move(m, step(bar.current, -1, int(bar.items.size())), true); break;
    case KIT_KEY_RIGHT: bar_move(m, step(bar.current, 1, int(bar.items.size())), true); break;
    case KIT_KEY_ENTER: out = choose(m, s, s.current); break;
    case KIT_KEY_ESC: pull_down(m, -1); break;
    default:
      // Letters go to the sub menu first, then to the bar.
      if (!letter_key(m, s, key, out)) letter_key(m, bar, key, out);
      break;
  }
  return out;
}

// The cursor is hidden while the menu runs and shown as before afterwards.
struct CursorHidden {
  // Initialised before the constructor body runs, so it holds the state from before the hiding.
  // The destructor restores it on every return from kit_menu_run.
  bool was = kit_screen.cursor_on;
  CursorHidden() { kit_cursor_hide(); }
  ~CursorHidden() { kit_screen.cursor_on = was; }
};

uint32_t kit_menu_run(KitMenu& m, unsigned char* select_char) {
  if (m.subs.empty() || m.subs[0].items.empty()) return 0;
  CursorHidden hidden;
  for (;;) {
    draw_menu(m);
    int key = kit_key_read();
    if (key == KIT_KEY_EOF) return KIT_MENU_EOF;
    MenuStep r = m.pulled >= 0 ? sub_key(m, key) : bar_key(m, key);
    if (r.chosen) {
      // Shows the final choice, since the loop ends without another drawing.
      draw_menu(m);
      // choose has set `current` in this level, so it names the chosen leaf.
      KitSubMenu& s = active_level(m);
      const KitMenuItem& it = s.items[s.current];
      if (select_char)
        *select_char = it.select_pos >= 1 && it.select_pos <= int(it.text.size())
                           ? static_cast<unsigned char>(it.text[it.select_pos - 1])
                           : 0;
      return r.key;
    }
  }
}

void kit_menu_erase(KitMenu& m) {
  if (!m.drawn) return;
  // Windows close in the reverse order of drawing, the pulled one before the bar it may cover.
  // `pulled` is kept, so a later run shows the same level again.
  if (m.pulled >= 0) kit_window_close(m.subs[m.pulled].window);
  kit_window_close(m.subs[0].window);
  for (int c = 1; c <= KIT_COLS && c <= int(m.help_under.size()); ++c)
    kit_cell(c, m.help_row) = m.help_under[c - 1];
  m.drawn = false;
}
