// The screen around a full-screen tool that shows the status area (the
// structure editor, BROWSE): the status texts and SET STATUS and SET
// SCOREBOARD are kept when the guard is made and put back, with the layout
// they choose, on every way out, an error included.
#pragma once
#include "base/error_raise.h"
#include "screen/status_line.h"

struct ToolScreen {
  StatusLineState status;
  bool status_on, scoreboard_on;
  bool clear;  // the layout is set again (the screen cleared) even when unchanged
  explicit ToolScreen(bool clear_screen);
  ~ToolScreen();
  ToolScreen(const ToolScreen&) = delete;
  ToolScreen& operator=(const ToolScreen&) = delete;
};

[[noreturn]] void tool_screen_raise(int error);

// The tool's layout: SET STATUS on, SET SCOREBOARD off, the status area
// drawn with the mode text and the file text (the base name of `file`, or
// none when it is nullptr).
void tool_screen_enter(const char* mode, const char* file);

// Runs the tool (which returns 0 or an error number) inside a ToolScreen;
// its error, raised or returned, is raised once the screen is back, with the
// cursor on the last work row, so that its message is seen above the prompt.
template <class F> void tool_screen_run(bool clear_screen, F&& tool) {
  int result = 0;
  {
    ToolScreen keep(clear_screen);
    try {
      ErrorGuard guard;
      result = tool();
    } catch (const ErrorRaised& e) {
      result = e.number;
    }
  }
  if (result) tool_screen_raise(result);
}
