// Memo files: the texts of a table's memo fields in 512-byte blocks beside
// the table (block 0 holds the next free block number; a text starts at the
// beginning of its first block and ends at its one 0x1A end mark). Reading a
// text bounded by the file, writing one back in place or appended at the
// next free block under the memo lock, and copying a text between memo
// files. Blocks are never reused.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/workarea.h"

inline constexpr uint8_t MEMO_END_MARK = 0x1A;
// The longest text read into memory (the editors hold it whole).
inline constexpr size_t MEMO_TEXT_MAX = size_t(1) << 20;

// The block number a memo field's bytes name (0 for blanks or none).
int32_t memo_field_block(const WorkArea& a, int field);
// Writes the field's form of a block number into the memo field: "%10ld",
// or ten blanks for no memo.
void memo_set_field_block(WorkArea& a, int field, int32_t block);
// Where the memo file ends now (another user may have appended).
uint32_t memo_file_end(int file);
// Bytes a text occupies from its first block through its end mark; -1 when
// the file ends before an end mark. Raises 104 for a block at or past the
// end of the file.
int64_t memo_stored_length(int file, uint32_t block);
// The text of the memo at block into out, without its end mark; block 0 is
// the empty text. A text cut short by the end of the file ends there. Raises
// 104 for a block at or past the end of the file and 182 for a text longer
// than `limit`.
void memo_read(int file, uint32_t block, std::string& out, size_t limit = MEMO_TEXT_MAX);
// Stores text as the memo of area a's record whose field named block:
// over the old text when it fits the old one's blocks, else appended at the
// next free block. Returns the block that holds it now; an empty text
// without an old block stays no memo (0). The record must be writable.
int32_t memo_write(WorkArea& a, int32_t block, std::string_view text);
// Appends a copy of the memo at block of memo file `from` to area to's memo
// file and returns its block; 0 when there is no text to copy (block 0, or
// a block past the end of `from`). Bounded by the source's size when the
// copy starts, so a copy within one file ends.
int32_t memo_copy(int from, int32_t block, WorkArea& to);
