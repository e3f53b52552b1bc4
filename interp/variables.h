// Memory variables and arrays: the variable table with its public region
// (growing up) and private region (growing down), arrays with their element
// blocks, reference slots, scoping by DO level with PRIVATE's hidden marks,
// the release of a level's privates, and the string heap that holds the
// texts of character variables.
#pragma once
#include <cstdint>
#include <cstring>

#include "interp/value_stack.h"
#include "services/dictionary.h"
#include "services/memory.h"

struct VariableRef;

// Slot types besides the value letters.
enum : uint8_t {
  VAR_FREE = 0,
  VAR_ARRAY = 'A',
  VAR_REFERENCE = '@',
};

inline constexpr uint8_t VAR_PUBLIC = 0x80;
inline constexpr int MAX_ARRAY_ELEMENTS = 3600;
inline constexpr int VAR_DEFAULT_CAPACITY = 256;
inline constexpr int VAR_DEFAULT_HEAP = 6000;
inline constexpr int VAR_MAX_CAPACITY = 65534;  // links are 1 + index
inline constexpr int VAR_MAX_HEAP = 65535;      // heap offsets are 16-bit
inline constexpr uint16_t VAR_SCREEN_BYTES = 4000;

// One variable, array element or array header: 18 bytes, packed, so that an
// element block of 3600 slots stays within a memory block.
struct __attribute__((packed)) VariableSlot {
  uint8_t type;
  uint8_t owner;   // VAR_PUBLIC, or DO level + 1 of the creating level
  uint8_t hidden;  // 0, or (L | 0x80) when level L - 1 hid it
  uint8_t width;   // display width of N and I
  uint16_t name;   // name id; 0 in array elements
  uint16_t link;   // named: 1 + next older slot; free public: next free (0xFFFF end);
                   // element: index of its array slot
  uint16_t info;   // C length, N decimals, L truth, D carried
  uint64_t value;  // double, integer, heap offset, handle, array dims
};
static_assert(sizeof(VariableSlot) == 18);

// Value-field views; which one holds is decided by the type alone.
inline double slot_double(const VariableSlot& s) {
  double d;
  uint64_t v = s.value;
  std::memcpy(&d, &v, sizeof d);
  return d;
}
inline void slot_set_double(VariableSlot& s, double d) {
  uint64_t v;
  std::memcpy(&v, &d, sizeof v);
  s.value = v;
}
inline int32_t slot_int(const VariableSlot& s) { return static_cast<int32_t>(s.value & 0xFFFFFFFFu); }
inline void slot_set_int(VariableSlot& s, int32_t v) { s.value = static_cast<uint32_t>(v); }
// The last 16 bits: heap offset (C), screen handle (S), element block (A),
// referenced slot (@).
inline uint16_t slot_word3(const VariableSlot& s) { return static_cast<uint16_t>(s.value >> 48); }
inline void slot_set_word3(VariableSlot& s, uint16_t w) {
  s.value = (s.value & 0x0000FFFFFFFFFFFFull) | (static_cast<uint64_t>(w) << 48);
}
// Array header words: count, dim1, dim2 (0 for one dimension).
inline uint16_t slot_word(const VariableSlot& s, int k) { return static_cast<uint16_t>(s.value >> (16 * k)); }
inline void slot_set_word(VariableSlot& s, int k, uint16_t w) {
  s.value = (s.value & ~(0xFFFFull << (16 * k))) | (static_cast<uint64_t>(w) << (16 * k));
}

extern VariableSlot* var_table;  // never moved
extern int var_capacity;
extern VariableSlot* var_current_table;  // var_table, or an element block for one store/load
extern MemHandle var_current_block;      // handle behind var_current_table, 0 for var_table
extern int var_public_count;
extern int var_public_free;  // first released public slot, -1 none
extern int var_private_base;
extern bool level_privates;  // the current DO level made or hid privates

extern uint8_t* var_heap;  // never moved
extern int var_heap_size;
extern uint16_t var_heap_free_head;  // lowest free block, 0 none

// DO nesting: -1 at the dot prompt. Owned by the DO machinery.
extern int do_level;

// Allocates the table and heap (sizes capped to what 16-bit links and
// offsets allow) and empties them. Without a call the first use makes them
// with the MVCOUNT and MVARSIZ of config.vn (slots and bytes), else with the
// start values.
void var_init(int capacity, int heap_size);

// Stores and loads.
void var_assign(ValueSlot& value, const VariableRef& ref, int check_hidden);
void var_fetch(ValueSlot& value, const VariableRef& ref, int check_hidden);
void var_assign_by_name(int name, ValueSlot& value, int check_hidden);
void var_store_slot(int index, ValueSlot& value);                       // index from 0
void var_load_slot_raw(int index, ValueSlot& value, int check_hidden);  // index from 1
void var_load_slot(int index, ValueSlot& value, int check_hidden);

// Declarations.
int var_create_array(VariableRef& ref, int is_public);
int var_new_slot(int name, int is_public);
int var_new_slot_checked(int name, int is_public);
void var_hide_for_private(int name);
void var_create_public(VariableRef& ref);
int var_match_skeleton(const char* name, const char* skeleton);

// Makes the table and heap at their first use.
void var_make_ready();

// The newest slot of a name (index from 0), -1 when it has none.
inline int var_newest_slot(int name) {
  if (!var_table) var_make_ready();
  if (name < 0 || name >= MAX_VARIABLE_NAMES) return -1;
  int first = name_table[size_t(name)].first_slot;
  return first == 0 || first > var_capacity ? -1 : first - 1;
}
// The slot a reference chain starting at index ends on.
int var_resolve_slot(int index);
// Owner level of a slot: owner & 0x7F, 0 for a public slot.
int var_owner_level(const VariableSlot& s);

// For the expression operands: element count of the name's newest visible
// variable when it is an array (0 otherwise) with its second dimension, and
// the raw load of element position (from 1).
int var_array_info(int name_id, int& columns);
void var_load_element(int name_id, int position, ValueSlot& value);

// Releases. var_release_level runs after the DO level has been lowered; it
// releases the private variables of every level above the new one, so RETURN
// TO MASTER calls it once after lowering do_level to the master's level,
// whether or not the levels left set level_privates.
void var_release_level();
void var_release_all();
int var_release_name(int name, int returning, int ignore_owner);
void var_free_array(int index);
void var_clear_all();
int var_table_compact();
void var_move_slot(int from, int to, int public_region);

// String heap.
void var_heap_init();
uint16_t var_heap_alloc(int n);
void var_heap_take(uint16_t block, int size);
void var_heap_free(uint16_t block);
void var_heap_link(uint16_t block, uint16_t before);
void var_heap_compact();
void var_heap_move_string(uint16_t from, uint16_t to);
void var_heap_set_next(uint16_t block, uint16_t next);
void var_heap_set_size(uint16_t block, uint16_t size);
void var_heap_set_prev(uint16_t block, uint16_t prev);
uint16_t var_heap_next(uint16_t block);
uint16_t var_heap_size_of(uint16_t block);
uint16_t var_heap_prev(uint16_t block);

// Switches var_current_table to an array's element block for its lifetime
// and back to var_table on every exit.
struct ElementTableScope {
  explicit ElementTableScope(MemHandle block);
  ~ElementTableScope();
  ElementTableScope(const ElementTableScope&) = delete;
  ElementTableScope& operator=(const ElementTableScope&) = delete;
};
