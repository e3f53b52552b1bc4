// Index search and positioning: prefix searches by bisection, the exact
// (key, record) search with a step along the leaves, moves from the
// remembered entry after checking it still holds the record, and the first
// and last entries. Under SET EXACT a search text is padded to the key.
#include "storage/index_search.h"

#include <cstring>

#include "storage/index_btree.h"
#include "storage/locking.h"
#include "base/error_raise.h"
#include "base/set_words.h"

IndexLockScope::IndexLockScope(int slot) : taken(index_locked != slot) {
  if (taken) index_lock(slot);
}
IndexLockScope::~IndexLockScope() {
  if (taken) index_unlock();
}

namespace {

struct Geometry {
  int kl, e;
  explicit Geometry(const IndexSlot& s) : kl(s.key_length), e(s.key_length + 4) {}
};

const uint8_t* entry_at(const IndexNode& n, int i, int e) { return n.entries() + i * e; }

uint32_t pointer_at(const IndexNode& n, int i, const Geometry& g) {
  return index_get_ptr(entry_at(n, i, g.e) + g.kl);
}

// Compares (key, record) of entry i with the entry bytes.
int compare_entry(const IndexNode& n, int i, const uint8_t* entry, const Geometry& g) {
  const uint8_t* e = entry_at(n, i, g.e);
  int c = std::memcmp(e, entry, size_t(g.kl));
  if (c) return c;
  uint32_t a = index_get_ptr(e + g.kl), b = index_get_ptr(entry + g.kl);
  return a < b ? -1 : a > b;
}

void read_leaf(int slot, uint32_t offset, IndexNode& node) {
  index_read_node(slot, offset, node);
  if (!node.leaf()) err_raise(ERR_BAD_INDEX_FILE);
}

// Steps `step` entries from entry `pos` of the leaf; remembers and returns
// the record of the entry reached (0 in an empty tree).
int32_t step_from(int slot, uint32_t leaf, IndexNode& node, int64_t pos, int32_t step) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  pos += step;
  s.end_hint = 0;
  uint32_t limit = s.end_of_file / INDEX_NODE_SIZE + 1;
  for (uint32_t visited = 0; pos >= node.count(); ++visited) {
    if (node.right() == INDEX_NONE || visited > limit) {
      if (visited > limit) err_raise(ERR_BAD_INDEX_FILE);
      s.end_hint = 1;
      pos = node.count() - 1;
      break;
    }
    pos -= node.count();
    leaf = node.right();
    read_leaf(slot, leaf, node);
  }
  for (uint32_t visited = 0; pos < 0; ++visited) {
    if (node.left() == INDEX_NONE || visited > limit) {
      if (visited > limit) err_raise(ERR_BAD_INDEX_FILE);
      s.end_hint = 1;
      pos = 0;
      break;
    }
    leaf = node.left();
    read_leaf(slot, leaf, node);
    pos += node.count();
  }
  if (node.count() == 0) {
    s.current_leaf = 0;
    return 0;
  }
  s.current_leaf = leaf;
  s.current_entry = uint16_t(pos * g.e + g.kl);
  return int32_t(pointer_at(node, int(pos), g));
}

// Descends to the first or last leaf; the leaf is left in node.
uint32_t edge_leaf(int slot, IndexNode& node, bool last) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  uint32_t offset = s.root;
  for (int depth = 0; depth < INDEX_MAX_DEPTH; ++depth) {
    index_read_node(slot, offset, node);
    if (node.leaf()) return offset;
    if (node.count() == 0) err_raise(ERR_BAD_INDEX_FILE);
    offset = pointer_at(node, last ? node.count() - 1 : 0, g);
  }
  err_raise(ERR_BAD_INDEX_FILE);
}

int32_t edge(int slot, bool last) {
  IndexLockScope lock(slot);
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  IndexNode node;
  uint32_t leaf = edge_leaf(slot, node, last);
  s.end_hint = 0;
  if (node.count() == 0) {
    s.current_leaf = 0;
    return 0;
  }
  int pos = last ? node.count() - 1 : 0;
  s.current_leaf = leaf;
  s.current_entry = uint16_t(pos * g.e + g.kl);
  return int32_t(pointer_at(node, pos, g));
}

}  // namespace

int32_t index_seek_key(int slot, const char* text, int length) {
  IndexSlot& s = index_slots[size_t(slot)];
  char padded[MAX_KEY_LENGTH + 1];
  if (length > s.key_length) return 0;
  if (set_exact && length < s.key_length) {
    std::memcpy(padded, text, size_t(length));
    std::memset(padded + length, ' ', size_t(s.key_length - length));
    text = padded;
    length = s.key_length;
  }
  IndexLockScope lock(slot);
  return index_search_node(slot, text, s.root, length);
}

int32_t index_search_node(int slot, const char* text, uint32_t offset, int n, int depth) {
  if (depth >= INDEX_MAX_DEPTH) err_raise(ERR_BAD_INDEX_FILE);
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  IndexNode node;
  index_read_node(slot, offset, node);
  int lo = 0, hi = node.count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (std::memcmp(entry_at(node, mid, g.e), text, size_t(n)) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == node.count()) return 0;
  if (!node.leaf()) return index_search_node(slot, text, pointer_at(node, lo, g), n, depth + 1);
  if (std::memcmp(entry_at(node, lo, g.e), text, size_t(n)) != 0) return 0;
  s.current_leaf = offset;
  s.current_entry = uint16_t(lo * g.e + g.kl);
  return int32_t(pointer_at(node, lo, g));
}

int32_t index_find_entry(int slot, const uint8_t* key, int32_t record, int32_t step) {
  if (record == 0) return 0;
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  uint8_t entry[MAX_KEY_LENGTH + 4];
  std::memcpy(entry, key, size_t(g.kl));
  index_put_ptr(entry + g.kl, uint32_t(record));
  IndexLockScope lock(slot);
  bool unique = s.flags & INDEX_UNIQUE;
  IndexNode node;
  uint32_t offset = s.root;
  for (int depth = 0;; ++depth) {
    if (depth >= INDEX_MAX_DEPTH) err_raise(ERR_BAD_INDEX_FILE);
    index_read_node(slot, offset, node);
    if (node.leaf()) break;
    int n = node.count(), i = 0;
    while (i < n && std::memcmp(entry_at(node, i, g.e), key, size_t(g.kl)) < 0) ++i;
    if (i == n) {
      // A UNIQUE index may leave the record out: it stands past the end.
      if (!unique || n == 0) err_raise(ERR_RECORD_NOT_IN_INDEX);
      i = n - 1;
    }
    offset = pointer_at(node, i, g);
  }
  // Equal keys keep their insertion order: the record is looked for along
  // the run of equal keys, which may go on in the right neighbours.
  uint32_t limit = s.end_of_file / INDEX_NODE_SIZE + 1;
  for (uint32_t visited = 0;; ++visited) {
    int n = node.count(), lo = 0, hi = n;
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      if (std::memcmp(entry_at(node, mid, g.e), key, size_t(g.kl)) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    int i = lo;
    for (; i < n && std::memcmp(entry_at(node, i, g.e), key, size_t(g.kl)) == 0; ++i)
      if (pointer_at(node, i, g) == uint32_t(record)) return step_from(slot, offset, node, i, step);
    if (i == n && n > 0 && node.right() != INDEX_NONE && visited <= limit &&
        std::memcmp(entry_at(node, n - 1, g.e), key, size_t(g.kl)) == 0) {
      offset = node.right();
      read_leaf(slot, offset, node);
      continue;
    }
    if (!unique) err_raise(ERR_RECORD_NOT_IN_INDEX);
    // The record has no entry (a duplicate key left out of a UNIQUE index):
    // step from where it would stand, behind an equal key of a lower record.
    int at = lo;
    if (lo < n && compare_entry(node, lo, entry, g) < 0) ++at;
    return step_from(slot, offset, node, at, step > 0 ? step - 1 : step);
  }
}

int32_t index_skip_entries(int slot, int32_t record, int32_t step) {
  IndexSlot& s = index_slots[size_t(slot)];
  if (s.current_leaf == 0) return 0;
  IndexLockScope lock(slot);
  Geometry g(s);
  uint32_t leaf = s.current_leaf;
  int at = s.current_entry - g.kl;
  if (leaf % INDEX_NODE_SIZE != 0 || leaf < INDEX_NODE_SIZE || leaf >= s.end_of_file || at < 0 ||
      at % g.e != 0)
    return 0;
  IndexNode node;
  index_read_node(slot, leaf, node);
  int i = at / g.e;
  if (!node.leaf() || i >= node.count() || pointer_at(node, i, g) != uint32_t(record)) return 0;
  return step_from(slot, leaf, node, i, step);
}

int32_t index_go_top(int slot) { return edge(slot, false); }
int32_t index_go_bottom(int slot) { return edge(slot, true); }
