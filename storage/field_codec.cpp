// Field codec: loads and stores of C, N, D, L and M fields, the bit-exact
// text-to-number scan of stored numbers, dates as YYYYMMDD, the display form
// of LIST and DISPLAY, and the old-key saving that lets the write-back move
// index entries.
#include "storage/field_codec.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstring>

#include "storage/guards.h"
#include "storage/locking.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "services/dates.h"
#include "base/error_raise.h"
#include "base/set_words.h"
#include "services/number_format.h"
#include "platform/cp866.h"

// Moves values between the raw bytes of a record and value slots. Loading goes through field_load,
// which picks a scan by field type; storing goes through field_store, which checks the table and
// the lock, saves old index keys and only then changes the record. The text scans and the number
// and date writers are also offered alone, for callers that hold bytes without a work area. This
// flag is shared by all number stores: each ORs its overflow in and nothing here clears it, so a
// caller that wants the answer for one store must zero it first.
int field_overflow = 0;

namespace {

constexpr double POWERS[17] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                               1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
// Beyond this distance every double is infinite or zero: a huge exponent in
// a damaged field must not loop for ever.
constexpr int SCALE_LIMIT = 400;

double result_slot = 0;  // the static result of the text conversions

bool digit(char c) { return c >= '0' && c <= '9'; }

const uint8_t* field_bytes(const WorkArea& a, const FieldEntry& f) { return a.record + f.offset; }

// The callers index the field array right after this, so they count on err_raise not coming back.
void check_field(const WorkArea& a, int field) {
  if (!(a.flags & AREA_OPEN) || field < 0 || field >= a.field_count) err_raise(ERR_VARIABLE_NOT_FOUND);
}

void store_fixed(uint8_t* dest, const char* text, int length) {
  int n = int(std::strlen(text));
  // A text too long for the field keeps its leading characters.
  if (n >= length) {
    std::memcpy(dest, text, size_t(length));
  } else {  // right-aligned
    std::memset(dest, ' ', size_t(length - n));
    std::memcpy(dest + length - n, text, size_t(n));
  }
}

void store_number(const ValueSlot& value, uint8_t* dest, const FieldEntry& f) {
  char out[NUM_TEXT_SIZE + 256];
  int over;
  // A whole number for a field without decimals is formatted from the integer itself; everything
  // else goes through a double.
  if (value.type == VT_INTEGER && f.decimals == 0) {
    over = num_format_long(out, value.integer, f.length, 1);
  } else {
    double x = value.type == VT_INTEGER ? double(value.integer) : value.real;
    over = num_format(out, x, f.length, f.decimals, 1);
  }
  field_overflow |= over;
  store_fixed(dest, out, f.length);
}

void store_date(double day_number, uint8_t* dest) {
  int month, day, year, weekday;
  // The range test comes first, so date_split sees only days inside it. A blank date, day 0, ends
  // in the branch that writes eight blanks.
  if (day_number >= DATE_MIN_DAY && day_number <= DATE_MAX_DAY &&
      date_split(day_number, month, day, year, weekday)) {
    // YYYYMMDD without a formatted print: appends store one per record.
    // Inside the day range the year has four digits.
    unsigned y = unsigned(year);
    dest[0] = uint8_t('0' + y / 1000);
    dest[1] = uint8_t('0' + y / 100 % 10);
    dest[2] = uint8_t('0' + y / 10 % 10);
    dest[3] = uint8_t('0' + y % 10);
    dest[4] = uint8_t('0' + month / 10);
    dest[5] = uint8_t('0' + month % 10);
    dest[6] = uint8_t('0' + day / 10);
    dest[7] = uint8_t('0' + day % 10);
  } else {
    std::memset(dest, ' ', 8);
  }
}

// A memo value names a block of one memo file. Stored anywhere but where it
// came from, its text is copied: a number from another memo file would name
// someone else's text, and two fields sharing a block would both change with
// an edit of one. The copy may move blocks: the field is looked up after it.
void store_memo(const ValueSlot& value, WorkArea& a, int field) {
  double x = value.real;
  // The range is tested before the cast, since casting a double that does not fit an int32_t is
  // undefined. Anything outside it becomes 0, which stores an empty memo.
  int32_t block = x >= 1 && x <= double(INT32_MAX) ? int32_t(x) : 0;
  int source = value.info;
  if (block != 0) {
    if (source < 0 || source >= MAX_WORK_AREAS) err_raise(ERR_DATA_TYPE);
    const WorkArea& from = work_areas[size_t(source)];
    if (!(from.flags & AREA_OPEN) || from.memo_file < 0) err_raise(ERR_DATA_TYPE);
    // Both the area and the block must match: the same block number held by another field of this
    // area is still copied.
    bool in_place = &from == &a && memo_field_block(a, field) == block;
    if (!in_place) block = memo_copy(from.memo_file, block, a);
  }
  memo_set_field_block(a, field, block);
}

}  // namespace

// Collects up to 16 digits in two integers, so the digits themselves gather no rounding, and
// applies the decimal point and exponent at the end. For "12.50" the digits give 1250 with two
// behind the point, and 1250 / 100 is 12.5. Blank text gives 0, and the scan stops at the first
// character that cannot belong to a number.
double field_text_to_double(const char* text, int length) {
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && text[i] == '-') {
    negative = true;
    ++i;
  } else if (i < length && text[i] == '+') {
    ++i;
  }
  bool point = false;
  int digits = 0, fraction = 0, exponent = 0;
  int32_t low = 0, high = 0;
  for (; i < length; ++i) {
    char c = text[i];
    if (c == '.') {
      point = true;
    } else if (digit(c)) {
      if (point) ++fraction;
      // Nine digits always fit an int32_t. The tenth moves them to high and starts low again:
      // 12345678901 becomes high 123456789 and low 1, joined below as 1 + 123456789 * 100.
      if (digits == 9) {
        high = low;
        low = 0;
      }
      ++digits;
      if (digits <= 16) low = low * 10 + (c - '0');
    } else if (c == 'E' || c == 'e') {
      ++i;
      bool minus = false;
      if (i < length && (text[i] == '-' || text[i] == '+')) minus = text[i++] == '-';
      int e = 0;
      // The cap keeps e from overflowing on a long run of digits; 100000 is already far beyond
      // SCALE_LIMIT.
      for (; i < length && digit(text[i]); ++i) e = std::min(e * 10 + (text[i] - '0'), 100000);
      exponent = minus ? -e : e;
      break;
    } else {
      break;
    }
  }
  if (negative) {
    low = -low;
    high = -high;
  }
  double value;
  if (digits <= 9) value = low;
  else if (digits <= 16) value = low + high * POWERS[digits - 9];
  else {
    value = low + high * POWERS[7];
    // Digits after the sixteenth were counted but not kept, so each one raises the exponent by
    // one. Those behind the point were counted in fraction as well, and the two cancel out.
    exponent += digits - 16;
  }
  int distance = exponent - fraction;
  bool up = distance > 0;
  distance = std::min(distance < 0 ? -distance : distance, SCALE_LIMIT);
  while (distance > 0) {
    // The table ends at 1e16, so larger distances go in steps: 20 is taken as 16 and then 4.
    // Dividing by a power of ten, which a double holds exactly up to here, avoids the error of
    // multiplying by an inexact fraction such as 0.01.
    int step = std::min(distance, 16);
    value = up ? value * POWERS[step] : value / POWERS[step];
    distance -= step;
  }
  result_slot = value;
  return result_slot;
}

// Returns 0 and leaves *out alone when a point or an exponent shows that the text needs the double
// scan. Other foreign characters just end the number, and blank text gives 0. The sum wraps at 32
// bits, so callers keep the length to nine digits or fewer.
int field_text_to_long(const char* text, int length, int32_t* out) {
  int i = 0;
  while (i < length && text[i] == ' ') ++i;
  bool negative = false;
  if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  uint32_t value = 0;
  for (; i < length; ++i) {
    char c = text[i];
    if (digit(c)) value = value * 10 + uint32_t(c - '0');
    else if (c == '.' || c == 'E' || c == 'e') return 0;
    else break;
  }
  *out = negative ? int32_t(0u - value) : int32_t(value);
  return 1;
}

namespace {

// The day number of YYYYMMDD when all eight are digits and the date is a
// real one from 1583 on (always inside the day range), by date_from_mdy's
// own formula; 0 for anything else, which then takes the full way.
double plain_date_day(const char* text) {
  int v[8];
  for (int i = 0; i < 8; ++i) {
    v[i] = text[i] - '0';
    // The unsigned compare also catches characters below '0', whose negative difference turns into
    // a huge value.
    if (unsigned(v[i]) > 9) return 0;
  }
  int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
  int month = v[4] * 10 + v[5], day = v[6] * 10 + v[7];
  static constexpr int8_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1583 || month < 1 || month > 12 || day < 1) return 0;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > DAYS[month - 1] + (month == 2 && leap)) return 0;
  // The year is counted from March, so the leap day falls at its end and month lengths follow one
  // formula; January and February belong to the year before. 1 March 2000 gives m 0, y 2000, cen
  // 20, ya 0 and 730485 + 0 + 0 + 1 + 1721119 = 2451605.
  int m = month > 2 ? month - 3 : month + 9, y = month > 2 ? year : year - 1;
  int cen = y / 100, ya = y - 100 * cen;
  return double((146097 * cen) / 4 + (1461 * ya) / 4 + (153 * m + 2) / 5 + day + 1721119);
}

}  // namespace

double field_text_to_date(const char* text) {
  // 0 can stand for "not plain" because a date accepted there has a day number far above it.
  if (double day = plain_date_day(text); day != 0) return result_slot = day;
  int32_t year = 0, month = 0, day = 0;
  // The results are not checked: a part holding a point or an E leaves its 0 in place, and
  // date_from_mdy decides what the three numbers mean.
  field_text_to_long(text, 4, &year);
  field_text_to_long(text + 4, 2, &month);
  field_text_to_long(text + 6, 2, &day);
  result_slot = date_from_mdy(month, day, year);
  return result_slot;
}

void field_put_number(uint8_t* dest, int length, int decimals, double x) {
  char out[NUM_TEXT_SIZE + 256];
  field_overflow |= num_format(out, x, length, decimals, 1);
  store_fixed(dest, out, length);
}

void field_put_date(uint8_t* dest, double day_number) { store_date(day_number, dest); }

namespace {

// The value of an N field: true with an integer when it fits 32 bits without
// decimals, else false with a double (the largest for a field of stars).
bool number_field(const char* bytes, const FieldEntry& f, int32_t& integer, double& real) {
  if (f.length > 0 && bytes[0] == '*') {
    real = DBL_MAX;
    return false;
  }
  // Nine characters hold at most 999999999, which fits 32 bits; ten might not, so longer fields
  // take the double scan. So does a short one written with an exponent, which field_text_to_long
  // refuses.
  if (f.decimals == 0 && f.length <= 9 && field_text_to_long(bytes, f.length, &integer)) return true;
  real = field_text_to_double(bytes, f.length);
  return false;
}

}  // namespace

double field_number_value_scanned(const char* bytes, const FieldEntry& f) {
  int32_t integer;
  double real;
  return number_field(bytes, f, integer, real) ? double(integer) : real;
}

// Returns 0 when SET FIELDS is on and the field is outside its list, else 1; the value is loaded
// either way. An area number raised by FIELD_NO_SYNC asks for the bytes as they stand, without the
// sync hook.
int field_load(ValueSlot& value, int area, int field) {
  if (area >= FIELD_NO_SYNC) area -= FIELD_NO_SYNC;
  else if (area != area_current)
    if (storage_hooks.sync_area) storage_hooks.sync_area(area);
  if (area < 0 || area >= MAX_WORK_AREAS) err_raise(ERR_VARIABLE_NOT_FOUND);
  const WorkArea& a = work_areas[size_t(area)];
  check_field(a, field);
  const FieldEntry& f = a.fields[field];
  const char* bytes = reinterpret_cast<const char*>(field_bytes(a, f));
  switch (f.type) {
    case 'C': {
      int n = std::min<int>(f.length, MAX_TEXT_LENGTH);
      std::memcpy(value.text, bytes, size_t(n));
      value.text[n] = 0;
      value.type = VT_CHAR;
      value.info = uint16_t(n);
      value.width = int16_t(n);
      break;
    }
    case 'N': {
      value.width = f.length;
      value.info = f.decimals;
      // An integer result has no decimals, so info goes back to 0; a double keeps the field's own
      // count.
      if (number_field(bytes, f, value.integer, value.real)) {
        value.type = VT_INTEGER;
        value.info = 0;
      } else {
        value.type = VT_NUMBER;
      }
      break;
    }
    case 'D':
      value.type = VT_DATE;
      value.real = f.length >= 8 ? field_text_to_date(bytes) : 0;
      value.width = 8;
      value.info = 0;
      break;
    case 'L': {
      char c = f.length ? bytes[0] : ' ';
      val_set_logical(value, c == 'T' || c == 't' || c == 'Y' || c == 'y');
      break;
    }
    case 'M':
      value.type = VT_MEMO;
      value.real = field_text_to_double(bytes, f.length);
      // Width and info carry the field index and the work area, because a block number means
      // nothing without its memo file. store_memo reads the area back from info to find the
      // source.
      value.width = int16_t(field);
      value.info = uint16_t(area);
      break;
    default: err_raise(ERR_FIELD_TYPE);
  }
  return (set_fields && f.out_of_list) ? 0 : 1;
}

void field_load_number(ValueSlot& value, int area, int field) {
  field_load(value, area, field);
  // Gives callers one numeric form to handle. A value that is not an integer stays as field_load
  // left it.
  if (value.type == VT_INTEGER) {
    value.real = value.integer;
    value.type = VT_NUMBER;
    value.info = 0;
  }
}

void field_store(ValueSlot& value, WorkArea& a, int field) {
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  if (!lock_record_held(a)) err_raise(ERR_RECORD_NOT_LOCKED);
  check_field(a, field);
  // This has to come before any byte of the record changes: the old keys are computed from the
  // record as it stands, and afterwards they could no longer be found.
  if (a.fields[field].index_mask) field_save_old_keys(a, field);
  a.flags2 |= AREA_FIELD_STORED;
  const FieldEntry& f = a.fields[field];
  uint8_t* dest = a.record + f.offset;
  bool match = value.type == f.type || (f.type == 'N' && value.type == VT_INTEGER);
  // Only the known field types report a wrong value type here; an unknown one goes on to the
  // switch and raises its own error.
  if (!match && (f.type == 'C' || f.type == 'N' || f.type == 'D' || f.type == 'L' || f.type == 'M'))
    err_raise(ERR_DATA_TYPE);
  switch (f.type) {
    case 'C': {
      // A longer text is cut to the field, and a shorter one is filled with blanks so nothing of
      // the old value shows behind it.
      int n = std::min<int>(value.info, f.length);
      std::memcpy(dest, value.text, size_t(n));
      std::memset(dest + n, ' ', size_t(f.length - n));
      break;
    }
    case 'D':
      if (f.length >= 8) store_date(value.real, dest);
      break;
    case 'L':
      if (f.length) dest[0] = value.info ? 'T' : 'F';
      break;
    case 'M': store_memo(value, a, field); break;
    case 'N': store_number(value, dest, f); break;
    default: err_raise(ERR_FIELD_TYPE);
  }
}

void field_save_old_keys(WorkArea& a, int field) {
  uint32_t mask = a.fields[field].index_mask;
  // Bit n of the mask stands for index slot n: a mask of 5 visits slots 0 and 2, and the loop ends
  // once no bits are left.
  for (int slot = 0; mask; ++slot, mask >>= 1) {
    if (!(mask & 1)) continue;
    int owner = index_owner(slot);
    if (owner < 0 || owner >= MAX_WORK_AREAS) continue;
    WorkArea& o = work_areas[size_t(owner)];
    // A key already saved must stay. After the first store the record holds new bytes, and
    // computing the key again would replace the old key with one the index does not have.
    if ((o.flags & AREA_APPENDED) || (o.saved_key_mask & (1u << slot))) continue;
    ValueSlot key{};
    IndexLock lock(slot);
    {
      // The key is evaluated with the index's owner as the current area, which need not be the
      // area being stored to. The inner block ends that switch before the key is copied, while the
      // index lock lasts for the whole pass.
      CurrentArea switch_to(owner);
      index_eval_key(slot, key);
    }
    std::memcpy(index_old_key(slot), key.text, size_t(index_key_length(slot)));
    o.saved_key_mask |= 1u << slot;
  }
}

int field_display_text(WorkArea& a, int field, char* buffer, int entry) {
  // Unlike a load, a closed area or a bad field number raises nothing here: it returns 0 and
  // leaves the buffer alone.
  if (!(a.flags & AREA_OPEN) || field < 0 || field >= a.field_count) return 0;
  const FieldEntry& f = a.fields[field];
  const char* bytes = reinterpret_cast<const char*>(field_bytes(a, f));
  std::memcpy(buffer, bytes, f.length);
  switch (f.type) {
    case 'C':
    case 'N':
      // A zero byte inside the field would end the text early for the reader, so it is shown as a
      // blank.
      for (int i = 0; i < f.length; ++i)
        if (buffer[i] == 0) buffer[i] = ' ';
      if (f.type == 'N' && entry && f.decimals) {
        // The place of the point in an empty entry field: length 8 with 2 decimals gives position
        // 5, leaving two places behind it. A character already there is kept.
        int at = f.length - f.decimals - 1;
        if (at >= 0 && buffer[at] == ' ') buffer[at] = '.';
      }
      buffer[f.length] = 0;
      return f.length;
    case 'D': {
      double day = f.length >= 8 ? field_text_to_date(bytes) : 0;
      date_to_text(buffer, day);
      return int(std::strlen(buffer));
    }
    case 'L':
      // Entry shows the stored character itself, so an unset field stays blank; the display form
      // turns anything but T or Y, in either case, into .F.
      if (entry) {
        buffer[0] = f.length ? bytes[0] : ' ';
        buffer[1] = 0;
        return 1;
      }
      {
        char c = f.length ? bytes[0] : ' ';
        std::strcpy(buffer, (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? ".T." : ".F.");
      }
      return 3;
    case 'M': std::strcpy(buffer, entry ? "Прим"_cp : "Memo"); return 4;
    default: buffer[0] = 0; return f.type;
  }
}

// The return value depends on the type: 0 for text, the truth for a logical, the number of
// decimals for a number. Any other type is handed back with the value untouched.
int field_parse_text(ValueSlot& value, const char* text, int type) {
  int length = int(strnlen(text, MAX_TEXT_LENGTH));
  switch (type) {
    case 'C':
      std::memcpy(value.text, text, size_t(length));
      value.text[length] = 0;
      value.type = VT_CHAR;
      value.info = uint16_t(length);
      return 0;
    case 'L': {
      bool truth = text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y';
      val_set_logical(value, truth);
      return truth ? 1 : 0;
    }
    case 'N': {
      const char* point = static_cast<const char*>(std::memchr(text, '.', size_t(length)));
      // Everything behind the point counts: "12.50" has length 5 and its point at 2, so 5 - 2 - 1
      // gives 2 decimals, and the width is 5.
      int decimals = point ? int(text + length - point - 1) : 0;
      val_set_number(value, field_text_to_double(text, length), length, decimals);
      return decimals;
    }
    default: return type;
  }
}
