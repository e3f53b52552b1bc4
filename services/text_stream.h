// Text streams: a small buffered sequential reader or writer over an open
// file, straight through DOS (never the block cache). Lines end in LF; CR is
// dropped; Ctrl-Z or the end of the file ends the text. The caller owns the
// record and lends the buffer; the stream never closes its file.
#pragma once
#include <cstdint>

struct TextStream {
  int16_t file;     // file index
  uint8_t* buffer;  // the caller's buffer
  uint32_t base;    // file offset of the buffer's first byte
  uint16_t size;    // buffer size
  uint16_t next;    // next byte to read or write
  uint16_t count;   // valid bytes (reading)
  uint8_t end;      // 1 once a line read met Ctrl-Z or the end of the file
  uint8_t spare;
};

inline constexpr uint8_t STREAM_EOF_CHAR = 26;  // Ctrl-Z

// The file's DOS position must be 0 (a freshly opened file).
void stream_init(TextStream* s, int file, uint8_t* buffer, uint16_t size);
// One line into `out` (room for limit + 1 bytes), LF kept, NUL added; its
// length with the LF, 0 at the end of the text. Error 209 when longer than
// `limit`.
int stream_read_line(char* out, int limit, TextStream* s);
uint32_t stream_read(TextStream* s, void* dest, uint32_t n);
void stream_write(TextStream* s, const void* src, uint32_t n);
void stream_flush(TextStream* s);
uint16_t stream_fill(TextStream* s);
uint32_t stream_tell(const TextStream* s);
void stream_reset(TextStream* s);
