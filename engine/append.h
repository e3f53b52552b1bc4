// APPEND: APPEND BLANK, APPEND FROM a table or an SDF or DELIMITED text
// file into the current work area, the test of each prepared record, and
// the record start of a new record with SET CARRY (also INSERT's).
#pragma once
#include <cstdint>
#include <vector>

#include "storage/workarea.h"

void cmd_append();
// APPEND FROM with code_ptr behind FROM.
void table_append_from();
// Tests the record prepared in area a against SET DELETED, WHILE (false:
// 1, stop) and FOR (false: 0, not written) and writes it; then 1 when Esc
// ended the command (the TALK counter's answer).
int table_append_if(WorkArea& a, const uint8_t* for_cond, const uint8_t* while_cond);
// The records of the table open in area 0 into area a, field by field by
// name, for the destination fields listed.
void table_append_from_table(WorkArea& a, const uint8_t* for_cond, const uint8_t* while_cond,
                             const uint8_t* fields, int count);
// How the values of one table's records go into another's: the fields of a
// name both have, each pair of types with its conversion (a number
// reformatted, a date as text and back, a memo text copied); pairs without
// one are passed over.
struct FieldTransfer {
  uint8_t kind;
  uint8_t source_field;
  uint8_t dest_field;
  uint8_t decimals;  // of the formatted number
};
std::vector<FieldTransfer> table_plan_transfer(const WorkArea& source, const WorkArea& dest);
// The current record of source into the record buffer of dest.
void table_run_transfer(const std::vector<FieldTransfer>& plan, const WorkArea& source, WorkArea& dest);
// Area a at a new record at its end; under SET CARRY a copy of record n
// (delete flag cleared, each memo text copied anew) when n is a record.
void table_new_record(WorkArea& a, int32_t n);
