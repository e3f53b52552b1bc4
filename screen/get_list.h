// The GET list: the entries that @ ... GET collects in the GET storage pool
// for a later READ, with the marks that keep the names they use alive in the
// identifier dictionary, and the READ-active flag that forbids touching the
// list while READ runs an ON KEY command or a VALID expression.
#pragma once
#include <cstdint>

#include "interp/references.h"

// Header of an entry; offsets count from the entry's start, 0 = absent. The
// texts follow: the picture (zero-terminated), the RANGE bounds (8-byte
// doubles, a date as its day number) and the VALID code from its 0xFC
// through its 0xFD.
struct GetEntryHeader {
  int16_t row, column;
  uint16_t numeric;  // the variable was numeric when the GET was made
  uint16_t picture;
  uint16_t low, high;
  uint16_t valid;
  VariableRef ref;
};
static_assert(sizeof(GetEntryHeader) == 26);

inline constexpr int GET_ENTRY_SIZE = 1024;  // the longest entry the pool takes

// One entry as READ reads it back.
struct GetEntry {
  GetEntryHeader h;
  uint16_t length;
  uint8_t bytes[GET_ENTRY_SIZE];  // the whole entry, header included

  const char* picture() const { return h.picture ? reinterpret_cast<const char*>(bytes + h.picture) : ""; }
  double bound(uint16_t offset) const;
  const uint8_t* valid_code() const { return h.valid ? bytes + h.valid : nullptr; }
  const uint8_t* end() const { return bytes + length; }
};

// READ is running an ON KEY command or a VALID expression.
extern int read_active;

// Adds the entry (raises 310 when the pool refuses it) and marks its names.
void get_list_add(const uint8_t* entry, uint16_t length);
// Sets or clears the pending-GET mark of every name an entry uses.
void get_mark_names(const GetEntry& entry, bool on);
// Sets or clears the mark of every name the expression code [code, end)
// references (plain and array names, the name of an alias -> name pair).
void get_mark_code_names(const uint8_t* code, const uint8_t* end, bool on);

// Walks the list: rewind, then next/previous into entry; false past an end.
void get_list_rewind();
bool get_list_next(GetEntry& entry);
bool get_list_prev(GetEntry& entry);
bool get_list_empty();

// Clears the marks of every entry's names and empties the list.
void get_clear_all();
bool read_callback_running();
