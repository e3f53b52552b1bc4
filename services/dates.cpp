// Dates and times. The calendar arithmetic is the integer algorithm of Tantzen
// (1963); every invalid date, text or day number gives the blank date.
#include "services/dates.h"

#include <cstring>

#include "platform/cp866.h"
#include "platform/dos.h"
#include "services/picture_functions.h"

// Converts between calendar dates, day numbers and texts. date_from_mdy and date_split are the two
// directions of the arithmetic, and functions that take a day number go through date_split, which
// turns an invalid one into zeros. date_parse and date_to_text get their format from take_format,
// which also uses up the one-shot flags in picture_functions. After set_date_format or set_century
// changes, date_set_picture has to run, because blank dates are drawn from date_picture.
int set_date_format = DATE_AMERICAN;
bool set_century = false;
char date_picture[11] = "99/99/99";

namespace {

// Indexed by the weekday from date_split, where 0 is Sunday.
constexpr const char* WEEKDAY_NAMES[7] = {"Воскресенье"_cp, "Понедельник"_cp, "Вторник"_cp, "Среда"_cp,
                                          "Четверг"_cp,     "Пятница"_cp,     "Суббота"_cp};
constexpr const char* MONTH_NAMES[12] = {"Январь"_cp,   "Февраль"_cp, "Март"_cp,   "Апрель"_cp,
                                         "Май"_cp,      "Июнь"_cp,    "Июль"_cp,   "Август"_cp,
                                         "Сентябрь"_cp, "Октябрь"_cp, "Ноябрь"_cp, "Декабрь"_cp};

struct FormatInfo {
  char separator;
  const char* picture;
  const char* picture_century;
};
// The rows stand in DateFormat order, since the format number is the index.
constexpr FormatInfo FORMATS[6] = {{'/', "99/99/99", "99/99/9999"}, {'.', "99.99.99", "9999.99.99"},
                                   {'/', "99/99/99", "99/99/9999"}, {'-', "99-99-99", "99-99-9999"},
                                   {'/', "99/99/99", "99/99/9999"}, {'.', "99.99.99", "99.99.9999"}};

// The integer part of a day number when it is a valid date, else 0. The
// range test also refuses NaN, infinities and huge exponents.
int32_t valid_day(double day_number) {
  // Adding 1.0 lets a fraction on the last day through: 5373484.5 passes and is cut to 5373484. No
  // valid day is 0, so 0 can mean invalid.
  if (!(day_number >= DATE_MIN_DAY && day_number < DATE_MAX_DAY + 1.0)) return 0;
  return static_cast<int32_t>(day_number);
}

// The format in force for one conversion: @E forces BRITISH once.
int take_format() {
  int format = set_date_format;
  if (picture_functions.e) format = DATE_BRITISH;
  // Both flags last for one conversion, so call this once per conversion, even when the date turns
  // out blank.
  picture_functions.e = false;
  picture_functions.d = false;
  return format;
}

void put_two(char* out, int value) {
  out[0] = char('0' + (value / 10) % 10);
  out[1] = char('0' + value % 10);
}

}  // namespace

// Counts years from March, which puts the leap day at the end of the year, then adds the days of
// whole centuries, years and months. For 15 October 1582, m = 7, cen = 15 and ya = 82: 547863 +
// 29950 + 214 + 15 + 1721119 = 2299161.
double date_from_mdy(int month, int day, int year) {
  int m = month, y = year;
  if (m > 2) {
    m -= 3;
  } else {
    m += 9;
    y -= 1;
  }
  int64_t cen = y / 100;
  int64_t ya = y - 100 * cen;
  int64_t j = (146097 * cen) / 4 + (1461 * ya) / 4 + (153 * int64_t(m) + 2) / 5 + day + 1721119;
  if (j < DATE_MIN_DAY || j > DATE_MAX_DAY) return 0.0;
  int bm, bd, by, wd;
  // Splitting the result back catches days the month does not have: 30 February 2023 comes out as
  // 2 March and is refused. A month or day of 0 fails the same way.
  if (!date_split(double(j), bm, bd, by, wd) || bm != month || bd != day || by != year) return 0.0;
  return double(j);
}

// Returns 1 for a valid day. Otherwise it returns 0 with all four outputs zeroed, which date_day,
// date_month and date_year pass on as their result.
int date_split(double day_number, int& month, int& day, int& year, int& weekday) {
  int32_t jd = valid_day(day_number);
  if (jd == 0) {
    month = day = year = weekday = 0;
    return 0;
  }
  // Day 2299161 gives 2299162 % 7 = 5, a Friday.
  weekday = (jd + 1) % 7;
  int64_t j = jd - 1721119;
  int64_t cen = (4 * j - 1) / 146097;
  j = 4 * j - 1 - 146097 * cen;
  int64_t d = j / 4;
  j = (4 * d + 3) / 1461;
  d = 4 * d + 3 - 1461 * j;
  d = (d + 4) / 4;
  int64_t m = (5 * d - 3) / 153;
  d = 5 * d - 3 - 153 * m;
  day = int((d + 5) / 5);
  year = int(100 * cen + j);
  // m counts from March = 0, so 10 and 11 are January and February of the next calendar year.
  if (m < 10) {
    month = int(m + 3);
  } else {
    month = int(m - 9);
    year += 1;
  }
  return 1;
}

// Digits accumulate saturating at 32 bits, so an over-long year cannot wrap
// into a valid one. Blanks are passed over anywhere; the first other
// character ends the number and is consumed.
uint32_t date_scan_number(const char*& pos, bool& found) {
  uint32_t value = 0;
  while (*pos) {
    char c = *pos;
    if (c == ' ') {
      ++pos;
    } else if (c >= '0' && c <= '9') {
      found = true;
      // 429496728 * 10 + 9 still fits in 32 bits; above that the value sticks at the maximum.
      value = value > 429496728u ? 0xFFFFFFFFu : value * 10 + uint32_t(c - '0');
      ++pos;
    } else {
      ++pos;
      break;
    }
  }
  return value;
}

// The return value tells only whether the text held a digit; an impossible date still returns 1,
// with day_number 0.
int date_parse(double& day_number, const char* text) {
  int format = take_format();
  bool found = false;
  const char* pos = text;
  uint32_t a = date_scan_number(pos, found);
  uint32_t b = date_scan_number(pos, found);
  uint32_t c = date_scan_number(pos, found);
  uint32_t month, day, year;
  if (format == DATE_AMERICAN) {
    month = a, day = b, year = c;
  } else if (format == DATE_ANSI) {
    year = a, month = b, day = c;
  } else {
    day = a, month = b, year = c;
  }
  // A missing year scans as 0 and so becomes 1900.
  if (year < 100) year += 1900;
  // Tested while still unsigned, since a saturated number would not survive the conversion to int.
  if (month > 12 || day > 31 || year > 99999) {
    day_number = 0.0;
  } else {
    day_number = date_from_mdy(int(month), int(day), int(year));
  }
  return found ? 1 : 0;
}

// out needs 11 bytes with the century and 9 without, including the terminator.
void date_put_digits(char* out, int first, int second, int year, char separator) {
  put_two(out, first);
  out[2] = separator;
  put_two(out + 3, second);
  out[5] = separator;
  if (set_century) {
    put_two(out + 6, year / 100);
    put_two(out + 8, year % 100);
    out[10] = 0;
  } else {
    put_two(out + 6, year % 100);
    out[8] = 0;
  }
}

void date_to_text(char* out, double day_number) {
  int format = take_format();
  int month, day, year, weekday;
  if (format < 0 || format > 5 || !date_split(day_number, month, day, year, weekday)) {
    std::size_t n = std::strlen(date_picture);
    // Keeps the separators and blanks the digits, so a blank date is as wide as date_picture.
    for (std::size_t i = 0; i < n; ++i) out[i] = date_picture[i] == '9' ? ' ' : date_picture[i];
    out[n] = 0;
    return;
  }
  char sep = FORMATS[format].separator;
  switch (format) {
    case DATE_AMERICAN: date_put_digits(out, month, day, year, sep); break;
    case DATE_ANSI: {
      int k = 0;
      if (set_century) {
        put_two(out, year / 100);
        // The century shifts everything after it by two places: 99.12.31 becomes 1999.12.31.
        k = 2;
      }
      put_two(out + k, year % 100);
      out[k + 2] = sep;
      put_two(out + k + 3, month);
      out[k + 5] = sep;
      put_two(out + k + 6, day);
      out[k + 8] = 0;
      break;
    }
    default: date_put_digits(out, day, month, year, sep); break;
  }
}

void date_set_picture() {
  if (set_date_format < 0 || set_date_format > 5) return;
  const FormatInfo& f = FORMATS[set_date_format];
  // The longest picture, ten characters and the terminator, exactly fills date_picture.
  std::strcpy(date_picture, set_century ? f.picture_century : f.picture);
}

void date_day(double& result, double day_number) {
  int m, d, y, w;
  date_split(day_number, m, d, y, w);
  result = d;
}

void date_month(double& result, double day_number) {
  int m, d, y, w;
  date_split(day_number, m, d, y, w);
  result = m;
}

void date_year(double& result, double day_number) {
  int m, d, y, w;
  date_split(day_number, m, d, y, w);
  result = y;
}

void date_dow(double& result, double day_number) {
  int m, d, y, w;
  // Sunday is 1 here, which leaves 0 for a blank date; w alone is 0 in both cases.
  result = date_split(day_number, m, d, y, w) ? w + 1 : 0;
}

// A blank or invalid date has no weekday or month: the empty text.
void date_cdow_text(char* out, double day_number) {
  int m, d, y, w;
  std::strcpy(out, date_split(day_number, m, d, y, w) ? WEEKDAY_NAMES[w] : "");
}

void date_cmonth_text(char* out, double day_number) {
  int m, d, y, w;
  // The test must come first, because an invalid date leaves m at 0 and the index at -1.
  std::strcpy(out, date_split(day_number, m, d, y, w) ? MONTH_NAMES[m - 1] : "");
}

void date_dos_today(int& year, int& month, int& day) {
  DosDate d = dos_get_date();
  year = d.year;
  month = d.month;
  day = d.day;
}

void date_time_text(char* out, bool hundredths) {
  // One reading supplies all the fields, so they belong to the same moment. out needs 12 bytes
  // with hundredths, else 9.
  DosTime t = dos_get_time();
  put_two(out, t.hour);
  out[2] = ':';
  put_two(out + 3, t.minute);
  out[5] = ':';
  put_two(out + 6, t.second);
  if (hundredths) {
    out[8] = '.';
    put_two(out + 9, t.hundredths);
    out[11] = 0;
  } else {
    out[8] = 0;
  }
}
