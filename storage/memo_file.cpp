// Memo files: bounded reads of a text (its end mark, else the end of the
// file, ends it), writing a text back in place or appended under the memo
// lock, and copying a text from one memo file to another.
#include "storage/memo_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "storage/field_codec.h"
#include "storage/guards.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "base/error_raise.h"
#include "services/block_cache.h"
#include "services/blocks.h"
#include "services/file_table.h"

namespace {

constexpr uint32_t PIECE = 2048;

uint64_t block_offset(uint32_t block) { return uint64_t(block) * MEMO_BLOCK_SIZE; }

uint32_t blocks_for(uint64_t bytes) { return uint32_t((bytes + MEMO_BLOCK_SIZE - 1) / MEMO_BLOCK_SIZE); }

// The offset of block, checked to lie inside a file that ends at `end`.
uint32_t checked_offset(uint32_t block, uint32_t end) {
  uint64_t at = block_offset(block);
  if (block == 0 || at >= end) err_raise(ERR_FILE_READ);
  return uint32_t(at);
}

void write_exact(int file, uint32_t at, const void* bytes, uint32_t n) {
  if (file_write_at(file, at, bytes, n) != n) err_raise(ERR_DISK_FULL);
}

// The block an append goes to, read under the memo lock: the next free
// number, but never inside what the file already holds (a damaged number
// would make the new text overwrite others).
uint32_t append_block(int file) {
  uint32_t end = memo_file_end(file);
  uint8_t head[4] = {};
  uint32_t next = file_read_at(file, 0, head, 4) == 4 ? blk_get_u32_le(head) : 0;
  return std::max({next, blocks_for(end), uint32_t(1)});
}

void set_next_free(int file, uint32_t next) {
  uint8_t head[4];
  blk_put_u32_le(head, next);
  write_exact(file, 0, head, 4);
}

}  // namespace

int32_t memo_field_block(const WorkArea& a, int field) {
  const FieldEntry& f = a.fields[field];
  double x = field_text_to_double(reinterpret_cast<const char*>(a.record + f.offset), f.length);
  // Anything that is no block number of a file counts as no memo here; the
  // readers refuse numbers past the file's end.
  if (!(x >= 1 && x <= double(INT32_MAX))) return 0;
  return int32_t(x);
}

void memo_set_field_block(WorkArea& a, int field, int32_t block) {
  const FieldEntry& f = a.fields[field];
  char text[16];
  if (block > 0) std::snprintf(text, sizeof text, "%10ld", long(block));
  else std::memset(text, ' ', 10);
  std::memcpy(a.record + f.offset, text, std::min<size_t>(f.length, 10));
}

uint32_t memo_file_end(int file) {
  return file_entry(file).cache_mode == CACHE_DIRECT ? file_length(file) : file_size(file);
}

int64_t memo_stored_length(int file, uint32_t block) {
  uint32_t end = memo_file_end(file);
  uint32_t start = checked_offset(block, end);
  uint8_t piece[PIECE];
  for (uint32_t at = start; at < end;) {
    uint32_t n = file_read_at(file, at, piece, std::min(PIECE, end - at));
    if (n == 0) break;
    if (auto* mark = static_cast<uint8_t*>(std::memchr(piece, MEMO_END_MARK, n)))
      return int64_t(at - start) + (mark - piece) + 1;
    at += n;
  }
  return -1;
}

void memo_read(int file, uint32_t block, std::string& out, size_t limit) {
  out.clear();
  if (block == 0) return;
  uint32_t end = memo_file_end(file);
  uint8_t piece[PIECE];
  for (uint32_t at = checked_offset(block, end); at < end;) {
    uint32_t n = file_read_at(file, at, piece, std::min(PIECE, end - at));
    if (n == 0) break;
    auto* mark = static_cast<uint8_t*>(std::memchr(piece, MEMO_END_MARK, n));
    size_t take = mark ? size_t(mark - piece) : n;
    if (out.size() + take > limit) err_raise(ERR_NO_MEMORY);
    out.append(reinterpret_cast<const char*>(piece), take);
    if (mark) return;
    at += n;
  }
}

int32_t memo_write(WorkArea& a, int32_t block, std::string_view text) {
  if (a.memo_file < 0) err_raise(ERR_FILE_OPEN);
  if (!lock_record_held(a)) err_raise(ERR_RECORD_NOT_LOCKED);
  if (block <= 0 && text.empty()) return 0;
  if (text.size() >= size_t(UINT32_MAX) - MEMO_BLOCK_SIZE) err_raise(ERR_NO_MEMORY);
  std::string stored(text);
  stored += char(MEMO_END_MARK);
  auto length = uint32_t(stored.size());
  int file = a.memo_file;
  // A text without its end mark may run on into other texts: never
  // written over.
  int64_t old = block > 0 ? memo_stored_length(file, uint32_t(block)) : -1;
  if (old > 0 && blocks_for(length) <= blocks_for(uint64_t(old))) {
    write_exact(file, uint32_t(block_offset(uint32_t(block))), stored.data(), length);
    return block;
  }
  MemoLock lock(a);
  uint32_t at = append_block(file);
  uint64_t next = uint64_t(at) + blocks_for(length);
  if (next > UINT32_MAX / MEMO_BLOCK_SIZE) err_raise(ERR_DISK_FULL);
  write_exact(file, uint32_t(block_offset(at)), stored.data(), length);
  set_next_free(file, uint32_t(next));
  return int32_t(at);
}

int32_t memo_copy(int from, int32_t block, WorkArea& to) {
  if (block <= 0) return 0;
  if (to.memo_file < 0) err_raise(ERR_FILE_OPEN);
  uint32_t end = memo_file_end(from);
  if (block_offset(uint32_t(block)) >= end) return 0;
  int64_t stored = memo_stored_length(from, uint32_t(block));
  uint32_t start = uint32_t(block_offset(uint32_t(block)));
  // Without an end mark the text is what the file holds; the copy gets one.
  uint32_t text = stored > 0 ? uint32_t(stored - 1) : end - start;
  MemoLock lock(to);
  int file = to.memo_file;
  uint32_t at = append_block(file);
  uint64_t next = uint64_t(at) + blocks_for(uint64_t(text) + 1);
  if (next > UINT32_MAX / MEMO_BLOCK_SIZE) err_raise(ERR_DISK_FULL);
  uint8_t piece[PIECE];
  uint32_t target = uint32_t(block_offset(at));
  for (uint32_t done = 0; done < text;) {
    uint32_t n = file_read_at(from, start + done, piece, std::min(PIECE, text - done));
    if (n == 0) err_raise(ERR_FILE_READ);
    write_exact(file, target + done, piece, n);
    done += n;
  }
  uint8_t mark = MEMO_END_MARK;
  write_exact(file, target + text, &mark, 1);
  set_next_free(file, uint32_t(next));
  return int32_t(at);
}
