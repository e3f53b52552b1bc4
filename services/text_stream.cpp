// Text streams: buffered line and byte reading, buffered writing, over the
// direct DOS calls of the file table.
#include "services/text_stream.h"

#include <algorithm>
#include <cstring>

#include "base/error_raise.h"
#include "platform/dos.h"
#include "services/file_table.h"

void stream_init(TextStream* s, int file, uint8_t* buffer, uint16_t size) {
  *s = TextStream{};
  s->file = static_cast<int16_t>(file);
  s->buffer = buffer;
  s->size = size;
}

uint16_t stream_fill(TextStream* s) {
  s->base += s->count;
  s->count = static_cast<uint16_t>(file_read_direct(s->file, s->buffer, s->size));
  s->next = 0;
  return s->count;
}

int stream_read_line(char* out, int limit, TextStream* s) {
  if (s->end) return 0;
  int stored = 0;
  for (;;) {
    if (s->next >= s->count && stream_fill(s) == 0) {
      // The end of the file acts as a Ctrl-Z.
      s->end = 1;
      if (stored == 0) return 0;
      out[stored++] = '\n';  // ends the line as if the file had an LF
      if (stored > limit) err_raise(ERR_LINE_TOO_LONG);
      break;
    }
    // The run of ordinary bytes up to the next CR, LF or Ctrl-Z goes at once.
    const uint8_t* from = s->buffer + s->next;
    const uint8_t* end = s->buffer + s->count;
    const uint8_t* p = from;
    while (p < end && *p != '\r' && *p != '\n' && *p != STREAM_EOF_CHAR) ++p;
    int run = int(p - from);
    // The byte that overflows is stored too (out holds limit + 1 bytes).
    if (stored + run > limit) {
      std::memcpy(out + stored, from, size_t(limit + 1 - stored));
      err_raise(ERR_LINE_TOO_LONG);
    }
    std::memcpy(out + stored, from, size_t(run));
    stored += run;
    s->next = static_cast<uint16_t>(s->next + run);
    if (p == end) continue;
    uint8_t c = *p;
    ++s->next;
    if (c == '\r') continue;
    if (c == STREAM_EOF_CHAR) {
      s->end = 1;
      if (stored == 0) return 0;
    }
    out[stored++] = '\n';
    if (stored > limit) err_raise(ERR_LINE_TOO_LONG);
    break;
  }
  out[stored] = '\0';
  return stored;
}

uint32_t stream_read(TextStream* s, void* dest, uint32_t n) {
  auto* out = static_cast<uint8_t*>(dest);
  uint32_t done = 0;
  while (done < n) {
    if (s->next >= s->count && stream_fill(s) == 0) break;
    uint32_t k = std::min<uint32_t>(n - done, s->count - s->next);
    std::memcpy(out + done, s->buffer + s->next, k);
    s->next = static_cast<uint16_t>(s->next + k);
    done += k;
  }
  return done;
}

void stream_write(TextStream* s, const void* src, uint32_t n) {
  const auto* in = static_cast<const uint8_t*>(src);
  while (n > 0) {
    uint32_t k = std::min<uint32_t>(n, s->size - s->next);
    std::memcpy(s->buffer + s->next, in, k);
    s->next = static_cast<uint16_t>(s->next + k);
    in += k;
    n -= k;
    if (s->next == s->size) stream_flush(s);
  }
}

void stream_flush(TextStream* s) {
  if (s->next == 0) return;
  file_write_direct(s->file, s->buffer, s->next);
  s->base += s->next;
  s->next = 0;
}

uint32_t stream_tell(const TextStream* s) { return s->base + s->next; }

void stream_reset(TextStream* s) {
  file_seek_direct(s->file, s->base, DOS_SEEK_SET);
  s->count = 0;
  s->next = 0;
}
