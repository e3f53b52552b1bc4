// Identifier dictionary: every name the language knows (memory variables,
// arrays, fields, aliases, names in compiled code) is a name id 0..2047.
// Ids hang on 32 hash chains or on the free list; the 10-byte texts live in
// the work file at id * 10. The collector reclaims ids nothing keeps alive.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int MAX_VARIABLE_NAMES = 2048;
inline constexpr int NAME_CHAINS = 32;
inline constexpr int NAME_TEXT_LENGTH = 10;

// Flag bits of an entry.
enum NameFlags : uint8_t {
  NAME_ALIAS_MASK = 0x0F,  // work area (1..10) whose alias this is
  NAME_GET_MARK = 0x40,    // variable of a pending GET or used in its VALID
  NAME_KEEP_MARK = 0x80,   // used by compiled code kept across a store reset
};

struct NameEntry {
  uint8_t flags;
  uint16_t first_slot;  // 1 + index of the newest VariableSlot, 0 none
  int16_t next;         // chain or free-list link, -1 ends
};

extern std::array<NameEntry, MAX_VARIABLE_NAMES> name_table;
extern std::array<int16_t, NAME_CHAINS> name_chain_heads;
extern int16_t name_free_head;
extern int name_count;
extern bool name_overflowed;

// File index of the work file (texts at 0..20479, program store from 32768).
// Until the start-up routine opens it (and in unit tests) the texts are kept
// in memory.
extern int work_file;

// The field-name map of a work area (0..10): one byte per name id, non-zero
// for a field of the open table; *size is 0 for a closed area. Set by the
// table engine; null means no area has fields.
extern const uint8_t* (*name_field_map_hook)(int area, int* size);

int name_hash(const char* text);
// Id of text (cut to 10 characters), added when add is non-zero; -1 when
// absent and add is 0. Raises 201 when the dictionary stays full.
int name_lookup(const char* text, int add);
// Reads the id's text into buffer (11 bytes) and terminates it.
const char* name_text(int id, char* buffer);
int name_mark(int id);
void name_collect_garbage();
int name_in_use(int id);
void name_release(int id);
// Empties the dictionary (what the collector does when no name is in use).
void name_reset();

// What a lookup runs on the first overflow: the program store's rebuild
// (clears keep marks, marks kept code again, collects, and resumes the line
// in a program), installed at start. Replaceable for tests.
extern void (*name_rebuild_hook)();
