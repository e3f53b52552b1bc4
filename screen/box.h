// Boxes of single, double or custom line characters (@ ... TO), the clearing
// of whole screen rows, and the numbered key-help texts with arrow glyphs.
#pragma once

enum BoxStyle : int {
  BOX_CLEAR_FIRST = 1,  // clear rows 1 to 20 before drawing
  BOX_DOUBLE = 2,
  BOX_CUSTOM = 4,  // the characters come from a text
};

// Draws the box (top, left)-(bottom, right), coordinates already clipped,
// with the current attribute. A custom text gives top-left, top,
// top-right, right, bottom-right, bottom, bottom-left and left, repeating
// its last character; a ninth character fills the inside; an empty text
// blanks the whole rectangle. Every cell is written in place: nothing
// wraps or scrolls.
void box_draw(int top, int left, int bottom, int right, int style, const char* text);

// Clears rows first..last over the full width with the window colour.
void box_scroll_rows(int first, int last);

// The key-help text of a number (empty when there is none).
const char* screen_prompt_text(int number);
// Writes that text at the cursor with the current attribute, '|' '~' '}' '{'
// shown as the arrows up, down, right and left; at most 607 characters.
void screen_show_message(int number);
