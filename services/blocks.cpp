// Block helpers, byte-order access, text helpers, the processor name and
// temporary file names.
#include "services/blocks.h"

#include <cstring>

#include "services/dates.h"
#include "base/error_raise.h"
#include "services/number_format.h"
#include "platform/dos.h"

// Memory and text helpers that lean on the C library, plus a processor label and a maker of
// temporary file names. Both compares run through one search for the first differing byte and
// differ only in how they turn that pair into a result. Temporary names come from DOS itself from
// version 3 on. Before that they are assembled from date, time and a counter shared by every call.
int cpu_type = 3;
uint16_t file_temp_counter = 0;

// The source comes first here, while the three variants below take the destination first; swapped
// arguments can still compile.
void blk_copy(const void* src, void* dst, std::size_t count) { std::memmove(dst, src, count); }
void blk_copy_to_far(void* dst, const void* src, std::size_t count) { std::memmove(dst, src, count); }
void blk_copy_from_far(void* dst, const void* src, std::size_t count) { std::memmove(dst, src, count); }
void blk_copy_far(void* dst, const void* src, std::size_t count) { std::memmove(dst, src, count); }

void blk_fill(void* dst, std::size_t count, uint8_t byte) { std::memset(dst, byte, count); }
void blk_fill_far(void* dst, std::size_t count, uint8_t byte) { std::memset(dst, byte, count); }

// Leaves *other untouched when the blocks match, so callers must test the returned pointer before
// using it.
static const uint8_t* first_difference(const void* a, const void* b, std::size_t count,
                                       const uint8_t** other) {
  auto pa = static_cast<const uint8_t*>(a);
  auto pb = static_cast<const uint8_t*>(b);
  for (std::size_t i = 0; i < count; ++i)
    if (pa[i] != pb[i]) {
      *other = pb + i;
      return pa + i;
    }
  return nullptr;
}

int blk_compare_far(const void* a, const void* b, std::size_t count) {
  const uint8_t* pb = nullptr;
  const uint8_t* pa = first_difference(a, b, count, &pb);
  if (!pa) return 0;
  return *pa > *pb ? 1 : -1;
}

int blk_compare(const void* a, const void* b, std::size_t count) {
  const uint8_t* pb = nullptr;
  const uint8_t* pa = first_difference(a, b, count, &pb);
  // Bytes 0x41 and 0xFF give 65 - 255 = -190 here, where blk_compare_far gives -1.
  return pa ? int(*pa) - int(*pb) : 0;
}

void blk_swap(void* a, void* b, std::size_t count) {
  auto pa = static_cast<uint8_t*>(a);
  auto pb = static_cast<uint8_t*>(b);
  for (std::size_t i = 0; i < count; ++i) {
    uint8_t t = pa[i];
    pa[i] = pb[i];
    pb[i] = t;
  }
}

void blk_copy_string(char* dst, const char* src) { std::memmove(dst, src, std::strlen(src) + 1); }

std::size_t blk_string_length(const char* text) { return std::strlen(text); }

char* blk_find_char(const char* text, char ch) {
  for (const char* p = text;; ++p) {
    // Testing for ch before the terminator is what lets a search for 0 return the end of the text.
    if (*p == ch) return const_cast<char*>(p);
    if (*p == 0) return nullptr;
  }
}

const char* blk_cpu_name() {
  if (cpu_type == 0) return "8086/88";
  return cpu_type == 3 ? "80386" : "80286";
}

// Appends the decimal digits of v (no decimals) from digit `from` on.
static char* append_number(char* out, double v, int from) {
  char digits[NUM_TEXT_SIZE];
  int n = num_to_text(v, 0, digits, 1);
  for (int i = from; i < n; ++i) *out++ = digits[i];
  return out;
}

// The name of DOS before 3: "t", the day number from its sixth digit, the
// seconds since midnight, ".", the counter.
static void old_dos_temp_name(char* dst) {
  DosDate d = dos_get_date();
  DosTime t = dos_get_time();
  char* p = dst;
  *p++ = 't';
  // A seven-digit day number such as 2451545 adds only "45". With at most five digits each for
  // seconds (86399) and counter (65535), the name takes 15 bytes with its terminator, inside
  // FILE_TEMP_NAME_SIZE.
  p = append_number(p, date_from_mdy(d.month, d.day, d.year), 5);
  p = append_number(p, double(t.hour * 3600 + t.minute * 60 + t.second), 0);
  *p++ = '.';
  p = append_number(p, double(file_temp_counter++), 0);
  *p = 0;
}

char* file_temp_name(char* dst) {
  // Shared by all calls that pass nullptr: the next such call overwrites the earlier name.
  static char internal[FILE_TEMP_NAME_SIZE];
  if (!dst) dst = internal;
  if (dos_version().major < 3) {
    old_dos_temp_name(dst);
    return dst;
  }
  int handle = dos_create_unique(".\\", dst, FILE_TEMP_NAME_SIZE);
  if (handle < 0) err_raise(ERR_TEMP_FILE);
  dos_close(handle);
  return dst;
}
