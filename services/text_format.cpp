// Text formatter: walks a format, builds each conversion's text and hands
// every piece to a sink; the buffer sink writes into a bounded buffer.
#include "services/text_format.h"

#include <cstring>

#include "services/number_format.h"

// Expands a format string piece by piece. fmt_format sends plain characters straight to the sink
// and gives what follows each '%' to fmt_conversion, which reads the flags, takes its arguments,
// sends fill and text, and returns the place to go on from. The argument position in FmtArgs is
// shared by all conversions of a format and only moves forward; past the end of the list, numbers
// read as 0 and texts as empty. fmt_format_list joins this to the bounded buffer sink and adds the
// closing zero byte.
static const FmtArg* fmt_take(FmtArgs& args) {
  if (args.next >= args.list.size()) return nullptr;
  return &args.list[args.next++];
}

// A text standing where a number is wanted gives 0, but it is used up all the same.
static int32_t fmt_take_number(FmtArgs& args) {
  const FmtArg* a = fmt_take(args);
  return a && !a->is_text ? a->number : 0;
}

static const char* fmt_take_text(FmtArgs& args) {
  const FmtArg* a = fmt_take(args);
  return a && a->is_text && a->text ? a->text : "";
}

// Returns the characters passed over, sign included. Without digits the value is 0, so an absent
// width reads as 0.
int fmt_parse_int(const char* text, int16_t* out) {
  int i = 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int16_t value = 0;
  while (text[i] >= '0' && text[i] <= '9') value = int16_t(value * 10 + (text[i++] - '0'));
  *out = negative ? int16_t(-value) : value;
  return i;
}

void fmt_sink_buffer(void* context, const char* text, std::size_t count) {
  FmtBuffer& b = *static_cast<FmtBuffer*>(context);
  std::size_t room = std::size_t(b.limit - b.end);
  // Once the buffer is full the room is 0, and later pieces add nothing.
  if (count > room) count = room;
  std::memcpy(b.end, text, count);
  b.end += count;
}

// Fills in runs of at most 16: a count of 20 goes out as 16 and 4. A count of 0 or less sends
// nothing, so a text wider than its width needs no check by the caller.
static void fmt_fill(FmtSink sink, void* context, char fill, int count) {
  static constexpr char blanks[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                      ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  static constexpr char zeros[16] = {'0', '0', '0', '0', '0', '0', '0', '0',
                                     '0', '0', '0', '0', '0', '0', '0', '0'};
  const char* run = fill == '0' ? zeros : blanks;
  while (count > 0) {
    int n = count < 16 ? count : 16;
    sink(context, run, std::size_t(n));
    count -= n;
  }
}

static char fmt_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

const char* fmt_conversion(const char* text, FmtArgs& args, FmtSink sink, void* context) {
  bool left = false, zero = false, is_long = false;
  // Precision -1 means none was given, which leaves a text uncut; a bare '.' gives 0 and an empty
  // text.
  int16_t width = 0, precision = -1;
  if (*text == '-') left = true, ++text;
  if (*text == '0') zero = true, ++text;
  text += fmt_parse_int(text, &width);
  if (*text == '.') {
    ++text;
    text += fmt_parse_int(text, &precision);
    if (precision < 0) precision = 0;
  }
  if (fmt_lower(*text) == 'l') is_long = true, ++text;
  char letter = *text;
  // Returning the place of the zero byte lets the loop in fmt_format end there.
  if (letter == 0) return text;  // a format ending in '%'
  ++text;

  char number[NUM_TEXT_SIZE];
  const char* piece = number;
  std::size_t length = 0;
  switch (fmt_lower(letter)) {
    case 'd': {
      int32_t v = fmt_take_number(args);
      // Without l only the low 16 bits count: 40000 is shown as -25536.
      if (!is_long) v = int16_t(v);
      length = std::size_t(num_to_text(double(v), 0, number, 1));
      break;
    }
    case 'u': length = std::size_t(num_to_text(double(uint16_t(fmt_take_number(args))), 0, number, 1)); break;
    case 'c':
      number[0] = char(fmt_take_number(args) & 0xFF);
      length = 1;
      break;
    case 's':
      piece = fmt_take_text(args);
      length = std::strlen(piece);
      if (precision >= 0 && std::size_t(precision) < length) length = std::size_t(precision);
      break;
    case 'b': {
      piece = fmt_take_text(args);
      int32_t count = fmt_take_number(args);
      length = std::strlen(piece);
      // A negative count takes the whole text.
      if (count >= 0 && std::size_t(count) < length) length = std::size_t(count);
      break;
    }
    // No argument is taken, so "%%" leaves the list where it was.
    default: number[0] = letter; length = 1;
  }
  int padding = width - int(length);
  char fill = zero ? '0' : ' ';
  if (!left) fmt_fill(sink, context, fill, padding);
  sink(context, piece, length);
  if (left) fmt_fill(sink, context, fill, padding);
  return text;
}

void fmt_format(const char* format, FmtArgs& args, FmtSink sink, void* context) {
  while (*format) {
    if (*format == '%') {
      format = fmt_conversion(format + 1, args, sink, context);
    } else {
      sink(context, format, 1);
      ++format;
    }
  }
}

int fmt_format_list(std::span<char> dest, const char* format, std::span<const FmtArg> list) {
  if (dest.empty()) return 0;
  FmtBuffer buffer{dest.data(), dest.data() + dest.size() - 1};
  FmtArgs args{list, 0};
  fmt_format(format, args, fmt_sink_buffer, &buffer);
  *buffer.end = 0;
  return int(buffer.end - dest.data());
}
