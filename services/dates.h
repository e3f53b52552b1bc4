// Dates and times: day numbers (Julian day numbers in a double, 0 = blank),
// calendar conversion, CTOD/DTOC texts by the SET DATE format, the Russian
// weekday and month names, and the DOS date and time.
#pragma once
#include <cstdint>

inline constexpr int32_t DATE_MIN_DAY = 2299161;  // 15 October 1582
inline constexpr int32_t DATE_MAX_DAY = 5373484;  // 31 December 9999

enum DateFormat { DATE_AMERICAN, DATE_ANSI, DATE_BRITISH, DATE_ITALIAN, DATE_FRENCH, DATE_GERMAN };

extern int set_date_format;    // SET DATE, 0..5
extern bool set_century;       // SET CENTURY
extern char date_picture[11];  // "99/99/99" at start

double date_from_mdy(int month, int day, int year);
int date_split(double day_number, int& month, int& day, int& year, int& weekday);
int date_parse(double& day_number, const char* text);
uint32_t date_scan_number(const char*& pos, bool& found);
void date_to_text(char* out, double day_number);
void date_put_digits(char* out, int first, int second, int year, char separator);
void date_set_picture();
void date_day(double& result, double day_number);
void date_month(double& result, double day_number);
void date_year(double& result, double day_number);
void date_dow(double& result, double day_number);
void date_cdow_text(char* out, double day_number);
void date_cmonth_text(char* out, double day_number);
void date_dos_today(int& year, int& month, int& day);
void date_time_text(char* out, bool hundredths);
