// SDF and DELIMITED lines: building one from a record's fields, cutting
// one into items, and filling a record from one.
#include "engine/text_files.h"

#include <algorithm>
#include <cstring>

#include "storage/field_codec.h"
#include "services/dates.h"

namespace {

std::string_view field_view(const WorkArea& a, const FieldEntry& f) {
  return {reinterpret_cast<const char*>(a.record + f.offset), f.length};
}

std::string_view trim_right(std::string_view v) {
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  return v;
}

std::string_view trim_left(std::string_view v) {
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  return v;
}

// A value between delimiters, each delimiter inside it doubled.
void put_delimited(std::string& line, std::string_view v, char delimiter) {
  line += delimiter;
  for (char c : v) {
    line += c;
    if (c == delimiter) line += delimiter;
  }
  line += delimiter;
}

// Under WITH BLANK values go bare, unless they would not read back so.
void put_guarded(std::string& line, std::string_view v, char delimiter) {
  if (v.find(' ') != std::string_view::npos || (!v.empty() && v.front() == delimiter))
    put_delimited(line, v, delimiter);
  else line += v;
}

void put_delimited_field(std::string& line, const FieldEntry& f, std::string_view v,
                         const TextFormat& format) {
  const char delimiter = char(format.delimiter);
  const bool blank_separated = format.separator == ' ';
  switch (f.type) {
    case 'C':
      if (blank_separated) put_guarded(line, trim_right(v), delimiter);
      else put_delimited(line, trim_right(v), delimiter);
      break;
    case 'L': line += trim_right(v); break;
    case 'N': line += trim_left(v); break;
    default:  // a date's 8 characters
      if (blank_separated) put_guarded(line, v, delimiter);
      else line += v;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool valid_date_text(const char* p, int n) {
  if (n != 8) return false;
  for (int i = 0; i < 8; ++i)
    if (!is_digit(p[i])) return false;
  auto digits = [&](int at, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) v = v * 10 + (p[at + i] - '0');
    return v;
  };
  int year = digits(0, 4), month = digits(4, 2), day = digits(6, 2);
  if (year <= 1582) return date_from_mdy(month, day, year) != 0;  // the calendar reform's year
  static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > days[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month != 2 || day < 29 || leap;
}

constexpr int EXACT_DIGITS = 15;  // a double holds every number of this many digits

// Whether the text is already what formatting its value into the field
// gives: right-aligned, the field's decimals, no leading zero, a minus
// only before a value other than zero, few enough digits to be exact.
bool in_stored_form(const char* p, int n, const FieldEntry& f) {
  if (n != f.length) return false;
  int i = 0;
  while (i < n && p[i] == ' ') ++i;
  bool negative = i < n && p[i] == '-';
  if (negative) ++i;
  int first = i;
  bool nonzero = false;
  for (; i < n && is_digit(p[i]); ++i) nonzero |= p[i] != '0';
  int whole = i - first;
  if (whole == 0 || (whole > 1 && p[first] == '0')) return false;
  int significant = whole;
  if (f.decimals > 0) {
    if (i >= n || p[i] != '.') return false;
    ++i;
    for (int d = 0; d < f.decimals; ++d, ++i) {
      if (i >= n || !is_digit(p[i])) return false;
      nonzero |= p[i] != '0';
    }
    significant += f.decimals;
  }
  return i == n && significant <= EXACT_DIGITS && (nonzero || !negative);
}

// One item (SDF piece or DELIMITED item) into its field of a blank record.
void put_field(WorkArea& a, const FieldEntry& f, const char* item, int n) {
  uint8_t* dest = a.record + f.offset;
  switch (f.type) {
    case 'N':
      if (in_stored_form(item, n, f)) std::memcpy(dest, item, size_t(n));
      else field_put_number(dest, f.length, f.decimals, field_text_to_double(item, n));
      return;
    case 'D':
      // Anything but a whole valid date would be no date the field can hold.
      if (valid_date_text(item, n)) std::memcpy(dest, item, 8);
      return;
    default: std::memcpy(dest, item, size_t(std::min<int>(f.length, n)));
  }
}

}  // namespace

void text_format_line(const FieldPairList& list, const TextFormat& format, std::string& line) {
  for (int i = 0; i < list.count; ++i) {
    const FieldPair& p = list.pairs[size_t(i)];
    const WorkArea& a = work_areas[p.source_area];
    const FieldEntry& f = a.fields[p.source_field];
    if (f.type == 'M') continue;
    std::string_view v = field_view(a, f);
    if (!format.delimited) {
      line += v;
      continue;
    }
    put_delimited_field(line, f, v, format);
    if (i + 1 < list.count) line += char(format.separator);
  }
}

const char* table_split_delimited(char* item, int& length, const char* pos, const char* end,
                                  const TextFormat& format) {
  const char delimiter = char(format.delimiter);
  const char separator = char(format.separator);
  length = 0;
  auto keep = [&](char c) {
    if (length < TEXT_ITEM_MAX) item[length++] = c;
  };
  if (pos < end && *pos == delimiter) {
    for (++pos; pos < end; ++pos) {
      if (*pos != delimiter) {
        keep(*pos);
        continue;
      }
      if (pos + 1 < end && pos[1] == delimiter) {
        keep(delimiter);
        ++pos;
        continue;
      }
      ++pos;  // the closing delimiter
      break;
    }
  } else {
    for (; pos < end && *pos != separator; ++pos) keep(*pos);
  }
  if (pos < end && *pos == separator) ++pos;
  return pos;
}

void text_read_line(WorkArea& a, const uint8_t* fields, int count, const char* line, int length,
                    const TextFormat& format) {
  const char* pos = line;
  const char* end = line + length;
  char item[TEXT_ITEM_MAX + 1];
  for (int i = 0; i < count && pos < end; ++i) {
    const FieldEntry& f = a.fields[fields[i]];
    if (f.type == 'M') continue;
    if (format.delimited) {
      int n = 0;
      pos = table_split_delimited(item, n, pos, end, format);
      put_field(a, f, item, n);
    } else {
      int n = int(std::min<ptrdiff_t>(f.length, end - pos));
      put_field(a, f, pos, n);
      pos += n;
    }
  }
}
