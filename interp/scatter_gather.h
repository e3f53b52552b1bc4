// SCATTER and GATHER: the fields of the current record to and from the
// elements of a memory array.
#pragma once

void cmd_scatter();
void cmd_gather();
