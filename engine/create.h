// CREATE and CREATE FROM: a new table from a structure-extended table (one
// record per field), the prompts and checks of the new name, and the
// dispatch of CREATE LABEL, REPORT and the objects not there.
#pragma once

void cmd_create();
// CREATE [name] [FROM source] with code_ptr on its first operand: 0 (done
// or abandoned) or the error for cmd_create to raise.
int table_create_from();
