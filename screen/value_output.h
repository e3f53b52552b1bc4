// ? and ?? and value output: the list printer shared with LIST and DISPLAY
// (expression columns, memo columns wrapped at SET MEMOWIDTH), the display
// text and width of a value, and the single-value line of SET TALK.
// cmd_question and cmd_double_question are declared in interp/handlers.h.
#pragma once
#include <cstdint>

#include "services/value_slot.h"

inline constexpr int PRINT_MAX_COLUMNS = 128;
inline constexpr int PRINT_LINE_SIZE = 256;

// Prints the list at `list` (elements separated by the comma code, up to the
// line end) on the output channels; widths (one per element, 0 = the text's
// own) may be null. Returns the number of continuation lines printed.
int print_expr_list(const uint8_t* list, int start_column, const uint16_t* widths);
void print_value_text(const ValueSlot& value, char* buffer);
void print_value_line(const ValueSlot& value);
int print_value_width(const ValueSlot& value);
// One line of at most SET MEMOWIDTH characters of the memo text at the file's
// current position; returns the bytes consumed, 0 when the memo ended.
int print_memo_wrapped(int memo_file, char* buffer);

// What the table engine offers the list printer; null until it sets them.
struct FieldOutputHooks {
  // Display text of field `field` of `area` into buffer; returns its type
  // letter. For a memo field ('M') *memo_block is its block number and
  // *memo_file the area's memo file (-1 none), and buffer is left alone.
  char (*field_text)(int area, int field, char* buffer, uint32_t* memo_block, int* memo_file);
  void (*sync_relation)(int area);  // rel_sync_child
};
extern FieldOutputHooks field_output_hooks;

// Programs: the running line into the command area (user functions in the
// list may replace the program store's window).
void prog_copy_line_to_command_area();
