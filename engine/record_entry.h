// The commands of record entry: EDIT and CHANGE (cmd_edit, cmd_change,
// declared in interp/handlers.h) walk their scope on the record-entry
// screen; the interactive APPEND adds records on it.
#pragma once

// APPEND with no operand (CREATE's own APPEND with `create`): the records
// from the last one on, then new records at the end, until the screen is
// left otherwise than to the next or previous record.
void table_append_interactive(bool create);
