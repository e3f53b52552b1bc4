// The built-in full-screen text editor of MODIFY COMMAND, MODIFY FILE and
// memo fields: a title line on row 0 (beside the scoreboard's indicators),
// 24 rows of text, the cursor and editing keys, insert and overwrite (shown
// as Ins), horizontal scrolling of long program lines, memo lines wrapped
// at the screen width for display only, save and abandon.
#pragma once
#include <cstddef>
#include <string>

#include "screen/status_line.h"

inline constexpr size_t EDIT_TEXT_MAX = size_t(1) << 20;  // bytes of text

enum EditTextMode : int {
  EDIT_TEXT_FILE = 0,  // long lines scroll sideways; Enter keeps the indentation
  EDIT_TEXT_MEMO = 1,  // long lines wrap at words; Ctrl-PgUp saves and leaves
};

// Edits text (CP866, lines ended by CR LF or LF) under the title. True when
// the text was changed and saved: text then holds the new lines joined by
// CR LF. False when the editor was left without a change or abandoned.
// Raises 182 for a text longer than EDIT_TEXT_MAX. The caller sets the
// screen layout and redraws the screen afterwards.
bool edit_text(std::string& text, const char* title, int mode);

// The screen around a full-screen tool: the status line state and SET
// STATUS and SET SCOREBOARD are kept, the layout without the status area
// and with the scoreboard is set; on every way out all of it comes back and
// the layout is redrawn by the restored SET STATUS.
struct EditScreen {
  StatusLineState status;
  bool status_on, scoreboard_on;
  EditScreen();
  ~EditScreen();
  EditScreen(const EditScreen&) = delete;
  EditScreen& operator=(const EditScreen&) = delete;
};
