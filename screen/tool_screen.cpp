// The screen state a full-screen tool borrows and gives back.
#include "screen/tool_screen.h"

#include <cstring>

#include "base/set_words.h"
#include "engine/area_commands.h"
#include "interp/error.h"
#include "interp/loop.h"
#include "interp/set_command.h"
#include "services/console.h"
#include "services/file_names.h"

namespace {

// Lends the status texts and the SET STATUS and SET SCOREBOARD switches to a tool. ToolScreen
// copies them when made, tool_screen_enter then overwrites them, and the destructor puts them back
// and redraws. The guard must therefore exist before tool_screen_enter is called.
char tool_file_text[FILE_NAME_SIZE];  // outlives every saved copy of the status texts

}  // namespace

ToolScreen::ToolScreen(bool clear_screen)
    : status(status_line), status_on(set_status), scoreboard_on(set_scoreboard), clear(clear_screen) {}

ToolScreen::~ToolScreen() {
  try {
    ErrorGuard guard;
    status_line = status;
    area_show_position(1, 0);
    // Without a forced clear or a changed switch the layout still stands, so redrawing the status
    // texts is enough.
    if (clear || set_status != status_on || set_scoreboard != scoreboard_on) {
      set_status = status_on;
      set_scoreboard = scoreboard_on;
      if (set_status) set_status_area_on();
      else set_status_area_off();
    } else {
      status_redraw(STATUS_FULL);
    }
    status_show_lock();  // a full redraw leaves the lock text blank
  } catch (...) {
  }
}

void tool_screen_raise(int error) {
  con_set_cursor(work_rows - 1, 0);
  err_raise(error);
}

void tool_screen_enter(const char* mode, const char* file) {
  status_line.mode = mode;
  status_line.file = nullptr;
  if (file) {
    fname_split(file, tool_file_text, nullptr, nullptr, nullptr);
    // Cuts at the last dot, so a name such as A.B.DBF shows as A.B.
    if (char* dot = std::strrchr(tool_file_text, '.')) *dot = 0;
    status_line.file = tool_file_text;
  }
  set_status = true;
  set_scoreboard = false;
  set_status_area_on();
}
