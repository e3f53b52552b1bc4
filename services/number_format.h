// Number formatting: every number shown or written as text passes through
// here (?, DISPLAY, numeric fields, STR(), TRANSFORM(), COPY text files, %ld).
// Fixed notation with decimal rounding, right-aligned in a field, falling back
// to an exponent form " .dddE+xx" or to a field of stars.
//
// Infinities and NaNs have one behaviour: they are shown as stars everywhere.
#pragma once
#include <cstdint>

// Room that num_to_text may need: 253 digits, sign, point and terminator.
inline constexpr int NUM_TEXT_SIZE = 260;

// Unbiased power-of-two exponent (bits 52..62 minus 1023); 0 gives -1023.
int num_exponent(double x);
// 0 when the top 16 bits of the double are zero, -1 when negative, else 1.
int num_sign(double x);

// x in fixed notation with d decimals, zero-terminated, no blanks added.
// round 1: halves away from zero; round 0: only 0.05 of the last unit added.
// out must hold NUM_TEXT_SIZE bytes. Returns the length.
int num_to_text(double x, int d, char* out, int round);

// x right-aligned in w characters with d decimals. With fixed the text is
// exactly w characters. Returns 0 for fixed notation or the full exponent
// form, 1 for a shortened exponent form or stars. out must hold
// max(w, NUM_TEXT_SIZE) + 1 bytes.
int num_format(char* out, double x, int w, int d, int fixed);

// The exponent form with m mantissa digits; returns its length (m + 6).
int num_format_exponent(char* out, double x, int m);

// A 32-bit integer right-aligned in w; result as num_format.
int num_format_long(char* out, int32_t v, int w, int fixed);
