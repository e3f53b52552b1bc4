// Block helpers: overlap-safe moves, fills, swaps and compares of byte
// blocks; little- and big-endian 16/32-bit access for file layouts; zero-
// terminated text helpers; the processor name; unique temporary file names.
//
// "Near" and "far" are one pointer type on the host; both names are kept so
// that callers read as the system's own code does.
#pragma once
#include <cstddef>
#include <cstdint>

// Processor type found at start-up: 0 = 8086/8088, 3 = 80386, else 80286.
extern int cpu_type;

// Moves; every one is safe for overlapping blocks.
void blk_copy(const void* src, void* dst, std::size_t count);
void blk_copy_to_far(void* dst, const void* src, std::size_t count);
void blk_copy_from_far(void* dst, const void* src, std::size_t count);
void blk_copy_far(void* dst, const void* src, std::size_t count);

void blk_fill(void* dst, std::size_t count, uint8_t byte);
void blk_fill_far(void* dst, std::size_t count, uint8_t byte);

// -1, 0 or 1 by the first differing byte (unsigned); 0 for a count of 0.
int blk_compare_far(const void* a, const void* b, std::size_t count);
// The first differing byte of a minus that of b (-255..255); 0 when equal.
int blk_compare(const void* a, const void* b, std::size_t count);

void blk_swap(void* a, void* b, std::size_t count);
// Copies a zero-terminated text with its terminator; the caller sizes dst.
void blk_copy_string(char* dst, const char* src);
std::size_t blk_string_length(const char* text);
// The first occurrence of ch in text, the terminator included (ch 0 finds
// the end); nullptr when absent.
char* blk_find_char(const char* text, char ch);

inline uint16_t blk_get_u16_le(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint16_t(b[0] | (b[1] << 8));
}
inline uint32_t blk_get_u32_le(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}
inline uint16_t blk_get_u16_be(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint16_t((b[0] << 8) | b[1]);
}
inline uint32_t blk_get_u32_be(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}
inline void blk_put_u16_le(void* p, uint16_t v) {
  auto b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
}
inline void blk_put_u32_le(void* p, uint32_t v) {
  auto b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v);
  b[1] = uint8_t(v >> 8);
  b[2] = uint8_t(v >> 16);
  b[3] = uint8_t(v >> 24);
}
inline void blk_put_u16_be(void* p, uint16_t v) {
  auto b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v >> 8);
  b[1] = uint8_t(v);
}
inline void blk_put_u32_be(void* p, uint32_t v) {
  auto b = static_cast<uint8_t*>(p);
  b[0] = uint8_t(v >> 24);
  b[1] = uint8_t(v >> 16);
  b[2] = uint8_t(v >> 8);
  b[3] = uint8_t(v);
}

// "8086/88", "80286" or "80386" by cpu_type.
const char* blk_cpu_name();

// Room a temporary name needs, terminator included.
inline constexpr std::size_t FILE_TEMP_NAME_SIZE = 16;
// A new unique file name without directory in dst (FILE_TEMP_NAME_SIZE
// bytes), or in an internal buffer when dst is nullptr; returns it. On DOS 3
// and later the file is created (empty) in the current directory and stays;
// its owner deletes it. Error 410 when it cannot be created.
char* file_temp_name(char* dst);
// Counter of the names made without DOS's help (DOS before 3).
extern uint16_t file_temp_counter;
