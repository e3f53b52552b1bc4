// MENU TO: the light bar over the first 32 items of the MENU pool. Items
// are drawn cell by cell at their positions and cut at the bottom right of
// the screen; keys come in raw-key mode (F1 and Ctrl-S are keys), and both
// that mode and the cursor are given back however MENU ends.
#include "screen/menu.h"

#include <array>
#include <cstring>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "interp/code.h"
#include "interp/loop.h"
#include "interp/references.h"
#include "interp/set_command.h"
#include "interp/startup.h"
#include "platform/bios.h"
#include "screen/dialogs.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/storage_pools.h"

namespace {

struct Item {
  MenuItemHeader h;
  char prompt[256];
  char message[MENU_MESSAGE_MAX + 1];
  uint8_t hot_key;
};

// Raw-key mode and the cursor for the time of MENU, back on every exit.
struct MenuScope {
  uint16_t shape;
  MenuScope() {
    bios_get_cursor(nullptr, nullptr, &shape);
    con_raw_keys = 1;
    con_cursor_off();
  }
  MenuScope(const MenuScope&) = delete;
  MenuScope& operator=(const MenuScope&) = delete;
  ~MenuScope() {
    con_raw_keys = 0;
    bios_set_cursor_shape(shape);
  }
};

// The first character that is neither a blank nor a control 9..13, a Latin
// lower-case letter as its capital.
uint8_t hot_key_of(const char* prompt) {
  for (const auto* p = reinterpret_cast<const uint8_t*>(prompt); *p; ++p) {
    if (*p == ' ' || (*p >= 9 && *p <= 13)) continue;
    return *p >= 'a' && *p <= 'z' ? uint8_t(*p - 32) : *p;
  }
  return 0;
}

int load_items(std::array<Item, MENU_ITEMS_MAX>& items) {
  std::array<uint8_t, MENU_ENTRY_SIZE> bytes{};
  uint16_t length = 0;
  int n = 0;
  pool_rewind(menu_pool);
  while (n < MENU_ITEMS_MAX && pool_next(menu_pool, bytes.data(), &length)) {
    if (length <= sizeof(MenuItemHeader)) continue;
    Item& it = items[size_t(n)];
    std::memcpy(&it.h, bytes.data(), sizeof it.h);
    auto text_at = [&](uint16_t offset, char* out, size_t size) {
      out[0] = 0;
      if (offset < sizeof(MenuItemHeader) || offset >= length) return;
      size_t m = strnlen(reinterpret_cast<const char*>(bytes.data() + offset), size_t(length - offset));
      m = std::min(m, size - 1);
      std::memcpy(out, bytes.data() + offset, m);
      out[m] = 0;
    };
    text_at(it.h.prompt, it.prompt, sizeof it.prompt);
    text_at(it.h.message, it.message, sizeof it.message);
    it.hot_key = hot_key_of(it.prompt);
    ++n;
  }
  return n;
}

void draw_prompt(const Item& it, uint8_t attribute) {
  if (it.h.row < 0 || it.h.row >= BIOS_ROWS || it.h.column < 0 || it.h.column >= BIOS_COLS) return;
  con_set_cursor(it.h.row, it.h.column);
  con_set_attribute(attribute);
  con_write_text_attr(it.prompt);  // cut at the last cell of the screen
}

void show_message(const Item& it) {
  if (set_message_row <= 0 || set_message_row >= BIOS_ROWS || !it.message[0]) return;
  uint8_t attribute = con_video.attribute;
  con_set_cursor(set_message_row, 0);
  con_clear_to_eol();
  con_write_text_attr(it.message);
  con_set_attribute(attribute);
}

}  // namespace

void cmd_menu() {
  MenuScope scope;
  code_take(KW_TO);
  VariableRef ref;
  bool exists = var_parse_ref(ref, REF_VAR_ONLY) != 0;
  ValueSlot value{};
  if (exists) var_fetch_ref(value, ref);

  std::array<Item, MENU_ITEMS_MAX> items{};
  int n = load_items(items);
  char hot_keys[MENU_ITEMS_MAX + 1];
  for (int i = 0; i < n; ++i) hot_keys[i] = char(items[size_t(i)].hot_key ? items[size_t(i)].hot_key : ' ');
  hot_keys[n] = 0;

  int selection = 0;
  if (n == 0) {
    menu_map_key("");
  } else {
    selection = 1;
    if (exists && value.type == VT_NUMBER && value.real >= 1 && value.real < n + 1)
      selection = int(value.real);
    uint8_t current = con_video.attribute;
    int previous = selection;
    bool redraw = true;
    for (;;) {
      if (redraw) {
        draw_prompt(items[size_t(previous - 1)], current);
        draw_prompt(items[size_t(selection - 1)], colour_enhanced);
        con_set_attribute(colour_standard);
        show_message(items[size_t(selection - 1)]);
      }
      previous = selection;
      int key = menu_map_key(hot_keys);
      int before = selection;
      bool done = false;
      switch (key) {
        // clang-format off
        case MENU_ACCEPT: case MENU_SAVE: case MENU_CTRL_HOME: case MENU_HELP: done = true; break;
        case MENU_CANCEL: selection = 0; done = true; break;
        case MENU_UP: case MENU_LEFT: selection = (selection + n - 2) % n + 1; break;
        case MENU_DOWN: case MENU_RIGHT: selection = selection % n + 1; break;
        case MENU_PAGE_UP: case MENU_HOME: selection = 1; break;
        case MENU_PAGE_DOWN: case MENU_END: selection = n; break;
        // clang-format on
        case MENU_KEY_OTHER: break;
        default:
          for (int i = 0; i < n; ++i)
            if (items[size_t(i)].hot_key == key) {
              selection = i + 1;
              done = true;
              break;
            }
      }
      if (done) break;
      redraw = selection != before;
    }
  }

  pool_clear(menu_pool);
  ValueSlot choice{};
  // An integer, shown in the width 10 of every numeric memory variable.
  val_set_integer(choice, selection, 10);
  var_store_ref(choice, ref);
  con_cursor_on();
  con_set_cursor(set_status ? work_rows - 1 : work_rows - 2, 0);
}
