// Field lists: the SET FIELDS list (a per-field out-of-list flag that hides
// fields from plain names while SET FIELDS is on) and the field-pair list
// from which a command builds an output table in work area 0 and copies
// each record's values into it, from fields of several related areas.
#pragma once
#include <array>
#include <cstdint>

#include "storage/workarea.h"

struct FieldPair {
  uint8_t source_area;
  uint8_t source_field;
  uint8_t dest_area;   // always 0
  uint8_t dest_field;  // the pair's position
};

struct FieldPairList {
  int16_t count;
  uint16_t source_mask;  // bit n: some pair reads work area n
  std::array<FieldPair, MAX_FIELDS> pairs;
};

// SET FIELDS ON (1) and OFF (0); USE and CLEAR FIELDS switch it off too.
void area_set_fields_mode(int on);
// SET FIELDS TO ALL | nothing | a list, with code_ptr behind TO.
void area_set_fields_list();
// Reads an optional FIELDS clause at code_ptr (else the visible fields of
// the current area) into the list and area 0's field table. Errors 156
// (two output fields of one name), 129, 600.
void area_build_field_pairs(FieldPairList& list);
void area_add_field_pair(FieldPairList& list, int source_area, int source_field);
// One record's values from the pairs' sources into area 0's record buffer;
// the source areas are brought in step with their relations first (the
// caller clears the bit of the area its scope walks).
void area_copy_field_pairs(FieldPairList& list);
// Whether some pair copies a memo field (the output table needs a memo file).
bool area_pairs_have_memo(const FieldPairList& list);
