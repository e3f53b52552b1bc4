// The structure editor of CREATE and MODIFY STRUCTURE: the fields of a
// table on the structure grid, each field's name, type, length and decimals
// edited in its cell with the field editor, fields added, inserted and
// deleted, every value checked as it is left.
#pragma once
#include <vector>

#include "services/file_names.h"
#include "storage/table.h"

struct StructDraft {
  std::vector<FieldDescription> fields;  // the structure to start from, and the result
  char title[FILE_NAME_SIZE] = "";       // the table's file name, centred on the grid
};

// Edits the draft on the screen (rows 0 to 21 and the two message rows).
// 1 when the user saved it with Ctrl-W: the draft then holds at least one
// field, and every field passed the checks of a described field and has a
// name of its own. 0 when it was left with Esc (after a question when
// something had changed) or saved empty.
int struct_editor(StructDraft& draft);
