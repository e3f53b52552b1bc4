// MENU TO: a light bar over the items that @ ... PROMPT placed on the
// screen, with hot keys, the item's MESSAGE on the SET MESSAGE row, and the
// number of the chosen item stored into a memory variable (cmd_menu,
// declared in interp/handlers.h).
#pragma once
#include <cstdint>

// Header of a MENU pool entry; the prompt text (zero-terminated) follows at
// offset 8, then the MESSAGE text when there is one.
struct MenuItemHeader {
  int16_t row, column;
  uint16_t prompt;   // always 8
  uint16_t message;  // 0: none
};
static_assert(sizeof(MenuItemHeader) == 8);

inline constexpr int MENU_MESSAGE_MAX = 80;
inline constexpr int MENU_ITEMS_MAX = 32;
inline constexpr int MENU_ENTRY_SIZE = 8 + 255 + MENU_MESSAGE_MAX + 1;
