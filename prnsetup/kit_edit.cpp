// prnsetup screen kit: numeric entry fields.
//
// The field starts showing the current value; the first character typed
// replaces it. Only digits, '-' and (in a real field) '.' are taken, so no
// control byte reaches the screen. Backspace, Del, Left, Right, Home and End
// edit; the text never grows past the field.
#include "prnsetup/kit_edit.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "prnsetup/kit_keys.h"
#include "prnsetup/kit_screen.h"

struct EditState {
  std::string text;
  int pos = 0;        // cursor within text
  bool fresh = true;  // the shown value is replaced by the first character
};

static void show(const KitField& f, const EditState& e) {
  kit_put_text(f.col, f.row, f.prompt, f.prompt_attr);
  int at = f.col + int(f.prompt.size());
  kit_fill(at, f.row, f.length, 1, ' ', f.field_attr);
  kit_put_text(at, f.row, std::string_view(e.text).substr(0, std::size_t(f.length)), f.field_attr);
  kit_cursor_goto(at + std::min(e.pos, f.length - 1), f.row);
}

// Applies an editing key; false for a key that ends the edit (Enter, Esc, EOF).
static bool edit_key(EditState& e, int key, bool real, int length) {
  int n = int(e.text.size());
  switch (key) {
    case KIT_KEY_ENTER:
    case KIT_KEY_ESC:
    case KIT_KEY_EOF: return false;
    case KIT_KEY_LEFT: e.pos = std::max(0, e.pos - 1); break;
    case KIT_KEY_RIGHT: e.pos = std::min(n, e.pos + 1); break;
    case KIT_KEY_HOME: e.pos = 0; break;
    case KIT_KEY_END: e.pos = n; break;
    case KIT_KEY_BACKSPACE:
      if (e.pos > 0) e.text.erase(std::size_t(--e.pos), 1);
      break;
    case KIT_KEY_DEL:
      if (e.pos < n) e.text.erase(std::size_t(e.pos), 1);
      break;
    default: {
      bool ok = (key >= '0' && key <= '9') || key == '-' || (real && key == '.');
      if (!ok) return true;
      if (e.fresh) {
        e.text.clear();
        e.pos = 0;
      }
      if (int(e.text.size()) >= length) return true;
      e.text.insert(std::size_t(e.pos++), 1, char(key));
      break;
    }
  }
  e.fresh = false;
  return true;
}

// Runs the editing keys; the text when Enter was pressed, or false.
static bool edit_run(const KitField& f, EditState& e, bool real, std::string& out) {
  for (;;) {
    show(f, e);
    int key = kit_key_read();
    if (edit_key(e, key, real, f.length)) continue;
    if (key != KIT_KEY_ENTER) return false;
    out = e.text;
    return true;
  }
}

static bool parse_real(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtod(s.c_str(), &end);
  return errno == 0 && end == s.c_str() + s.size();
}

static bool parse_int(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  v = std::strtol(s.c_str(), &end, 10);
  return errno == 0 && end == s.c_str() + s.size();
}

void kit_edit_real(const KitField& f, int decimals, double lo, double hi, bool& abandoned, double& value) {
  char shown[64];
  std::snprintf(shown, sizeof shown, "%.*f", decimals, value);
  EditState e{shown, 0, true};
  e.pos = int(e.text.size());
  std::string typed;
  while (edit_run(f, e, true, typed)) {
    double v = 0;
    if (parse_real(typed, v) && v >= lo && v <= hi) {
      value = v;
      abandoned = false;
      return;
    }
    kit_beep();
  }
  abandoned = true;
}

void kit_edit_int(const KitField& f, int16_t lo, int16_t hi, bool& abandoned, int16_t& value) {
  EditState e{std::to_string(value), 0, true};
  e.pos = int(e.text.size());
  std::string typed;
  while (edit_run(f, e, false, typed)) {
    long v = 0;
    if (parse_int(typed, v) && v >= lo && v <= hi) {
      value = int16_t(v);
      abandoned = false;
      return;
    }
    kit_beep();
  }
  abandoned = true;
}
