// Field codec: the bytes of a field in a work area's record buffer to a
// typed value and back, the text-to-number and text-to-date conversions of
// stored fields and entry screens, and the saving of old index keys before
// the first change of a record.
#pragma once
#include <cstdint>

#include "storage/workarea.h"
#include "services/value_slot.h"

// Every numeric store ORs the formatter's overflow result in here.
extern int field_overflow;

inline constexpr int FIELD_NO_SYNC = 1000;  // added to an area number: no relation sync

int field_load(ValueSlot& value, int area, int field);
void field_load_number(ValueSlot& value, int area, int field);
void field_store(ValueSlot& value, WorkArea& a, int field);
void field_save_old_keys(WorkArea& a, int field);
int field_display_text(WorkArea& a, int field, char* buffer, int entry);
int field_parse_text(ValueSlot& value, const char* text, int type);
double field_text_to_double(const char* text, int length);
// What field_load_number gives an N field of these bytes, as a double.
double field_number_value(const char* bytes, const FieldEntry& f);
int field_text_to_long(const char* text, int length, int32_t* out);
double field_text_to_date(const char* text);
// Stored bytes written straight into a record buffer, for the bulk
// transfers that fill new records: a number right-aligned in `length`
// characters with `decimals` (overflow reported in field_overflow, as a
// store), and a day number as YYYYMMDD (blanks when it is no date).
void field_put_number(uint8_t* dest, int length, int decimals, double x);
void field_put_date(uint8_t* dest, double day_number);
