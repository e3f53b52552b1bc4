// SCATTER and GATHER: the fields of the current record to and from the
// elements of a memory array, and the field-list service that GATHER shares
// with the full-screen table editor.
#pragma once
#include <cstdint>
#include <span>

#include "engine/relations.h"

// One entry of an edit field list: 18 bytes, of which the work area, the
// field index in that area and the field's type letter are filled here; the
// rest belongs to the editor.
struct EditField {
  uint8_t area;
  uint8_t field;
  uint8_t type;
  uint8_t editor[15];
};
static_assert(sizeof(EditField) == 18);

inline constexpr int EDIT_FIELDS_MAX = 256;

// Reads the rest of the line at code_ptr (a FIELDS clause or nothing) into
// list in writing order and marks the work areas of those fields in areas.
// Without a FIELDS clause the current table's fields are listed (those of
// the SET FIELDS list when it is on). Returns the number of entries.
int scatter_edit_setup(std::span<EditField> list, AreaSet& areas);

void cmd_scatter();
void cmd_gather();
