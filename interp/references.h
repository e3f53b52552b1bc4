// Field and variable references: the reference elements of compiled lines
// (plain name, area or alias prefix, array element) parsed into a
// VariableRef and resolved to a field of a work area or a memory variable,
// with the fetches and stores that go through them.
#pragma once
#include <cstdint>

#include "interp/value_stack.h"

struct VariableRef {
  int16_t area;         // 0 not yet known, -1 memory variable, 1..10 work area
  uint16_t name;        // name id
  int16_t field;        // field index, -1 none
  uint16_t subscripts;  // 0 plain, 1 or 2
  uint16_t subscript1;  // 1..3600
  uint16_t subscript2;
};

// Search flags of var_parse_ref.
enum : uint16_t {
  REF_FIELD_OR_VAR = 0x0000,
  REF_FIELD_ONLY = 0x0100,
  REF_FIELD_OF_AREA = 0x0200,  // area number in the low four bits
  REF_VAR_ONLY = 0x0400,
  REF_ARRAY_ONLY = 0x0800,
  REF_MUST_RESOLVE = 0x1000,
  REF_SEARCH_AREAS = 0x2000,
};

int var_parse_ref(VariableRef& ref, int flags);
int var_field_index(VariableRef& ref, int area);
void var_parse_and_fetch(ValueSlot& value, VariableRef& ref, int flags);
void var_fetch_ref(ValueSlot& value, const VariableRef& ref);
void var_fetch_ref_unhidden(ValueSlot& value, const VariableRef& ref);
void var_store_ref(ValueSlot& value, const VariableRef& ref);
void var_store_ref_unhidden(ValueSlot& value, const VariableRef& ref);
void var_store_ref_nowrite(ValueSlot& value, const VariableRef& ref);
void var_follow_reference(VariableRef& ref);

// What the table engine offers references; set by the engine when it opens
// tables. Until then no area has fields.
struct FieldHooks {
  // The area's field-name map (field index + 1 per name id; *size 0 when
  // closed) and whether field index is outside the SET FIELDS list.
  const uint8_t* (*name_map)(int area, int* size);
  bool (*field_hidden)(int area, int field);
  int (*current_area)();
  void (*load)(ValueSlot& value, int area, int field);   // field_load_number
  void (*store)(ValueSlot& value, int area, int field);  // field_store
  void (*write_record)(int area);                        // table_write_record
  // The maps and loads are the work areas' own, which the quick evaluator
  // may then read directly.
  bool direct;
};
extern FieldHooks field_hooks;
