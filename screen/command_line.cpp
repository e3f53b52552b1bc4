// The command-line editor of the dot prompt and its history recall.
#include "screen/command_line.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "interp/loop.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "interp/startup.h"
#include "platform/backend.h"
#include "screen/get_editor.h"
#include "screen/picture.h"
#include "services/console.h"
#include "services/output.h"
#include "services/storage_pools.h"

namespace {

constexpr int PROMPT_WIDTH = 2;  // ". "

// While the line is read: F1 always plays its text, and the field shows in
// the plain colour without delimiters and is left at its end without
// CONFIRM. Everything comes back on every way out, an error included.
struct CommandLineMode {
  bool intensity = set_intensity;
  int delimiters = set_delimiters;
  bool confirm = set_confirm;
  CommandLineMode() {
    con_cmdline_active = 1;
    set_intensity = false;
    set_delimiters = 0;
    set_confirm = false;
  }
  ~CommandLineMode() {
    set_intensity = intensity;
    set_delimiters = delimiters;
    set_confirm = confirm;
    con_cmdline_active = 0;
    con_raw_keys = 0;
  }
  CommandLineMode(const CommandLineMode&) = delete;
  CommandLineMode& operator=(const CommandLineMode&) = delete;
};

void bell() {
  if (set_bell) con_bell();
}

void blank_line(char* text) {
  std::memset(text, ' ', CMDLINE_LENGTH);
  text[CMDLINE_LENGTH] = 0;
}

// A history entry as the text to edit: its "\n" gone, cut to the line's
// positions (program lines can be longer) and blank-padded.
void take_entry(char* text, const std::vector<char>& entry, uint16_t length) {
  if (length > 0 && entry[length - 1] == '\n') --length;
  if (length > CMDLINE_LENGTH) length = CMDLINE_LENGTH;
  blank_line(text);
  std::memcpy(text, entry.data(), length);
}

struct History {
  int back = 0;  // steps back from the rest position
  std::vector<char> entry = std::vector<char>(std::max<size_t>(history_pool.limit, 1));

  void older(char* text) {
    uint16_t length = 0;
    if (pool_prev(history_pool, entry.data(), &length)) {
      take_entry(text, entry, length);
      ++back;
      return;
    }
    if (back > 0) {
      pool_current(history_pool, entry.data(), &length);
      take_entry(text, entry, length);
    }
    bell();
  }

  void newer(char* text) {
    if (back == 0) {
      bell();
      return;
    }
    --back;
    uint16_t length = 0;
    if (pool_next(history_pool, entry.data(), &length)) {
      take_entry(text, entry, length);
    } else {
      pool_rewind(history_pool);
      blank_line(text);
    }
  }
};

void show_prompt(int row, bool first) {
  con_set_cursor(row, 0);
  if (!first) {
    con_write_text(". ");
    return;
  }
  out_text(". ");
  if (set_printer) out_printer_flush();
}

// The finished line: trailing blanks cut, echoed, "\n" added, kept.
void finish_line(const char* text, char* dest) {
  int n = CMDLINE_LENGTH;
  while (n > 0 && text[n - 1] == ' ') --n;
  std::memcpy(dest, text, size_t(n));
  dest[n] = 0;
  out_echo_text(dest);
  dest[n] = '\n';
  dest[n + 1] = 0;
  if (set_history && n > 0) pool_add(history_pool, dest, uint16_t(n + 1));
}

}  // namespace

bool cmdline_read(char* dest) {
  CommandLineMode mode;
  char picture[PICT_BUFFER_SIZE];
  char text[GET_DISPLAY_SIZE];
  char result[GET_DISPLAY_SIZE];
  blank_line(text);
  pool_rewind(history_pool);
  History history;
  int row = work_rows - 1, previous = EDIT_ENTER;
  bool first = true;
  GetFieldEdit field{picture, text, result, int16_t(row), PROMPT_WIDTH, PICT_CHAR, -1, 0};
  for (;;) {
    get_start_position = previous == EDIT_FORWARD ? CMDLINE_LENGTH - 1 : 0;
    show_prompt(row, first);
    first = false;
    std::memset(picture, 'X', CMDLINE_LENGTH);
    picture[CMDLINE_LENGTH] = 0;
    picture_functions.s = CMDLINE_WINDOW;
    int code = get_edit_field(field, EDIT_KIND_EDIT_SCREEN);
    if (get_last_key == KEY_NONE && backend_input_ended()) {
      std::strcpy(dest, "\n");
      return false;
    }
    previous = code;
    if (code == EDIT_ENTER || code == EDIT_SAVE) break;
    if (code == EDIT_ABANDON) continue;
    if (code == EDIT_UP || code == EDIT_DOWN) {
      if (!set_history) continue;
      if (code == EDIT_UP) history.older(text);
      else history.newer(text);
      continue;
    }
    bell();
  }
  if (!field.unchanged) read_last_key += 256;
  finish_line(text, dest);
  con_write_char('\r');
  return true;
}
