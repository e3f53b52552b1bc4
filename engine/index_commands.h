// The commands that make and use index files: INDEX ON, REINDEX, FIND and
// SEEK (handlers cmd_index, cmd_reindex, cmd_find, cmd_seek, declared in
// interp/handlers.h), and the search that FIND and SEEK share.
#pragma once
#include "services/value_slot.h"

// Positions the current area on the first visible record whose key matches
// the value, setting FOUND; at end of file when none does.
void index_seek_value(ValueSlot& value);

// The source text of an index slot's compiled key (512 bytes of room);
// code_ptr is put back.
void index_key_text(int slot, char* out);
