// The GET list in the GET storage pool, and the name marks of its entries.
// VALID code is walked element by element: a 0xFD byte may stand inside a
// literal.
#include "screen/get_list.h"

#include <cstring>

#include "base/error_raise.h"
#include "interp/code.h"
#include "services/dictionary.h"
#include "interp/startup.h"
#include "services/blocks.h"

// Keeps pending GET entries as byte records in get_pool and mirrors the names they use as
// NAME_GET_MARK flags in name_table. Adding stores the record first and then marks its names;
// clearing walks the records to unmark them before the pool is emptied. The walk position belongs
// to the pool, so a fresh walk starts with a rewind.
int read_active = 0;

double GetEntry::bound(uint16_t offset) const {
  double d = 0;
  // An absent bound, or one whose 8 bytes would run past length, reads as 0. The copy is needed
  // because the double may stand unaligned.
  if (offset && offset + sizeof d <= length) std::memcpy(&d, bytes + offset, sizeof d);
  return d;
}

namespace {

void mark(uint16_t id, bool on) {
  if (id >= MAX_VARIABLE_NAMES) return;
  // One bit, not a count: clearing it for one entry clears it for others that share the name.
  if (on) name_table[id].flags |= NAME_GET_MARK;
  else name_table[id].flags &= uint8_t(~NAME_GET_MARK);
}

bool read_into(GetEntry& entry, int found) {
  if (!found || entry.length < sizeof(GetEntryHeader)) return false;
  std::memcpy(&entry.h, entry.bytes, sizeof entry.h);
  return true;
}

}  // namespace

void get_mark_code_names(const uint8_t* p, const uint8_t* end, bool on) {
  while (p < end) {
    int n = code_element_length(p, end);
    if (n == 0) return;  // cut short: nothing further is code
    switch (*p) {
      case CODE_ARRAY:
      case CODE_NAME: mark(blk_get_u16_le(p + 1), on); break;
      case CODE_ALIAS_REF: mark(blk_get_u16_le(p + 4), on); break;  // its name element
      // Drops the opening and closing bytes of the nested expression, so the recursion sees only
      // its elements.
      case CODE_EXPR_BEGIN: get_mark_code_names(p + 1, p + n - 1, on); break;
      default: break;
    }
    p += n;
  }
}

void get_mark_names(const GetEntry& entry, bool on) {
  mark(entry.h.ref.name, on);
  if (const uint8_t* code = entry.valid_code()) get_mark_code_names(code, entry.end(), on);
}

void get_list_add(const uint8_t* bytes, uint16_t length) {
  // Comes before the copy: a length the pool accepted fits entry.bytes, and a refused entry leaves
  // no marks.
  if (!pool_add(get_pool, bytes, length)) err_raise(ERR_GET_LIST_FULL);
  GetEntry entry;
  std::memcpy(entry.bytes, bytes, length);
  entry.length = length;
  read_into(entry, 1);
  get_mark_names(entry, true);
}

void get_list_rewind() { pool_rewind(get_pool); }
// clang-format off
bool get_list_next(GetEntry& entry) { return read_into(entry, pool_next(get_pool, entry.bytes, &entry.length)); }
bool get_list_prev(GetEntry& entry) { return read_into(entry, pool_prev(get_pool, entry.bytes, &entry.length)); }
// clang-format on

bool get_list_empty() {
  GetEntry entry;
  // Moves the shared walk position, so a walk in progress loses its place.
  get_list_rewind();
  bool empty = !get_list_next(entry);
  get_list_rewind();
  return empty;
}

void get_clear_all() {
  GetEntry entry;
  get_list_rewind();
  while (get_list_next(entry)) get_mark_names(entry, false);
  // Only after the unmarking, since the entries tell which names to unmark.
  pool_clear(get_pool);
  get_list_rewind();
}

bool read_callback_running() { return read_active != 0; }
