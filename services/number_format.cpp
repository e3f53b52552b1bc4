// Number formatting: fixed notation, the exponent form and stars.
// Digits come from IEEE double arithmetic without wider intermediates, so the
// same value always shows the same text. The scaled fast path is computed in
// 64 bits, which keeps 65535.5 at 0 decimals from wrapping (it shows 65536).
#include "services/number_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double POWERS_OF_TEN[17] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7, 1e8,
                                      1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
// 0.5 x 10^-k; one entry beyond the sixteenth so that the 0.05 form of k = 16 exists.
constexpr double HALF_UNITS[18] = {5e-1,  5e-2,  5e-3,  5e-4,  5e-5,  5e-6,  5e-7,  5e-8,  5e-9,
                                   5e-10, 5e-11, 5e-12, 5e-13, 5e-14, 5e-15, 5e-16, 5e-17, 5e-18};
// Largest binary exponent that the scaled integer path takes, by decimals 0..8.
constexpr int FAST_PATH_LIMIT[9] = {30, 26, 23, 20, 16, 13, 10, 6, 3};

constexpr int MAX_DIGITS = 253;     // digits in one text
constexpr int SIGNIFICANT = 16;     // digits taken from the number
constexpr int STAR_EXPONENT = 328;  // 2^328 and beyond (and Inf, NaN) show as stars
constexpr char STARS[] = "**********";

int fill_stars(char* out, int w) {
  w = std::max(w, 0);
  std::memset(out, '*', static_cast<size_t>(w));
  out[w] = 0;
  return w;
}

// Text right-aligned in w blanks (or in full when longer).
void right_align(char* out, const char* text, int length, int w) {
  int pad = std::max(w - length, 0);
  std::memset(out, ' ', static_cast<size_t>(pad));
  std::memcpy(out + pad, text, static_cast<size_t>(length));
  out[pad + length] = 0;
}

// Decimal digits of v, at least min_digits of them; returns the count.
int write_u64(char* out, uint64_t v, int min_digits) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < min_digits) tmp[n++] = '0';
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

// Exact decimal digits of a whole non-negative double; 0 gives no digits.
int integer_digits(double ip, char* out) {
  if (ip == 0) return 0;
  if (ip < 9007199254740992.0) return write_u64(out, static_cast<uint64_t>(ip), 1);
  // Beyond 2^53 the exact decimal value; only its first 16 digits are shown.
  int n = std::snprintf(out, 120, "%.0f", ip);
  return std::clamp(n, 0, 119);
}

// Fixed notation of a non-negative finite x below 2^328 (no sign).
int unsigned_to_text(double x, int d, char* out, int round) {
  char* p = out;
  if (d <= 8 && num_exponent(x) <= FAST_PATH_LIMIT[d]) {
    double scaled = (d == 0 ? x : x * POWERS_OF_TEN[d]) + (round ? 0.5 : 0.05);
    auto n = static_cast<uint64_t>(scaled);
    char digits[24];
    int count = write_u64(digits, n, d + 1);
    int whole = count - d;
    std::memcpy(p, digits, static_cast<size_t>(whole));
    p += whole;
    if (d > 0) {
      *p++ = '.';
      std::memcpy(p, digits + whole, static_cast<size_t>(d));
      p += d;
    }
    *p = 0;
    return static_cast<int>(p - out);
  }
  double ip = std::floor(x);
  double frac = x - ip;
  char idig[128];
  int ni = integer_digits(ip, idig);
  if (ni + d <= SIGNIFICANT) {
    int k = std::min(d, SIGNIFICANT - ni);
    frac += HALF_UNITS[round ? k : k + 1];
    if (frac >= 1.0) {
      frac = 0;
      ip += 1;
      ni = integer_digits(ip, idig);
    }
  }
  int written = 0;  // digits put out so far
  int taken = 0;    // digits that came from the number
  auto put = [&](int digit) {
    *p++ = static_cast<char>(taken < SIGNIFICANT ? '0' + digit : '0');
    ++taken;
    ++written;
  };
  if (ni == 0) {
    *p++ = '0';
    ++written;
  }
  for (int i = 0; i < ni && written < MAX_DIGITS; ++i) put(idig[i] - '0');
  if (d > 0 && written < MAX_DIGITS) {
    *p++ = '.';
    for (int i = 0; i < d && written < MAX_DIGITS; ++i) {
      frac *= 10.0;
      int digit = static_cast<int>(frac);
      frac -= digit;
      put(digit);
    }
  }
  *p = 0;
  return static_cast<int>(p - out);
}

}  // namespace

int num_exponent(double x) {
  auto bits = std::bit_cast<uint64_t>(x);
  return static_cast<int>((bits >> 52) & 0x7FF) - 1023;
}

int num_sign(double x) {
  auto bits = std::bit_cast<uint64_t>(x);
  if ((bits >> 48) == 0) return 0;
  return (bits >> 63) ? -1 : 1;
}

int num_to_text(double x, int d, char* out, int round) {
  d = std::clamp(d, 0, MAX_DIGITS);
  char* p = out;
  int e = num_exponent(x);
  if (e < -47) {
    *p++ = '0';
    if (d > 0) {
      *p++ = '.';
      std::memset(p, '0', static_cast<size_t>(d));
      p += d;
    }
    *p = 0;
    return static_cast<int>(p - out);
  }
  bool negative = std::signbit(x) && !std::isnan(x);
  if (negative) {
    *p++ = '-';
    x = -x;
  }
  if (e >= STAR_EXPONENT) {
    std::memcpy(p, STARS, 10);
    p += 10;
    if (d > 0) {
      *p++ = '.';
      int n = std::min(d, MAX_DIGITS - 10);
      std::memset(p, '*', static_cast<size_t>(n));
      p += n;
    }
    *p = 0;
    return static_cast<int>(p - out);
  }
  int length = unsigned_to_text(x, d, p, round);
  if (negative && std::strspn(p, "0.") == static_cast<size_t>(length)) {
    std::memmove(out, p, static_cast<size_t>(length) + 1);
    return length;
  }
  return length + (negative ? 1 : 0);
}

int num_format_exponent(char* out, double x, int m) {
  m = std::clamp(m, 0, MAX_DIGITS);
  char* p = out;
  *p++ = std::signbit(x) ? '-' : ' ';
  *p++ = '.';
  x = std::fabs(x);
  char digits[64] = {0};
  int exponent = 0;
  if (x != 0 && std::isfinite(x)) {
    // d.ddd...e+XX carries the exact digits; 0.ddd form is one power higher.
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.40e", x);
    digits[0] = buf[0];
    std::memcpy(digits + 1, buf + 2, 40);
    exponent = std::atoi(buf + 43) + 1;
  } else {
    std::memset(digits, '0', 41);
  }
  for (int i = 0; i < m; ++i) *p++ = i < SIGNIFICANT ? digits[i] : '0';
  *p++ = 'E';
  *p++ = exponent < 0 ? '-' : '+';
  int magnitude = std::abs(exponent);
  if (magnitude > 99) {
    *p++ = '*';
    *p++ = '*';
  } else {
    *p++ = static_cast<char>('0' + magnitude / 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
  }
  *p = 0;
  return static_cast<int>(p - out);
}

int num_format(char* out, double x, int w, int d, int fixed) {
  w = std::max(w, 0);
  d = std::max(d, 0);
  int e = num_exponent(x);
  if (e >= STAR_EXPONENT) {
    fill_stars(out, w);
    return 1;
  }
  if (e >= 64) {
    int m = 13;
    int result = 0;
    if (fixed) {
      if (w < 7) {
        fill_stars(out, w);
        return 1;
      }
      if (w < 19) {
        m = w - 6;
        result = 1;
      }
    }
    char text[32];
    int length = num_format_exponent(text, x, m);
    right_align(out, text, length, fixed ? w : std::min(length, 40));
    return result;
  }
  char text[NUM_TEXT_SIZE];
  for (;;) {
    int length = num_to_text(x, d, text, 1);
    int excess = length - w;
    if (excess <= 0) {
      right_align(out, text, length, w);
      return 0;
    }
    if (!fixed) {
      std::memcpy(out, text, static_cast<size_t>(length) + 1);
      return 0;
    }
    // First give up a leading zero (0.5 -> .5, -0.5 -> -.5).
    int zero = text[0] == '-' ? 1 : 0;
    if (text[zero] == '0' && text[zero + 1] == '.') {
      std::memmove(text + zero, text + zero + 1, static_cast<size_t>(length - zero));
      --length;
      if (--excess == 0) {
        std::memcpy(out, text, static_cast<size_t>(length) + 1);
        return 0;
      }
    }
    // Then decimals, and the point with the last of them.
    if (d > 0 && excess <= d + 1) {
      d = std::max(d - excess, 0);
      continue;
    }
    if (w < 7) fill_stars(out, w);
    else num_format_exponent(out, x, w - 6);
    return 1;
  }
}

int num_format_long(char* out, int32_t v, int w, int fixed) {
  w = std::max(w, 0);
  char text[16];
  int length = 0;
  int64_t wide = v;
  if (wide < 0) text[length++] = '-';
  length += write_u64(text + length, static_cast<uint64_t>(wide < 0 ? -wide : wide), 1);
  if (length <= w) {
    right_align(out, text, length, w);
    return 0;
  }
  if (!fixed) {
    std::memcpy(out, text, static_cast<size_t>(length));
    out[length] = 0;
    return 0;
  }
  if (w < 7) fill_stars(out, w);
  else num_format_exponent(out, static_cast<double>(v), w - 6);
  return 1;
}
