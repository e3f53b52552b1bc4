// BROWSE: the records of the current table as a grid, one record a row in
// the order of the controlling index, the fields of its field list as
// columns; records moved through, fields edited in place with the field
// editor, records marked for deletion and added at the end.
//
// Keys: Up, Down, PgUp, PgDn, Ctrl-PgUp and Ctrl-PgDn move through the
// records; Left and Right through a field and on to the next one, Enter to
// the next field (from the last to the next record), Home and End to the
// first and last field, Ctrl-Left and Ctrl-Right pan by a screenful of
// fields; Ctrl-U marks or recalls the record; Ctrl-Home (or F10) on a memo
// field edits its memo; F10 elsewhere opens the menu (top, bottom, record
// number, columns kept at the left); Ctrl-W, Ctrl-End and Esc leave (Esc
// gives up only the field being typed). Down past the last record opens a
// new record, written once something is typed in it.
#pragma once
#include <array>
#include <cstdint>

#include "engine/edit_setup.h"
#include "engine/relations.h"

// What BROWSE hands the browse screen: the field list, its length and the
// work areas the fields lie in.
struct BrowseFrame {
  int16_t count = 0;
  std::array<EditField, EDIT_FIELDS_MAX> fields{};
  AreaSet areas{};
};

void cmd_browse();
// The browse screen for the frame, with code_ptr behind the field list (the
// clauses NOFOLLOW, FREEZE, NOMENU, NOAPPEND, LOCK, WIDTH and NOMODIFY, in
// the order they are compiled). The current table holds a record at least.
void browse(BrowseFrame& frame);
// Paints the browse screen again as it stood (after a memo edit).
void browse_redraw();
