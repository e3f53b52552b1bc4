// Test helpers: a fake printer port and whole prnsetup sessions driven by a
// key script on the virtual kit backend.
#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "prnsetup/cp866.h"
#include "prnsetup/kit_keys.h"
#include "prnsetup/kit_virtual.h"
#include "prnsetup/prnsetup.h"

// Records each write statement; the writes numbered in `fail` (from 0) fail.
struct FakePrinter {
  std::vector<std::string> writes;
  std::set<int> fail;
  int count = 0;
};

inline bool fake_printer_write(void* ctx, std::string_view bytes) {
  auto& f = *static_cast<FakePrinter*>(ctx);
  if (f.fail.count(f.count++)) return false;
  f.writes.emplace_back(bytes);
  return true;
}

// Queues keys written as UTF-8: arrows ← → ↑ ↓, ⏎ Enter, ⎋ Esc, ⌫ Backspace;
// every other character is its CP866 key.
inline void script(std::string_view keys) {
  std::size_t i = 0;
  while (i < keys.size()) {
    char32_t c = utf8_next(keys, i);
    switch (c) {
      case U'←': kit_virtual_key(KIT_KEY_LEFT); break;
      case U'→': kit_virtual_key(KIT_KEY_RIGHT); break;
      case U'↑': kit_virtual_key(KIT_KEY_UP); break;
      case U'↓': kit_virtual_key(KIT_KEY_DOWN); break;
      case U'⏎': kit_virtual_key(KIT_KEY_ENTER); break;
      case U'⎋': kit_virtual_key(KIT_KEY_ESC); break;
      case U'⌫': kit_virtual_key(KIT_KEY_BACKSPACE); break;
      default: kit_virtual_key(c < 0x20 ? int(c) : cp866_from_unicode(c)); break;
    }
  }
}

struct Session {
  FakePrinter printer;
  PrinterSettings settings;
  int status = -1;

  // Everything the printer got after the two start-up writes, as one string.
  std::string after_start() const {
    std::string s;
    for (std::size_t i = 2; i < printer.writes.size(); ++i) s += printer.writes[i];
    return s;
  }
};

// Runs prn_main on the keys queued so far (the fixture queues them).
inline void run_session(Session& s) {
  s.settings.PrinterFile = {fake_printer_write, &s.printer};
  s.status = prn_main(s.settings);
}

inline std::string hex(std::string_view b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A screen row as UTF-8 text without trailing blanks.
inline std::string screen_row(const KitScreen& scr, int row) {
  std::string s;
  for (int c = 1; c <= KIT_COLS; ++c) s += char(scr.cells[(row - 1) * KIT_COLS + c - 1].ch);
  s.erase(s.find_last_not_of(' ') + 1);
  return cp866_to_utf8(s);
}

inline const KitCell& screen_cell(const KitScreen& scr, int col, int row) {
  return scr.cells[(row - 1) * KIT_COLS + col - 1];
}

// The last presented screen with the cursor shown on `row` (an entry field).
inline const KitScreen& entry_screen(int row) {
  for (auto it = kit_virtual.screens.rbegin(); it != kit_virtual.screens.rend(); ++it)
    if (it->cursor_on && it->row == row) return *it;
  static const KitScreen none{};
  return none;
}
