// The table the listing benchmarks share, written straight to a file: NAME
// C 10 and N N 7 counting from 1, every tenth record marked deleted.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

inline constexpr int BENCH_NAME_LENGTH = 10, BENCH_NUMBER_LENGTH = 7;
// 1 + 10 + 7 = 18 bytes; the leading byte is the deletion mark, which has no field descriptor of
// its own.
inline constexpr int BENCH_RECORD_LENGTH = 1 + BENCH_NAME_LENGTH + BENCH_NUMBER_LENGTH;
// 32 + 64 + 1 = 97 bytes: the fixed part, one 32-byte descriptor for each of the two fields, and
// the closing 0x0D. A third field needs another 32 here and its width in the record length.
inline constexpr int BENCH_HEADER_LENGTH = 32 + 2 * 32 + 1;

// Low byte first, whatever the byte order of the host; bits above the sixteenth are dropped, which
// bench_put32 relies on for its lower half.
inline void bench_put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
// 100000 is 0x000186A0 and is stored as A0 86 01 00.
inline void bench_put32(uint8_t* p, uint32_t v) { bench_put16(p, v), bench_put16(p + 2, v >> 16); }

// Fills 32 bytes at p. The name is copied without its terminator and the zero fill supplies the
// padding, so it may have at most 10 characters before it would run into the type at byte 11. The
// length is one byte, and the decimals stay 0.
inline void bench_descriptor(uint8_t* p, const char* name, char type, int length) {
  std::memset(p, 0, 32);
  std::memcpy(p, name, std::strlen(name));
  p[11] = uint8_t(type);
  p[16] = uint8_t(length);
}

// Writes the header, the records and the end mark in one pass, replacing any file of that name.
// The record count goes into the header up front, so it must match what the loop writes. For 10
// records the file has 97 + 180 + 1 = 278 bytes.
inline void bench_write_numbers(const char* name, int32_t records) {
  std::vector<uint8_t> header(BENCH_HEADER_LENGTH, 0);
  header[0] = 3;
  // The last-update date in the header is a constant, so the same record count gives the same
  // bytes on every run.
  header[1] = 126, header[2] = 12, header[3] = 21;
  bench_put32(&header[4], uint32_t(records));
  bench_put16(&header[8], BENCH_HEADER_LENGTH);
  bench_put16(&header[10], BENCH_RECORD_LENGTH);
  bench_descriptor(&header[32], "NAME", 'C', BENCH_NAME_LENGTH);
  bench_descriptor(&header[64], "N", 'N', BENCH_NUMBER_LENGTH);
  // Byte 96, right behind the second descriptor, ends the field list; a reader finds the number of
  // fields by it.
  header[BENCH_HEADER_LENGTH - 1] = 0x0D;
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  std::fwrite(header.data(), 1, header.size(), f);
  // The extra byte is for the terminator that snprintf adds; it is not written to the file.
  char record[BENCH_RECORD_LENGTH + 1];
  for (int32_t i = 1; i <= records; ++i) {
    // The name is padded on the right and the number on the left, so record 10 is an asterisk,
    // NAME, eleven spaces and 10. The number must fit in 7 digits, so records may be at most
    // 9,999,999: a wider one would push the line past 18 characters and snprintf would cut its
    // last digit.
    std::snprintf(record, sizeof record, "%c%-*s%*d", i % 10 ? ' ' : '*', BENCH_NAME_LENGTH, "NAME",
                  BENCH_NUMBER_LENGTH, int(i));
    // Exactly 18 bytes with no separator, so record n starts at 97 + (n - 1) * 18; record 3 is at
    // 133.
    std::fwrite(record, 1, BENCH_RECORD_LENGTH, f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}
