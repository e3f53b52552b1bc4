// SORT TO new ON field [/A] [/D] [/C] [, field ...] [FIELDS list] [scope]
// [FOR] [WHILE]: the records of the current work area, in the order of
// their keys (equal keys in the order the scope met them), into a new table.
#pragma once

void cmd_sort();
