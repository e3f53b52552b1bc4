// MODIFY STRUCTURE: the current table's structure changed on the structure
// screen, its records carried over into the new structure.
#pragma once
#include <vector>

#include "storage/table.h"

// MODIFY STRUCTURE with code_ptr behind STRUCTURE: the table must be open
// for exclusive use (701 before anything changes).
void table_modify_structure();

// The current table (open for exclusive use) rebuilt with these fields:
// each record carried over field by field by name with APPEND FROM's
// conversions, the new files written under work names and put in place,
// the old table and memo file kept as NAME.BAK and NAME.TBK, the table
// opened again in the area under its alias with its index files rebuilt. A
// failure before the new files are in place leaves the table as it was.
void table_restructure(const std::vector<FieldDescription>& fields);
