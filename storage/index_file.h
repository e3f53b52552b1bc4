// Index files (IDX): the file and node layout, the 21 index slots, opening
// (with the rebuild of МОРТА index files), creating, closing, the hooks that
// compile and run the key expression, and turning values and records into
// key bytes. Every node read from a file is checked here before
// any other module looks at it.
#pragma once
#include <cstddef>
#include <functional>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "storage/workarea.h"
#include "services/value_slot.h"
#include "services/memory.h"

inline constexpr int MAX_INDEX_SLOTS = 21;
inline constexpr uint32_t INDEX_NODE_SIZE = 512;
inline constexpr int IDX_HEADER_USED = 236;
inline constexpr int IDX_NODE_ENTRY_SPACE = 500;
inline constexpr int IDX_NODE_HEADER = 12;
inline constexpr int MAX_KEY_LENGTH = 100;
inline constexpr int INDEX_EXPR_MAX = 220;
inline constexpr int INDEX_CODE_MAX = 150;
inline constexpr uint32_t INDEX_NONE = 0xFFFFFFFF;  // no node (-1 on disk)
inline constexpr int INDEX_MAX_DEPTH = 32;          // deeper trees are damaged

// МОРТА header: the unique byte and the expression text.
inline constexpr int MORTA_UNIQUE_OFFSET = 23;
inline constexpr int MORTA_EXPR_OFFSET = 24;

enum IndexSlotFlags : uint16_t {
  INDEX_UNIQUE = 1,
  INDEX_COMPILED = 2,
  INDEX_EXCLUSIVE = 4,  // the file is held for exclusive use: never locked
};
enum IndexNodeAttr : uint16_t { NODE_ROOT = 1, NODE_LEAF = 2 };

struct IndexSlot {
  int16_t file;
  uint8_t end_hint;  // 1 when the last move stopped at the first or last entry
  uint8_t in_use;
  uint32_t root;
  uint32_t free_list;  // INDEX_NONE = empty
  uint32_t end_of_file;
  uint32_t current_leaf;   // 0 = no remembered position
  uint16_t current_entry;  // entry index * E + key length
  uint16_t key_length;
  uint16_t owner;     // work area
  int16_t next;       // next index of the same area, -1 last
  uint16_t flags;     // IndexSlotFlags; high byte = header byte 15
  MemHandle old_key;  // key_length bytes
  uint8_t key_code[INDEX_CODE_MAX];
  // Counts inserts, deletes and header changes (another user's too): moves
  // over a changed tree may meet a leaf again.
  uint32_t changes;
};

extern std::array<IndexSlot, MAX_INDEX_SLOTS> index_slots;

// One node image (a 512-byte block).
struct IndexNode {
  uint8_t bytes[INDEX_NODE_SIZE];
  uint16_t attr() const { return uint16_t(bytes[0] | bytes[1] << 8); }
  int count() const { return bytes[2] | bytes[3] << 8; }
  uint32_t left() const { return get32(4); }
  uint32_t right() const { return get32(8); }
  bool leaf() const { return attr() & NODE_LEAF; }
  uint8_t* entries() { return bytes + IDX_NODE_HEADER; }
  const uint8_t* entries() const { return bytes + IDX_NODE_HEADER; }
  void set_attr(uint16_t a) { bytes[0] = uint8_t(a), bytes[1] = uint8_t(a >> 8); }
  void set_count(int n) { bytes[2] = uint8_t(n), bytes[3] = uint8_t(n >> 8); }
  void set_left(uint32_t v) { put32(4, v); }
  void set_right(uint32_t v) { put32(8, v); }
  uint32_t get32(int at) const {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  }
  void put32(int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
  }
  // What every node put into a file is: known attributes, no more entries
  // than a node of this key length holds (reading refuses anything else).
  bool sound(int key_length) const {
    return attr() <= (NODE_ROOT | NODE_LEAF) && count() <= IDX_NODE_ENTRY_SPACE / (key_length + 4);
  }
  // An empty node with these attributes and no neighbours.
  void clear(uint16_t a) {
    std::memset(bytes, 0, sizeof bytes);
    set_attr(a);
    set_left(INDEX_NONE);
    set_right(INDEX_NONE);
  }
};

// How a key expression is compiled, run and read: given by the commands at
// start, so that the index layer never runs the language itself.
struct IndexKeyHooks {
  // Compiles a key text into code (INDEX_CODE_MAX bytes): its length, 0 when
  // the text is no single expression. Raises 124 for code that is too long.
  int (*compile)(const char* text, uint8_t* code);
  // Runs key code in the current area into value, with SET FIELDS off.
  void (*eval)(const uint8_t* code, ValueSlot& value);
  // Marks with bit the fields (of any area) that key code names.
  void (*mark_fields)(const uint8_t* code, uint32_t bit);
};
extern IndexKeyHooks index_key_hooks;
// Asked before the МОРТА conversion writes its IDX file over another file of
// that name, as the commands ask before they replace a file: 1 when it may.
// Installed by the commands; none lets it write.
extern int (*index_confirm_replace)(const char* name);

// Entry size and node capacity of a key length.
inline int index_entry_size(int key_length) { return key_length + 4; }
inline int index_capacity(int key_length) { return IDX_NODE_ENTRY_SPACE / (key_length + 4); }

int index_alloc_slot();
void index_open(int slot, const char* name, int file);
void index_read_header(int slot);
void index_write_header(int slot);
void index_create(int slot, const char* name, const char* expr, int key_length, int options);
void index_close(int slot);
int index_prepare(int slot);
int index_compile_key(int slot, const uint8_t* header);
void index_key_from_value(ValueSlot& value);
void index_eval_key(int slot, ValueSlot& key);

// Reads and checks the node at offset (a multiple of 512 inside the file,
// attributes and count in range); a damaged node raises 133.
void index_read_node(int slot, uint32_t offset, IndexNode& node);
// The node to look at without copying it: its kept copy when there is one,
// else read into scratch. Valid until the next node is read or written.
const IndexNode& index_node_ref(int slot, uint32_t offset, IndexNode& scratch);
void index_write_node(int slot, uint32_t offset, const IndexNode& node);
// Forgets the inner nodes kept of an exclusive index (after its file was
// written past index_write_node).
void index_drop_node_copies(int slot);
// Room for the nodes of exclusive indexes kept in memory (BUFFERS of
// config.vn, in megabytes); copies beyond it are given up.
inline constexpr size_t INDEX_NODE_MEMORY_DEFAULT = size_t(64) << 20;
void index_set_node_memory(size_t bytes);
// Raises 133 unless offset can hold a node of the slot's file.
void index_check_offset(const IndexSlot& s, uint32_t offset);
// The key expression's source text from the file's header (at most 220).
void index_header_expr(int slot, char* out);

// Forgets the moves made through a slot (index_search.cpp): a slot that is
// freed or filled anew starts without them.
void index_walk_forget(int slot);

// What the work areas ask of a slot.
int index_next(int slot);
bool index_in_use(int slot);
int index_owner(int slot);
int index_file(int slot);
bool index_exclusive(int slot);
int index_key_length(int slot);
uint8_t* index_old_key(int slot);  // valid until the next allocation

// Fills a freshly created, empty index with the key of every record of the
// area (one entry per key when UNIQUE), from sorted keys (in index_btree.cpp).
void index_build(WorkArea& a, int slot);
// Its two halves. The leaf entries of every record's key, sorted (UNIQUE:
// the first of equal keys): evaluating the keys is all that can fail, and
// nothing is written. Then those entries written as the tree of the slot's
// freshly created file.
std::vector<uint8_t> index_build_entries(WorkArea& a, int slot);
void index_write_entries(int slot, std::vector<uint8_t>& entries);
// The pieces of those halves. Every record's key in record order, handed to
// take with its record number (the record is in the area's buffer meanwhile;
// the area and its record are as they were afterwards). The tree written
// from entries (key and pointer) that next gives in key order, nullptr
// after the last, as index_write_entries writes it.
void index_each_key(WorkArea& a, int slot, const std::function<void(const uint8_t*, int32_t)>& take);
void index_write_stream(int slot, const std::function<const uint8_t*()>& next);
