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
double field_number_value_scanned(const char* bytes, const FieldEntry& f);
// The common field of blanks, an optional minus and at most nine digits with
// at most one point among them, read without the scan: the same double, as
// the scan builds it (the digits as an integer, divided once by the power of
// ten of the decimals read). A scan reads anything else.
inline double field_number_value(const char* bytes, const FieldEntry& f) {
  static constexpr double TENS[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  int n = f.length, i = 0;
  while (i < n && bytes[i] == ' ') ++i;
  bool negative = i < n && bytes[i] == '-';
  i += negative;
  int32_t value = 0;
  int digits = 0, fraction = -1;
  for (; i < n; ++i) {
    char c = bytes[i];
    if (c >= '0' && c <= '9') {
      if (digits == 9) break;  // more than nine: the scan's
      value = value * 10 + (c - '0');
      ++digits;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (i < n || digits == 0 || (n > 0 && bytes[0] == '*')) return field_number_value_scanned(bytes, f);
  double x = double(negative ? -value : value);  // -0 reads as 0
  return fraction > 0 ? x / TENS[fraction] : x;
}
int field_text_to_long(const char* text, int length, int32_t* out);
double field_text_to_date(const char* text);
// Stored bytes written straight into a record buffer, for the bulk
// transfers that fill new records: a number right-aligned in `length`
// characters with `decimals` (overflow reported in field_overflow, as a
// store), and a day number as YYYYMMDD (blanks when it is no date).
void field_put_number(uint8_t* dest, int length, int decimals, double x);
void field_put_date(uint8_t* dest, double day_number);
