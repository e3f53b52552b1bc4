// prnsetup screen kit: pull-down menus (a bar with vertical sub menus), help
// line, selection letters, and the menu dialogue.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "prnsetup/kit_window.h"

enum KitMenuKind { KIT_HORIZONTAL, KIT_VERTICAL };

// The eight menu attributes, in this order.
enum KitMenuColour {
  KIT_COLOUR_FRAME,
  KIT_COLOUR_HEADER,
  KIT_COLOUR_ITEM,
  KIT_COLOUR_SELECTED,
  KIT_COLOUR_LETTER,
  KIT_COLOUR_HELP,
  KIT_COLOUR_DISABLED,  // kept for the order; no item is ever disabled
  KIT_COLOUR_SHADOW,    // kept for the order; windows have no shadow
};
using KitColours = std::array<unsigned char, 8>;

// kit_menu_run's answer when the input has ended.
inline constexpr uint32_t KIT_MENU_EOF = 0xFFFFFFFFu;

struct KitMenuItem {
  std::string text, help;  // CP866
  int display_pos = 1;     // column offset in a bar, row in a vertical menu
  int select_pos = 1;      // 1-based place of the selection letter in text
  uint32_t key = 0;
  int sub = -1;  // the sub menu this item pulls down
};

struct KitSubMenu {
  KitMenuKind kind = KIT_VERTICAL;
  int col = 1, row = 1, help_row = 1;
  KitFrame frame{};
  KitColours colours{};
  std::string header;
  std::vector<KitMenuItem> items;
  int current = 0;  // highlighted item
  KitWindow window;
};

// subs[0] is the bar. `pulled` is the sub menu on screen below it, or -1.
struct KitMenu {
  std::vector<KitSubMenu> subs;
  std::vector<int> building;  // levels open while items are added
  int pulled = -1;
  bool drawn = false;
  int help_row = 1;
  std::vector<KitCell> help_under;
};

void kit_menu_new(KitMenu& m);
// Opens a level; below the bar it belongs to the item added last.
void kit_menu_open_sub(KitMenu& m, KitMenuKind kind, int col, int row, int help_row, const KitFrame& frame,
                       const KitColours& colours, std::string_view header);
void kit_menu_add_item(KitMenu& m, std::string_view text, int display_pos, int select_pos, uint32_t key,
                       std::string_view help);
void kit_menu_close_sub(KitMenu& m);
// Highlights the first item of every level and pulls nothing down.
void kit_menu_reset(KitMenu& m);
// Runs the dialogue until a leaf is chosen; the menu stays on the screen and
// the next run resumes where this one ended. Returns the item's key (and its
// selection character), or KIT_MENU_EOF when the input ended.
uint32_t kit_menu_run(KitMenu& m, unsigned char* select_char);
// Takes the menu off the screen; the selection is kept.
void kit_menu_erase(KitMenu& m);
