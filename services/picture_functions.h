// The function letters of the last parsed picture: eleven words that SAY,
// GET, READ, the field editor and the date conversion read after a parse.
#pragma once
#include <cstdint>

inline constexpr uint16_t PICT_S_MAX = 255;  // widest S window

struct PictureFunctions {
  uint16_t c = 0;      // @C: " CR" behind a positive number (SAY, TRANSFORM)
  uint16_t x = 0;      // @X: " DB" behind a negative number, shown without its sign
  uint16_t paren = 0;  // @(: a negative number in parentheses
  uint16_t b = 0;      // @B: a number left-justified
  uint16_t z = 0;      // @Z: a zero number shown as blanks
  uint16_t d = 0;      // @D: the date template; the next date conversion uses SET DATE
  uint16_t e = 0;      // @E: day/month/year; the next date conversion is British
  uint16_t a = 0;      // @A: the editor takes letters only
  uint16_t upper = 0;  // @!: Latin letters of a text shown and entered in upper case
  uint16_t r = 0;      // @R: template literals are inserted, not put over the value
  uint16_t s = 0;      // @Sn: scrolling width of a text, 0 = none
};

extern PictureFunctions picture_functions;
