// The @ command (cmd_at, declared in interp/handlers.h): SAY on the screen
// or the printer, GET entries for READ, PROMPT items for MENU, cleared
// regions and boxes; and the @ position with the routines that move the
// screen cursor or the print head to a position and write a text there.
#pragma once

// The @ position: row and column of the last SAY, GET, PROMPT, box or clear.
extern int say_row, say_column;
// The screen's row and column counts as @ checks its positions.
inline constexpr int AT_SCREEN_ROWS = 25;
inline constexpr int AT_SCREEN_COLUMNS = 80;

void screen_get_say_position(int* row, int* column);
// Moves the screen cursor and the @ position (the screen device, or force
// non-zero), else the print head: a form feed when the row lies above it,
// a carriage return for a column left of it on its row, then line feeds and
// blanks.
void screen_goto(int row, int column, int force);
// Writes text at the @ position: to the printer unchanged (printer device,
// force 0), else on the screen cut to the cells left up to the bottom right
// (text is shortened in place), the @ position moving behind it.
void screen_say_text(char* text, int row, int column, int force);
