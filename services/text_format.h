// Text formatter: the program's own small printf for messages, status texts
// and file records. A conversion is '%', an optional '-' (left-aligned), an
// optional '0' (fill with '0'), a width, '.' and a precision, an optional
// 'l', and a letter: d (16-bit signed, 32-bit after l), u (16-bit unsigned),
// c (the low byte), s (text, cut to the precision), b (text and a count: at
// most count characters of the text); any other letter, '%' included, is
// itself. Letters are accepted in either case.
//
// Arguments are typed (numbers and texts) instead of 16-bit words; the
// destination is bounded: the result is cut to fit and always ends in a
// zero byte.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

struct FmtArg {
  bool is_text;
  int32_t number;
  const char* text;
  template <std::integral T> constexpr FmtArg(T v) : is_text(false), number(int32_t(v)), text(nullptr) {}
  constexpr FmtArg(const char* t) : is_text(true), number(0), text(t) {}
};

// The argument list position.
struct FmtArgs {
  std::span<const FmtArg> list;
  std::size_t next;
};

using FmtSink = void (*)(void* context, const char* text, std::size_t count);

// The buffer sink's context: the current end and the last usable byte.
struct FmtBuffer {
  char* end;
  char* limit;  // one byte is always kept for the zero
};

void fmt_format(const char* format, FmtArgs& args, FmtSink sink, void* context);
const char* fmt_conversion(const char* text, FmtArgs& args, FmtSink sink, void* context);
int fmt_parse_int(const char* text, int16_t* out);
void fmt_sink_buffer(void* context, const char* text, std::size_t count);

// Formats into dest (cut to dest.size() - 1 characters, zero-terminated);
// returns the length written without the zero.
int fmt_format_list(std::span<char> dest, const char* format, std::span<const FmtArg> args);

template <class... A> int fmt_format_to_buffer(std::span<char> dest, const char* format, const A&... args) {
  const FmtArg list[sizeof...(A) + 1] = {FmtArg(args)..., FmtArg(0)};
  return fmt_format_list(dest, format, std::span<const FmtArg>(list, sizeof...(A)));
}
