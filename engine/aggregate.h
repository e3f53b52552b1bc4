// The aggregate commands: SUM and AVERAGE (numeric columns of expressions or
// fields added up over a scope, shown under TALK and stored TO variables)
// COUNT (the records of a scope) and TOTAL (a new table with one record
// per run of equal key values, numeric fields summed over the run).
#pragma once

inline constexpr int AGGREGATE_MAX_COLUMNS = 128;

void cmd_sum();
void cmd_average();
void cmd_count();
void cmd_total();

// The common body of SUM (average 0) and AVERAGE (average 1).
void table_sum_average(const char* title, int average);
