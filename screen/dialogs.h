// Dialogs shared by the commands and the full-screen tools: the pause for a
// key on the message rows, the structure grid of a table, the key map of
// menus, the one-line prompt, the overwrite and abandon confirmations, an
// integer spinner field and a text field. The messages use rows 23 and 24:
// through the status area when it is shown, else written on those rows
// directly (and the rows put back afterwards), so that a dialog never waits
// with nothing on the screen.
#pragma once
#include <cstdint>

#include "storage/table.h"

// What menu_map_key answers (or the allowed letter itself, or MENU_KEY_OTHER).
enum MenuAction : int {
  MENU_KEY_OTHER = -1,
  MENU_ACCEPT = 0,
  MENU_CANCEL = 1,
  MENU_SAVE = 2,
  MENU_UP = 3,
  MENU_DOWN = 4,
  MENU_PAGE_UP = 5,
  MENU_PAGE_DOWN = 6,
  MENU_END = 10,
  MENU_HOME = 11,
  MENU_CTRL_HOME = 12,
  MENU_HELP = 13,
  MENU_RIGHT = 14,
  MENU_LEFT = 15,
};

inline constexpr int DLG_LINE_SIZE = 130;  // FILE_NAME_SIZE: a name typed fits a name buffer

// Reads a key and maps it; a Latin lower-case letter counts as its capital.
// A key that maps to no action and is one of `allowed` comes back itself.
int menu_map_key(const char* allowed);

// The message on row 23 and "Продолжение-любая клавиша -" on row 24, a
// bell, one key; the rows are put back. Returns -1.
int dlg_press_any_key(const char* message);

// The structure grid of the current area's table on rows 0 to 5: the file
// name centred on the top line, then up to 16 fields (those SET FIELDS
// hides left out, the first `skip` passed over), four to a column.
void dlg_structure_grid(int skip);
// The grid with the title centred on the top line and up to 16 given fields.
void dlg_draw_structure(const char* title, const FieldDescription* fields, int count);

// Prints label and ": " and reads a line into buffer (DLG_LINE_SIZE bytes),
// its line end removed. 1 when a line was typed; 0 when it is empty or
// begins with Esc.
int dlg_prompt_line(const char* label, char* buffer);

// Completes name in place (default extension, SET DEFAULT, no SET PATH
// search); under SET SAFETY asks before an existing file is replaced. 1 to
// go on, 0 when the user declined. new_line: a line feed on the screen first.
int dlg_confirm_overwrite(char* name, const char* extension, int new_line);
// Asks on row 23 whether to abandon the work; 1 for yes. The message rows
// are left for the caller to restore.
int dlg_confirm_stop();

// Prints name and question, flushes the printer and reads Y or N (printing
// "Yes" or "No"): the question both overwrite checks ask.
int dlg_ask_file_question(const char* name, const char* question);

// An integer field of `width` cells at (row, column): a blank, the label and
// an arrow, then the number. edit 0 only shows it. Up and Down step the value
// round modulus; a typed number is taken with Enter once it lies in
// 0 .. modulus - 1; the field stays until then. Returns 0.
int dlg_integer_spinner(const char* label, int16_t* value, int row, int column, int width, int modulus,
                        int edit);

enum DialogTextMode : int {
  DLG_TEXT_SHOW = 0,  // only shown
  DLG_TEXT_EDIT = 1,
  DLG_TEXT_LETTER = 2,  // the first position takes a letter only
};
// A text field of `width` cells at (row, column) after its label, scrolling
// in a window of `window` cells when that differs from the field. text holds
// the value (at least width + 1 bytes). Returns the length of the cell up to
// its last non-blank character when the text was changed and taken with
// Enter (the value is copied back), else 0.
int dlg_text_input(const char* label, char* text, int row, int column, int width, int window, int mode);
