// The commands that make and use index files: INDEX ON, REINDEX, FIND and
// SEEK (handlers cmd_index, cmd_reindex, cmd_find, cmd_seek, declared in
// interp/handlers.h), and the search that FIND and SEEK share.
#pragma once
#include "interp/value_stack.h"

// Positions the current area on the first visible record whose key matches
// the value, setting FOUND; at end of file when none does.
void index_seek_value(ValueSlot& value);
