// The field list of the full-screen table tools (the record-entry and the
// browse screens) and of GATHER: which fields of which work areas they show
// or write, in order, and the set of work areas those fields lie in.
#pragma once
#include <cstdint>
#include <span>

#include "engine/relations.h"

// One entry of a field list: 18 bytes. edit_setup fills the work area, the
// field index in that area and the field's type letter; the other 15 bytes
// are zero and belong to the tool that reads the list.
struct EditField {
  uint8_t area;
  uint8_t field;
  uint8_t type;  // C N D L M
  uint8_t editor[15];
};
static_assert(sizeof(EditField) == 18);

// Room for every field of one table with one entry to spare.
inline constexpr int EDIT_FIELDS_MAX = 129;

// Reads an optional FIELDS clause at code_ptr and leaves code_ptr behind it
// (with anything else at code_ptr nothing is read). Fills list in order:
// - FIELDS name, ...: the named fields (an alias -> name names a field of
//   another area; a name that is no field raises 129);
// - no clause: the fields of the current area, those SET FIELDS hides left
//   out, then, while SET FIELDS is on, the fields of the other open areas
//   1..10 that the SET FIELDS list names.
// Entries beyond the room of list are left out. Sets areas[n] to 1 for every
// work area n with a field in the list (other entries are left as they
// are), in the form rel_sync_set and rel_commit_set take. Returns the
// number of entries.
int edit_setup(std::span<EditField> list, AreaSet& areas);
