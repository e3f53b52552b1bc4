// Fields of the full-screen forms of the tools (the label designer, the
// settings menu): one field at a time edited in place with the field editor,
// drawn in the enhanced colour while it is edited and plain otherwise, and
// texts written at a place on the screen.
#pragma once

// Edits text (at most width characters, shown blank-padded) at (row,
// column) under a template of `width` copies of template_char ('X' any
// character, '9' digits, '!' capitals); a field wider than a `window` of
// more than 0 cells scrolls inside it. Unless the field is left with Esc,
// text takes what stands in it, trailing blanks dropped (text holds at
// least width + 1 bytes). Returns how it was left (EditExit).
int field_entry_edit(int row, int column, char* text, int width, char template_char, int window = 0);
// Shows a field's text plainly, blank-padded to width (the first `window`
// cells of it, as above).
void field_entry_show(int row, int column, const char* text, int width, int window = 0);
// Writes text at (row, column) in the standard colour, in place.
void field_entry_put(int row, int column, const char* text);
