// Index files (IDX): the index slots, opening (a МОРТА file is rebuilt in
// our format), creating an empty index, closing, the key expression
// (compiled, run and read through the key hooks) and the key bytes of
// values and records. Everything read from a file is checked before it is
// used: a damaged header or node raises 133.
#include "storage/index_file.h"

#include <bit>
#include <cassert>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "storage/guards.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "base/error_raise.h"
#include "platform/cp866.h"
#include "platform/host_memory.h"
#include "services/block_cache.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"

std::array<IndexSlot, MAX_INDEX_SLOTS> index_slots{};
IndexKeyHooks index_key_hooks{};
int (*index_confirm_replace)(const char* name) = nullptr;

namespace {

IndexSlot& slot_of(int slot) {
  if (slot < 0 || slot >= MAX_INDEX_SLOTS) err_raise(ERR_BAD_INDEX_FILE);
  return index_slots[size_t(slot)];
}

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool node_offset_ok(uint32_t offset, uint32_t end_of_file) {
  return offset >= INDEX_NODE_SIZE && offset % INDEX_NODE_SIZE == 0 && offset < end_of_file;
}

// Root, free list and end of file as the header holds them, checked.
void take_header(IndexSlot& s, const uint8_t* h, uint32_t file_bytes) {
  uint32_t root = get32(h), free_list = get32(h + 4), end = get32(h + 8);
  if (end % INDEX_NODE_SIZE != 0 || end < 2 * INDEX_NODE_SIZE || end > file_bytes ||
      !node_offset_ok(root, end) || (free_list != INDEX_NONE && !node_offset_ok(free_list, end)))
    err_raise(ERR_BAD_INDEX_FILE);
  s.root = root;
  s.free_list = free_list;
  s.end_of_file = end;
}

int compile_key(const char* text, uint8_t* code) {
  return index_key_hooks.compile ? index_key_hooks.compile(text, code) : 0;
}

void link_to_area(int slot) {
  WorkArea& a = *area_current_ptr;
  index_slots[size_t(slot)].next = -1;
  if (a.first_index < 0) {
    a.first_index = int16_t(slot);
    return;
  }
  int last = a.first_index;
  for (int guard = 0; index_slots[size_t(last)].next >= 0 && guard < MAX_INDEX_SLOTS; ++guard)
    last = index_slots[size_t(last)].next;
  index_slots[size_t(last)].next = int16_t(slot);
}

void free_slot(IndexSlot& s) {
  index_drop_node_copies(int(&s - index_slots.data()));
  index_walk_forget(int(&s - index_slots.data()));
  if (s.old_key) mem_free(s.old_key);
  s = IndexSlot{};
  s.file = -1;
  s.next = -1;
}

// Rebuilds a МОРТА index in our format under the same name with the
// extension IDX; the slot is free on entry and in use on return, unless the
// user declined to replace another file of that name (it stays free then).
void convert_morta(int slot, const char* name, const uint8_t* header) {
  char text[INDEX_EXPR_MAX + 1];
  std::memcpy(text, header + MORTA_EXPR_OFFSET, INDEX_EXPR_MAX);
  text[INDEX_EXPR_MAX] = 0;
  bool unique = header[MORTA_UNIQUE_OFFSET] != 0;
  uint8_t code[INDEX_CODE_MAX] = {};
  if (!text[0] || !compile_key(text, code)) err_raise(ERR_BAD_INDEX_FILE);
  char idx_name[FILE_NAME_SIZE];
  if (!fname_replace_ext(idx_name, name, "IDX")) err_raise(ERR_FILE_CREATE);
  // X.NDX becomes X.IDX: an X.IDX already there is another file (perhaps
  // another table's index), replaced only as any command replaces a file.
  if (std::strcmp(idx_name, name) != 0 && index_confirm_replace && !index_confirm_replace(idx_name)) return;
  out_line_feed();
  out_text("Переиндексация-МОРТА        "_cp);
  WorkArea& a = *area_current_ptr;  // open: its index list is being opened
  area_commit_record(a);
  int kl;
  {
    std::memset(a.record, 'X', a.record_length);
    AtExit reread{[&a] { table_reread(a); }};
    ValueSlot v{};
    index_key_hooks.eval(code, v);
    index_key_from_value(v);
    kl = v.info;
  }
  index_create(slot, idx_name, text, kl, unique ? INDEX_UNIQUE : 0);
  {
    OnFailure close{[slot] { index_close(slot); }};
    index_build(a, slot);
  }
  link_to_area(slot);
}

// The nodes of indexes held for exclusive use, kept apart from the block
// cache, as many as the node memory holds: a search in an index that fits
// reads nothing from the file. Nobody else changes such a file, and every
// write here goes through the copy. The nodes' room is taken when first
// needed; each node has one place, by its number in its file.
struct NodeTag {
  int16_t slot = -1;
  uint32_t offset = 0;
};
struct NodeCopies {
  size_t count = INDEX_NODE_MEMORY_DEFAULT / INDEX_NODE_SIZE;
  std::vector<NodeTag> tags;
  IndexNode* nodes = nullptr;  // count nodes from host_large_alloc while tags are
};
NodeCopies node_copies;

size_t copy_place(int slot, uint32_t offset) {
  return (offset / INDEX_NODE_SIZE + uint32_t(slot) * 7919u) % node_copies.count;
}

// The place of the node's copy, or none when no copy is kept.
IndexNode* copy_of(int slot, uint32_t offset) {
  if (node_copies.tags.empty()) return nullptr;
  size_t k = copy_place(slot, offset);
  const NodeTag& t = node_copies.tags[k];
  return t.slot == slot && t.offset == offset ? &node_copies.nodes[k] : nullptr;
}

void keep_copy(int slot, uint32_t offset, const IndexNode& node) {
  if (!(index_slots[size_t(slot)].flags & INDEX_EXCLUSIVE) || node_copies.count == 0) return;
  if (node_copies.tags.empty()) {
    // Room the host will not give means no copies.
    node_copies.nodes = static_cast<IndexNode*>(host_large_alloc(node_copies.count * sizeof(IndexNode)));
    if (!node_copies.nodes) {
      node_copies.count = 0;
      return;
    }
    node_copies.tags.assign(node_copies.count, NodeTag{});
  }
  size_t k = copy_place(slot, offset);
  node_copies.tags[k] = NodeTag{int16_t(slot), offset};
  node_copies.nodes[k] = node;
}

void forget_copy(int slot, uint32_t offset) {
  if (node_copies.tags.empty()) return;
  NodeTag& t = node_copies.tags[copy_place(slot, offset)];
  if (t.slot == slot && t.offset == offset) t.slot = -1;
}

}  // namespace

void index_drop_node_copies(int slot) {
  for (NodeTag& t : node_copies.tags)
    if (t.slot == slot) t.slot = -1;
}

void index_set_node_memory(size_t bytes) {
  if (!node_copies.tags.empty()) host_large_free(node_copies.nodes, node_copies.count * sizeof(IndexNode));
  node_copies.tags.clear();
  node_copies.nodes = nullptr;
  node_copies.count = bytes / INDEX_NODE_SIZE;
}

int index_alloc_slot() {
  for (int i = 0; i < MAX_INDEX_SLOTS; ++i) {
    IndexSlot& s = index_slots[size_t(i)];
    if (!s.in_use) {
      s.next = -1;
      return i;
    }
  }
  err_raise(ERR_TOO_MANY_FILES);
}

void index_open(int slot, const char* name, int file) {
  IndexSlot& s = slot_of(slot);
  if (file < 0) file = file_open(name, FILE_EXCLUSIVE);
  free_slot(s);
  s.file = int16_t(file);
  s.in_use = 1;
  s.owner = uint16_t(area_current);
  uint8_t header[INDEX_NODE_SIZE] = {};
  {
    OnFailure close{[slot] { index_close(slot); }};
    uint32_t length = file_length(file);
    file_read_at(file, 0, header, INDEX_NODE_SIZE);
    s.key_length = uint16_t(header[12] | header[13] << 8);
    s.flags = uint16_t((header[14] | header[15] << 8) & ~(INDEX_COMPILED | INDEX_EXCLUSIVE));
    if (file_entry(file).flags & FILE_EXCLUSIVE) s.flags |= INDEX_EXCLUSIVE;
    // A key length out of range or a key text that does not compile: the
    // file is taken as a МОРТА index (its own header has other fields there).
    if (s.key_length >= 1 && s.key_length <= MAX_KEY_LENGTH && index_prepare(slot)) {
      take_header(s, header, length);
      link_to_area(slot);
      return;
    }
  }
  index_close(slot);
  convert_morta(slot, name, header);
}

void index_read_header(int slot) {
  IndexSlot& s = slot_of(slot);
  uint8_t h[14];
  if (file_read_at(s.file, 0, h, sizeof h) != sizeof h) err_raise(ERR_BAD_INDEX_FILE);
  if ((h[12] | h[13] << 8) != s.key_length) err_raise(ERR_BAD_INDEX_FILE);
  uint32_t root = s.root, free_list = s.free_list, end = s.end_of_file;
  take_header(s, h, file_size(s.file));
  if (s.root != root || s.free_list != free_list || s.end_of_file != end) ++s.changes;
}

void index_write_header(int slot) {
  IndexSlot& s = slot_of(slot);
  uint8_t h[12];
  if (file_read_at(s.file, 0, h, sizeof h) != sizeof h) err_raise(ERR_BAD_INDEX_FILE);
  if (get32(h) == s.root && get32(h + 4) == s.free_list && get32(h + 8) == s.end_of_file) return;
  put32(h, s.root);
  put32(h + 4, s.free_list);
  put32(h + 8, s.end_of_file);
  if (file_write_at(s.file, 0, h, sizeof h) != sizeof h) err_raise(ERR_FILE_SEEK);
}

void index_create(int slot, const char* name, const char* expr, int key_length, int options) {
  if (key_length < 1 || key_length > MAX_KEY_LENGTH) err_raise(ERR_KEY_LENGTH);
  if (std::strlen(expr) > size_t(INDEX_EXPR_MAX)) err_raise(ERR_KEY_TOO_LONG);
  IndexSlot& s = slot_of(slot);
  if (name) {
    int file = file_open(name, FILE_CREATE | FILE_EXCLUSIVE | FILE_QUIET);
    if (file < 0) err_raise(ERR_FILE_CREATE);
    free_slot(s);
    s.file = int16_t(file);
  }
  index_drop_node_copies(slot);
  index_walk_forget(slot);
  s.root = INDEX_NODE_SIZE;
  s.free_list = INDEX_NONE;
  s.end_of_file = 2 * INDEX_NODE_SIZE;
  s.key_length = uint16_t(key_length);
  s.in_use = 1;
  s.owner = uint16_t(area_current);
  s.flags = uint16_t((options & ~INDEX_COMPILED) | INDEX_EXCLUSIVE);
  s.current_leaf = 0;
  s.end_hint = 0;
  uint8_t image[2 * INDEX_NODE_SIZE] = {};
  put32(image, s.root);
  put32(image + 4, s.free_list);
  put32(image + 8, s.end_of_file);
  image[12] = uint8_t(key_length);
  image[13] = uint8_t(key_length >> 8);
  // Bits 1 and 2 of the options mean nothing on disk: kept clear.
  image[14] = uint8_t(options & ~(INDEX_COMPILED | INDEX_EXCLUSIVE));
  image[15] = uint8_t(options >> 8);
  std::memcpy(image + 16, expr, std::strlen(expr));
  IndexNode root;
  root.clear(NODE_ROOT | NODE_LEAF);
  std::memcpy(image + INDEX_NODE_SIZE, root.bytes, INDEX_NODE_SIZE);
  OnFailure close{[slot, name] {
    if (name) index_close(slot);
  }};
  if (file_write_at(s.file, 0, image, sizeof image) != sizeof image) err_raise(ERR_FILE_SEEK);
  index_prepare(slot);
}

void index_close(int slot) {
  IndexSlot& s = slot_of(slot);
  if (!s.in_use) return;
  if (index_locked == slot) index_unlock();
  // Whatever fails on the way, the slot ends free; the first error is
  // reported afterwards (a failed write-back keeps the file's entry, with
  // its data, for the write-back at exit).
  FirstError first;
  AtExit release{[&s, slot] {
    uint32_t bit = ~(1u << slot);
    for (WorkArea& a : work_areas)
      if (a.fields)
        for (int f = 0; f < a.field_count; ++f) a.fields[f].index_mask &= bit;
    if (s.file >= 0) run_reporting_errors([&s] { file_close(s.file); });
    free_slot(s);
  }};
  if (s.owner < MAX_WORK_AREAS) first.step([&] { area_commit_record(work_areas[s.owner]); });
  if (s.file >= 0) {
    bool closed = false;
    first.step([&] { file_close(s.file), closed = true; });
    if (closed) s.file = -1;
  }
  first.raise();
}

int index_prepare(int slot) {
  IndexSlot& s = slot_of(slot);
  if (!s.old_key) {
    s.old_key = mem_alloc(uint16_t(std::max<int>(s.key_length, 1)), MEM_CLASS_BUFFER);
    if (!s.old_key) err_raise(ERR_NO_MEMORY);
  }
  if (s.flags & INDEX_COMPILED) return 1;
  uint8_t header[IDX_HEADER_USED];
  if (file_read_at(s.file, 0, header, IDX_HEADER_USED) != IDX_HEADER_USED) return 0;
  return index_compile_key(slot, header);
}

int index_compile_key(int slot, const uint8_t* header) {
  IndexSlot& s = slot_of(slot);
  char text[INDEX_EXPR_MAX + 1];
  std::memcpy(text, header + 16, INDEX_EXPR_MAX);
  text[INDEX_EXPR_MAX] = 0;
  uint8_t code[INDEX_CODE_MAX] = {};
  if (!compile_key(text, code)) return 0;
  std::memcpy(s.key_code, code, sizeof code);
  if (index_key_hooks.mark_fields) index_key_hooks.mark_fields(s.key_code, 1u << slot);
  s.flags |= INDEX_COMPILED;
  return 1;
}

void index_key_from_value(ValueSlot& value) {
  double x;
  switch (value.type) {
    case VT_CHAR: return;
    case VT_LOGICAL:
      value.text[0] = value.info ? 'T' : 'F';
      value.text[1] = 0;
      value.type = VT_CHAR;
      value.info = 1;
      return;
    case VT_MEMO: err_raise(ERR_MEMO_KEY);
    case VT_INTEGER: x = value.integer; break;
    case VT_NUMBER:
    case VT_DATE: x = value.real; break;
    default: err_raise(ERR_KEY_TOO_COMPLEX);
  }
  uint64_t bits = std::bit_cast<uint64_t>(x);
  bits = (bits >> 63) ? ~bits : bits | (uint64_t{1} << 63);
  for (int i = 0; i < 8; ++i) value.text[i] = char(bits >> (56 - 8 * i));
  value.text[8] = 0;
  value.type = VT_CHAR;
  value.info = 8;
}

void index_eval_key(int slot, ValueSlot& key) {
  IndexSlot& s = slot_of(slot);
  if (!index_prepare(slot)) err_raise(ERR_BAD_INDEX_FILE);
  index_key_hooks.eval(s.key_code, key);
  index_key_from_value(key);
  int kl = s.key_length;
  if (key.info < kl) std::memset(key.text + key.info, ' ', size_t(kl - key.info));
  key.info = uint16_t(kl);
  key.text[kl] = 0;
}

void index_check_offset(const IndexSlot& s, uint32_t offset) {
  if (!node_offset_ok(offset, s.end_of_file)) err_raise(ERR_BAD_INDEX_FILE);
}

void index_read_node(int slot, uint32_t offset, IndexNode& node) {
  IndexSlot& s = slot_of(slot);
  index_check_offset(s, offset);
  if (const IndexNode* copy = (s.flags & INDEX_EXCLUSIVE) ? copy_of(slot, offset) : nullptr) {
    node = *copy;
    return;
  }
  // clang-format off
  if (file_read_at(s.file, offset, node.bytes, INDEX_NODE_SIZE) != INDEX_NODE_SIZE) err_raise(ERR_BAD_INDEX_FILE);
  if (node.attr() > (NODE_ROOT | NODE_LEAF) || node.count() > index_capacity(s.key_length)) err_raise(ERR_BAD_INDEX_FILE);
  // clang-format on
  // A node is never its own neighbour, and the root is alone on its level.
  if (node.left() == offset || node.right() == offset) err_raise(ERR_BAD_INDEX_FILE);
  if ((node.attr() & NODE_ROOT) && (node.left() != INDEX_NONE || node.right() != INDEX_NONE))
    err_raise(ERR_BAD_INDEX_FILE);
  keep_copy(slot, offset, node);
}

const IndexNode& index_node_ref(int slot, uint32_t offset, IndexNode& scratch) {
  IndexSlot& s = slot_of(slot);
  index_check_offset(s, offset);
  if (const IndexNode* copy = (s.flags & INDEX_EXCLUSIVE) ? copy_of(slot, offset) : nullptr) return *copy;
  index_read_node(slot, offset, scratch);
  return scratch;
}

void index_write_node(int slot, uint32_t offset, const IndexNode& node) {
  IndexSlot& s = slot_of(slot);
  assert(offset >= INDEX_NODE_SIZE && offset % INDEX_NODE_SIZE == 0 && node.sound(s.key_length));
  forget_copy(slot, offset);
  if (file_write_at(s.file, offset, node.bytes, INDEX_NODE_SIZE) != INDEX_NODE_SIZE) err_raise(ERR_FILE_SEEK);
  keep_copy(slot, offset, node);
}

void index_header_expr(int slot, char* out) {
  IndexSlot& s = slot_of(slot);
  out[0] = 0;
  uint8_t h[IDX_HEADER_USED];
  if (file_read_at(s.file, 0, h, IDX_HEADER_USED) != IDX_HEADER_USED) return;
  std::memcpy(out, h + 16, INDEX_EXPR_MAX);
  out[INDEX_EXPR_MAX] = 0;
}

int index_next(int slot) {
  const IndexSlot& s = slot_of(slot);
  return s.in_use ? s.next : -1;  // a free slot ends any chain
}
// clang-format off
bool index_in_use(int slot) { return slot >= 0 && slot < MAX_INDEX_SLOTS && index_slots[size_t(slot)].in_use; }
// clang-format on
int index_owner(int slot) { return slot_of(slot).owner; }
int index_file(int slot) { return slot_of(slot).file; }
bool index_exclusive(int slot) { return slot_of(slot).flags & INDEX_EXCLUSIVE; }
int index_key_length(int slot) { return slot_of(slot).key_length; }
uint8_t* index_old_key(int slot) {
  IndexSlot& s = slot_of(slot);
  if (!s.old_key) index_prepare(slot);
  return mem_deref(s.old_key);
}
