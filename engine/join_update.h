// JOIN WITH alias TO new FOR condition [FIELDS list]: a record of the new
// table for every pair of records of the current and the other work area
// that meets the condition. UPDATE ON key FROM alias REPLACE field WITH
// expression [, ...] [RANDOM]: fields of the current table's records
// replaced from the other table's records with the same key.
#pragma once

void cmd_join();
void cmd_update();
