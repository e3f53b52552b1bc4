// Index B-tree maintenance: insert with its three ways of making room in a
// full node (entries into the right neighbour, a three-way split, a lopsided
// split at the right edge that keeps files built in key order compact), the
// new root, delete with its fast path for the remembered entry, the free
// list, and the bulk build of a new index from sorted keys.
#include "storage/index_btree.h"

#include <algorithm>
#include <functional>
#include <cassert>
#include <vector>

#include "storage/guards.h"
#include "storage/table.h"
#include "base/error_raise.h"
#include "platform/dos.h"
#include "services/block_cache.h"
#include "services/file_table.h"

namespace {

// Sizes worked out once from the slot's key length. An entry is the key followed by a four-byte
// pointer, so a 10-byte key gives entries of 14 bytes. `cap` is the number of entries at which a
// node counts as full.
struct Geometry {
  int kl, e, cap;
  explicit Geometry(const IndexSlot& s)
      : kl(s.key_length), e(s.key_length + 4), cap(index_capacity(s.key_length)) {}
};

// The index may equal the count: the result is then the free place after the last entry, which
// appending code uses. There is no range check here.
uint8_t* entry_at(IndexNode& n, int i, int e) { return n.entries() + i * e; }
const uint8_t* entry_at(const IndexNode& n, int i, int e) { return n.entries() + i * e; }

// First entry in [0, n) whose key is above key (upper) or not below it.
int bisect(const IndexNode& node, int n, const uint8_t* key, const Geometry& g, bool upper) {
  // With keys 10, 20, 20, 30 and key 20, `upper` gives 3 (behind the equal keys) and the other
  // form gives 1 (the first of them). A key above them all gives n, which callers must not read as
  // an entry.
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = std::memcmp(entry_at(node, mid, g.e), key, size_t(g.kl));
    if (upper ? c <= 0 : c < 0) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

void remove_entry(IndexNode& node, int i, int e) {
  int n = node.count();
  // The ranges overlap, so this has to be memmove. The place left over at the end is then zeroed,
  // so that no old key stays behind the count.
  std::memmove(entry_at(node, i, e), entry_at(node, i + 1, e), size_t((n - i - 1) * e));
  std::memset(entry_at(node, n - 1, e), 0, size_t(e));
  node.set_count(n - 1);
}

// Puts an emptied node that is not the root at the head of the free list,
// joining its neighbours around it.
void free_node(int slot, IndexNode& node, uint32_t offset) {
  IndexSlot& s = index_slots[size_t(slot)];
  IndexNode other;
  // The neighbours are rewritten first, while the node still holds both of its links. Those links
  // are reused for the free list further down.
  if (node.left() != INDEX_NONE) {
    index_read_node(slot, node.left(), other);
    other.set_right(node.right());
    index_write_node(slot, node.left(), other);
  }
  if (node.right() != INDEX_NONE) {
    index_read_node(slot, node.right(), other);
    other.set_left(node.left());
    index_write_node(slot, node.right(), other);
  }
  // Free nodes are chained through their left link, and index_alloc_node follows the same link.
  // Only the header is written here: the caller must still write the node itself, or the chain
  // would break at this offset.
  node.set_left(s.free_list);
  node.set_right(INDEX_NONE);
  s.free_list = offset;
  index_write_header(slot);
}

// The way from the root to one leaf: node offsets and entry positions.
struct Path {
  // pos[i] is the entry of node[i] that leads to the next level down. Only the first `depth`
  // places are filled, and the leaf is not among them.
  uint32_t node[INDEX_MAX_DEPTH];
  int pos[INDEX_MAX_DEPTH];
  int depth = 0;  // levels above the leaf
};

// Moves the path to the next leaf on the right; false at the right edge.
bool path_next_leaf(int slot, Path& path, uint32_t& leaf, IndexNode& node, const Geometry& g) {
  // Climbs to the lowest level that still has an entry to the right of the path, steps there, and
  // goes down again along first entries. The path must stay exact, because a removal afterwards
  // changes the parents through it.
  int level = path.depth - 1;
  IndexNode inner;
  for (; level >= 0; --level) {
    index_read_node(slot, path.node[level], inner);
    if (path.pos[level] + 1 < inner.count()) break;
  }
  if (level < 0) return false;
  ++path.pos[level];
  uint32_t at = index_get_ptr(entry_at(inner, path.pos[level], g.e) + g.kl);
  for (++level; level < path.depth; ++level) {
    index_read_node(slot, at, inner);
    if (inner.leaf() || inner.count() == 0) err_raise(ERR_BAD_INDEX_FILE);
    path.node[level] = at;
    path.pos[level] = 0;
    at = index_get_ptr(entry_at(inner, 0, g.e) + g.kl);
  }
  // The leaf reached through the parents must be the one the old leaf's right link names. The link
  // is read before `node` is overwritten by the new leaf, and a mismatch means tree and chain
  // disagree.
  uint32_t expected = node.right();
  index_read_node(slot, at, node);
  if (!node.leaf() || at != expected) err_raise(ERR_BAD_INDEX_FILE);
  leaf = at;
  return true;
}

// Removes entry `pos` of the node at path level `level` (the leaf when
// level == path.depth) and carries the change up: an emptied node leaves
// the tree, a new highest key goes into the parent's entry.
void remove_and_propagate(int slot, Path& path, int level, IndexNode& node, uint32_t offset, int pos,
                          const Geometry& g) {
  // Each round removes one entry at one level. If a leaf holding only key 10 is emptied under a
  // parent with 10 and 20, the leaf is freed and the next round removes entry 0 of the parent.
  // That was not the parent's last entry, so the work ends there.
  for (;;) {
    bool was_last = pos == node.count() - 1;
    remove_entry(node, pos, g.e);
    if (node.count() == 0) {
      // An emptied root stays in place and becomes a leaf again, whatever level it was, so that
      // the tree always has a node to insert into.
      if (node.attr() & NODE_ROOT) {
        node.set_attr(NODE_ROOT | NODE_LEAF);
        index_write_node(slot, offset, node);
        return;
      }
      free_node(slot, node, offset);
      index_write_node(slot, offset, node);
      if (level == 0) err_raise(ERR_BAD_INDEX_FILE);  // a non-root node without a parent
      --level;
      offset = path.node[level];
      pos = path.pos[level];
      index_read_node(slot, offset, node);
      continue;
    }
    index_write_node(slot, offset, node);
    // A parent entry repeats the highest key of its child, so removing any other entry leaves the
    // levels above correct.
    if (!was_last) return;
    uint8_t high[MAX_KEY_LENGTH];
    std::memcpy(high, entry_at(node, node.count() - 1, g.e), size_t(g.kl));
    while (level > 0) {
      --level;
      IndexNode parent;
      index_read_node(slot, path.node[level], parent);
      int p = path.pos[level];
      if (p >= parent.count()) err_raise(ERR_BAD_INDEX_FILE);
      std::memcpy(entry_at(parent, p, g.e), high, size_t(g.kl));
      index_write_node(slot, path.node[level], parent);
      // The new highest key matters further up only while the changed entry is the last of its
      // node. With parent keys 20, 40, 60, a change of 40 to 35 stops here, but a change of 60
      // goes on to the next level.
      if (p != parent.count() - 1) return;
    }
    return;
  }
}

}  // namespace

// Pointers are stored with the high byte first: 00 00 04 00 reads as 1024. In a leaf entry the
// value is a record number, in an inner entry the file offset of the child.
uint32_t index_get_ptr(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

void index_put_ptr(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (24 - 8 * i));
}

// Appends the first k entries of `source` to `dest`. The keys stay in order only when `dest` lies
// directly to the left of `source`. The caller sees to it that `dest` has room and that `source`
// holds at least k.
void index_shift_from(IndexNode& dest, IndexNode& source, int k, int e) {
  int ns = source.count(), nd = dest.count();
  std::memcpy(entry_at(dest, nd, e), entry_at(source, 0, e), size_t(k * e));
  std::memmove(entry_at(source, 0, e), entry_at(source, k, e), size_t((ns - k) * e));
  std::memset(entry_at(source, ns - k, e), 0, size_t(k * e));
  source.set_count(ns - k);
  dest.set_count(nd + k);
}

uint32_t index_alloc_node(int slot, IndexNode& node) {
  IndexSlot& s = index_slots[size_t(slot)];
  uint32_t offset;
  // A freed node is used again before the file grows. Its left link becomes the new head of the
  // list and is checked first, since a bad offset would otherwise be handed out by a later call.
  if (s.free_list != INDEX_NONE) {
    offset = s.free_list;
    IndexNode free;
    index_read_node(slot, offset, free);
    uint32_t next = free.left();
    if (next != INDEX_NONE) index_check_offset(s, next);
    s.free_list = next;
  } else {
    offset = s.end_of_file;
    s.end_of_file += INDEX_NODE_SIZE;
  }
  // The header is written with the changed list or file end, then the caller's node goes to its
  // new offset. The node's own links must be set before the call; the neighbours' links to it are
  // the caller's work.
  index_write_header(slot);
  index_write_node(slot, offset, node);
  return offset;
}

int index_insert_key(int slot, const uint8_t* entry) {
  IndexSlot& s = index_slots[size_t(slot)];
  ++s.changes;
  Geometry g(s);
  // Room for two entries: after a split the buffer brings back the entries of both halves, each a
  // highest key with its node offset.
  uint8_t buffer[2 * (MAX_KEY_LENGTH + 4)];
  std::memcpy(buffer, entry, size_t(g.e));
  int r = index_insert_descend(slot, buffer, s.root);
  // The old root has split and lost its root mark, so a new root is put above the two halves. The
  // tree grows by a level only here.
  if (r == INSERT_SPLIT) {
    IndexNode root;
    root.clear(NODE_ROOT);
    std::memcpy(root.entries(), buffer, size_t(2 * g.e));
    root.set_count(2);
    s.root = index_alloc_node(slot, root);
    // index_alloc_node wrote the header before s.root was assigned, so it has to be written again
    // to name the new root.
    index_write_header(slot);
    return 0;
  }
  return r == INSERT_DUPLICATE ? INSERT_DUPLICATE : 0;
}

int index_insert_descend(int slot, uint8_t* buffer, uint32_t offset, int depth) {
  // Ends the recursion when damaged child pointers form a loop or an impossibly deep tree.
  if (depth >= INDEX_MAX_DEPTH) err_raise(ERR_BAD_INDEX_FILE);
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  IndexNode node;
  index_read_node(slot, offset, node);
  int n = node.count();
  if (node.leaf()) {
    // The upper position puts a new entry behind all equal keys, so equal keys stand in order of
    // insertion and not of record number.
    int pos = bisect(node, n, buffer, g, true);
    if (s.flags & INDEX_UNIQUE) {
      if (pos > 0 && std::memcmp(entry_at(node, pos - 1, g.e), buffer, size_t(g.kl)) == 0)
        return INSERT_DUPLICATE;
      // The equal key may be the last of the leaf on the left.
      if (pos == 0 && node.left() != INDEX_NONE) {
        IndexNode left;
        index_read_node(slot, node.left(), left);
        if (left.count() > 0 && std::memcmp(entry_at(left, left.count() - 1, g.e), buffer, size_t(g.kl)) == 0)
          return INSERT_DUPLICATE;
      }
    }
    return index_insert_in_node(slot, buffer, node, offset, pos);
  }
  if (n == 0) err_raise(ERR_BAD_INDEX_FILE);
  // The last entry is left out of the search, so a key above every key in the node still goes to
  // the last child. With 10, 20, 30, key 35 gives position 2, and so does 25.
  int pos = bisect(node, n - 1, buffer, g, true);
  uint8_t* entry = entry_at(node, pos, g.e);
  int r = index_insert_descend(slot, buffer, index_get_ptr(entry + g.kl), depth + 1);
  switch (r) {
    // The child's highest key has changed: raised by an entry at its end, or lowered because
    // entries went to its right neighbour. Both leave the new key at the front of the buffer. If
    // this was the node's last entry, the node's own highest key has changed too, and the parent
    // must hear of it.
    case INSERT_NEW_HIGH:
    case INSERT_MOVED:
      std::memcpy(entry, buffer, size_t(g.kl));
      index_write_node(slot, offset, node);
      return pos == n - 1 ? INSERT_NEW_HIGH : INSERT_DONE;
    case INSERT_SPLIT:
      // The first entry in the buffer replaces the one for the split child. The second moves to
      // the front and is inserted right behind it, which may split this node in turn and fill the
      // buffer again.
      std::memcpy(entry, buffer, size_t(g.e));
      std::memmove(buffer, buffer + g.e, size_t(g.e));
      return index_insert_in_node(slot, buffer, node, offset, pos + 1);
    default: return r;
  }
}

int index_insert_in_node(int slot, uint8_t* entry, IndexNode& node, uint32_t offset, int pos) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  int n = node.count();
  if (n < g.cap) {
    std::memmove(entry_at(node, pos + 1, g.e), entry_at(node, pos, g.e), size_t((n - pos) * g.e));
    std::memcpy(entry_at(node, pos, g.e), entry, size_t(g.e));
    node.set_count(n + 1);
    // Only a leaf position is remembered, for index_delete_current. It points at the record number
    // behind the key: entry 3 of a 10-byte key is stored as 3 * 14 + 10 = 52.
    if (node.leaf()) {
      s.current_leaf = offset;
      s.current_entry = uint16_t(pos * g.e + g.kl);
    }
    index_write_node(slot, offset, node);
    return pos == n ? INSERT_NEW_HIGH : INSERT_DONE;
  }
  // Entries are about to change nodes, so the remembered position is dropped. Zero can stand for
  // none because nodes start at INDEX_NODE_SIZE.
  s.current_leaf = 0;
  // L: the node with every entry, the new one included (one more than fits).
  uint8_t all[IDX_NODE_ENTRY_SPACE + MAX_KEY_LENGTH + 4];
  std::memcpy(all, node.entries(), size_t(pos * g.e));
  std::memcpy(all + pos * g.e, entry, size_t(g.e));
  std::memcpy(all + (pos + 1) * g.e, entry_at(node, pos, g.e), size_t((n - pos) * g.e));
  int total = n + 1;
  auto keep_in_node = [&](int count) {
    std::memset(node.entries(), 0, IDX_NODE_ENTRY_SPACE);
    std::memcpy(node.entries(), all, size_t(count * g.e));
    node.set_count(count);
  };
  // Fills the caller's buffer with the entries for the left node and the new one, in that order.
  // Both nodes must already have their final entries, because the highest keys are read from them.
  auto report_split = [&](uint32_t new_offset, const IndexNode& m) {
    std::memcpy(entry, entry_at(node, node.count() - 1, g.e), size_t(g.kl));
    index_put_ptr(entry + g.kl, offset);
    std::memcpy(entry + g.e, entry_at(m, m.count() - 1, g.e), size_t(g.kl));
    index_put_ptr(entry + g.e + g.kl, new_offset);
  };
  uint32_t right_offset = node.right();
  if (right_offset != INDEX_NONE) {
    IndexNode right;
    index_read_node(slot, right_offset, right);
    if (right.leaf() != node.leaf() || right.left() != offset)
      err_raise(ERR_BAD_INDEX_FILE);  // another level
    int cr = right.count();
    if (cr < g.cap) {
      // Evens out the two nodes. With room for 10, `total` 11 and 4 entries on the right, k = 15 /
      // 2 - 4 = 3, leaving 8 here and 7 there. Even with 9 on the right k is 1, so this node
      // always gets down to its capacity.
      int k = (cr + total) / 2 - cr;
      std::memmove(entry_at(right, k, g.e), right.entries(), size_t(cr * g.e));
      std::memcpy(right.entries(), all + (total - k) * g.e, size_t(k * g.e));
      right.set_count(cr + k);
      keep_in_node(total - k);
      index_write_node(slot, right_offset, right);
      index_write_node(slot, offset, node);
      std::memcpy(entry, entry_at(node, node.count() - 1, g.e), size_t(g.kl));
      return INSERT_MOVED;
    }
    // Both nodes are full, so the entries are shared among three. With room for 10, t = 21 / 3 =
    // 7, of which h = 3 come from the right node and m = 4 from this one. Each of the three ends
    // with 7.
    int t = (total + cr) / 3, h = t / 2, m = t - h;
    IndexNode middle;
    middle.clear(uint16_t(node.attr() & ~NODE_ROOT));
    std::memcpy(middle.entries(), all + (total - m) * g.e, size_t(m * g.e));
    middle.set_count(m);
    // The middle node first took the highest entries of this node. The lowest of the right node go
    // behind them, which keeps the key order. The right node's highest key does not change, so its
    // parent entry stays valid.
    index_shift_from(middle, right, h, g.e);
    middle.set_left(offset);
    middle.set_right(right_offset);
    keep_in_node(total - m);
    uint32_t middle_offset = index_alloc_node(slot, middle);
    node.set_right(middle_offset);
    right.set_left(middle_offset);
    index_write_node(slot, offset, node);
    index_write_node(slot, right_offset, right);
    report_split(middle_offset, middle);
    return INSERT_SPLIT;
  }
  // A root has no right neighbour, so a full root always comes this way. The mark is cleared
  // before `last` copies the attributes, so neither half keeps it.
  node.set_attr(uint16_t(node.attr() & ~NODE_ROOT));
  // Only about 50 bytes of the highest entries move out. With 14-byte entries that is 50 / 14 + 1
  // = 4, and the old node keeps all the others. The added one makes sure that long keys move an
  // entry too.
  int moved = 50 / g.e + 1;
  IndexNode last;
  last.clear(node.attr());
  std::memcpy(last.entries(), all + (total - moved) * g.e, size_t(moved * g.e));
  last.set_count(moved);
  last.set_left(offset);
  keep_in_node(total - moved);
  uint32_t last_offset = index_alloc_node(slot, last);
  node.set_right(last_offset);
  index_write_node(slot, offset, node);
  report_split(last_offset, last);
  return INSERT_SPLIT;
}

int index_delete_current(int slot, int32_t record, const uint8_t* key) {
  IndexSlot& s = index_slots[size_t(slot)];
  ++s.changes;
  Geometry g(s);
  if (s.current_leaf == 0) return 0;
  uint32_t leaf = s.current_leaf;
  // The remembered position serves one attempt, whatever comes of it, since a removal shifts the
  // entries behind it.
  s.current_leaf = 0;
  int at = s.current_entry - g.kl;
  // The position is believed only if it falls on an entry boundary (52 - 10 = 42 is entry 3 of 14
  // bytes) and the leaf is a whole node between the header and the end of the file. Otherwise the
  // caller searches from the root.
  if (at < 0 || at % g.e != 0 || leaf % INDEX_NODE_SIZE != 0 || leaf < INDEX_NODE_SIZE ||
      leaf >= s.end_of_file)
    return 0;
  IndexNode node;
  index_read_node(slot, leaf, node);
  int i = at / g.e, n = node.count();
  // Removes only what needs no change in the parents: not the last entry, whose key they repeat,
  // and only while at least 250 bytes of entries remain. With 14-byte entries a leaf of 19
  // qualifies (252 bytes) and one of 18 does not (238).
  if (!node.leaf() || i >= n - 1 || (n - 1) * g.e < 250) return 0;
  uint8_t* entry = entry_at(node, i, g.e);
  if (index_get_ptr(entry + g.kl) != uint32_t(record)) return 0;
  // A null key leaves the record number as the only test.
  if (key && std::memcmp(entry, key, size_t(g.kl)) != 0) return 0;
  remove_entry(node, i, g.e);
  index_write_node(slot, leaf, node);
  return 1;
}

int index_delete_key(int slot, const uint8_t* key, int32_t record) {
  if (index_delete_current(slot, record, key)) return 0;
  IndexSlot& s = index_slots[size_t(slot)];
  uint8_t entry[MAX_KEY_LENGTH + 4];
  std::memcpy(entry, key, s.key_length);
  index_put_ptr(entry + s.key_length, uint32_t(record));
  s.current_leaf = 0;
  ++s.changes;
  return index_delete_descend(slot, entry, s.root) == DELETE_MISSING ? -1 : 0;
}

// Finds the exact entry along one path from the root, going on into the
// right neighbours while equal keys continue there, and removes it with
// the changes it makes above (a freed node, a new highest key).
int index_delete_descend(int slot, uint8_t* entry, uint32_t offset) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  Path path;
  IndexNode node;
  for (;;) {
    index_read_node(slot, offset, node);
    if (node.leaf()) break;
    if (path.depth >= INDEX_MAX_DEPTH - 1) err_raise(ERR_BAD_INDEX_FILE);
    // The lower position leads to the leftmost child that can hold the key, so equal keys spread
    // over several leaves are met from their first one. A position past the end means the key is
    // above everything in the tree.
    int pos = bisect(node, node.count(), entry, g, false);
    if (pos >= node.count()) return DELETE_MISSING;
    path.node[path.depth] = offset;
    path.pos[path.depth++] = pos;
    offset = index_get_ptr(entry_at(node, pos, g.e) + g.kl);
  }
  // No walk to the right can pass more leaves than the file has nodes. The bound ends the search
  // if damaged links form a ring.
  uint32_t leaves = s.end_of_file / INDEX_NODE_SIZE;
  for (uint32_t step = 0;; ++step) {
    int i = index_delete_in_leaf(slot, entry, node, offset);
    if (i >= 0) {
      remove_and_propagate(slot, path, path.depth, node, offset, i, g);
      return DELETE_DONE;
    }
    int n = node.count();
    // Equal keys can go on in the next leaf only if this one ends with the same key.
    bool continues = n > 0 && node.right() != INDEX_NONE &&
                     std::memcmp(entry_at(node, n - 1, g.e), entry, size_t(g.kl)) == 0;
    if (!continues || step > leaves) return DELETE_MISSING;
    if (!path_next_leaf(slot, path, offset, node, g)) return DELETE_MISSING;
  }
}

// Position of the exact entry (key and pointer) in this node, -1 when it is
// not there.
int index_delete_in_leaf(int slot, uint8_t* entry, IndexNode& node, uint32_t) {
  Geometry g(index_slots[size_t(slot)]);
  for (int i = bisect(node, node.count(), entry, g, false); i < node.count(); ++i) {
    const uint8_t* e = entry_at(node, i, g.e);
    if (std::memcmp(e, entry, size_t(g.kl)) != 0) break;
    // Equal keys are in no order of record number, so each of them is compared until the pointer
    // matches.
    if (std::memcmp(e + g.kl, entry + g.kl, 4) == 0) return i;
  }
  return -1;
}

// ---- the bulk build --------------------------------------------------------

namespace {

// One key to sort: its first eight bytes as a number, the rest compared
// bytewise, equal keys in record order.
struct SortKey {
  // The first key byte is the highest byte of the number, so comparing numbers gives the same
  // order as comparing bytes. Keys shorter than eight bytes are filled with zeros.
  uint64_t prefix;
  uint32_t index;  // record number - 1
};

// Writes nodes in file order through one buffer straight to the file.
struct NodeWriter {
  int file;
  // Starts one node into the file, leaving the first block to the header. Before a put it is
  // already the offset the node will get, which is how the neighbour links are set in advance.
  uint32_t next;  // offset of the next node
  std::vector<uint8_t> buffer;
  uint32_t buffered_from;
  explicit NodeWriter(int f) : file(f), next(INDEX_NODE_SIZE), buffered_from(INDEX_NODE_SIZE) {
    buffer.reserve(128 * INDEX_NODE_SIZE);
  }
  uint32_t put(const IndexNode& node) {
    buffer.insert(buffer.end(), node.bytes, node.bytes + INDEX_NODE_SIZE);
    uint32_t at = next;
    next += INDEX_NODE_SIZE;
    if (buffer.size() >= 128 * INDEX_NODE_SIZE) flush();
    return at;
  }
  // Must be called once after the last put: a partly filled buffer is not written by itself.
  void flush() {
    if (buffer.empty()) return;
    file_seek_direct(file, buffered_from, DOS_SEEK_SET);
    if (file_write_direct(file, buffer.data(), uint32_t(buffer.size())) != buffer.size())
      err_raise(ERR_FILE_SEEK);
    buffered_from = next;
    buffer.clear();
  }
};

[[maybe_unused]] bool keys_in_order(const uint8_t* entries, size_t count, const Geometry& g) {
  for (size_t i = 1; i < count; ++i)
    if (std::memcmp(entries + (i - 1) * size_t(g.e), entries + i * size_t(g.e), size_t(g.kl)) > 0)
      return false;
  return true;
}

// Writes one level of nodes over `count` sorted entries, full nodes from
// the left; returns the entries of the level above (highest key, offset).
std::vector<uint8_t> write_level(NodeWriter& out, const uint8_t* entries, size_t count, bool leaf,
                                 const Geometry& g, bool& was_root, uint32_t& last_offset) {
  assert(keys_in_order(entries, count, g));
  // Rounded up: 25 entries with room for 10 make nodes of 10, 10 and 5. A level that fits in one
  // node is the root, and `last_offset` is then its place.
  size_t nodes = (count + size_t(g.cap) - 1) / size_t(g.cap);
  was_root = nodes == 1;
  uint16_t attr = uint16_t((leaf ? NODE_LEAF : 0) | (was_root ? NODE_ROOT : 0));
  std::vector<uint8_t> above;
  above.reserve(nodes * size_t(g.e));
  IndexNode node;
  for (size_t i = 0; i < nodes; ++i) {
    size_t from = i * size_t(g.cap), n = std::min(size_t(g.cap), count - from);
    node.clear(attr);
    std::memcpy(node.entries(), entries + from * size_t(g.e), n * size_t(g.e));
    node.set_count(int(n));
    // Nodes of one level lie next to each other in the file, so both neighbours are one node size
    // away, and the right one can be named before it is written.
    if (i > 0) node.set_left(out.next - INDEX_NODE_SIZE);
    if (i + 1 < nodes) node.set_right(out.next + INDEX_NODE_SIZE);
    assert(node.sound(g.kl));
    last_offset = out.put(node);
    const uint8_t* high = entries + (from + n - 1) * size_t(g.e);
    above.insert(above.end(), high, high + g.kl);
    uint8_t ptr[4];
    index_put_ptr(ptr, last_offset);
    above.insert(above.end(), ptr, ptr + 4);
  }
  return above;
}

// Copies the current record's key into dest (key length bytes).
void record_key(int slot, uint8_t* dest, int kl) {
  ValueSlot key{};
  // The key comes from the record that is current in the area, so the caller must have put it into
  // the record buffer first.
  index_eval_key(slot, key);
  std::memcpy(dest, key.text, size_t(kl));
}

}  // namespace

void index_each_key(WorkArea& a, int slot, const std::function<void(const uint8_t*, int32_t)>& take) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  int n = area_number(a);
  // Declared before `restore`, so it is undone after it: the old record is read back while this
  // area is still the current one.
  CurrentArea area(n);
  // The record buffer is overwritten below, so pending changes have to be saved first.
  area_commit_record(a);
  int32_t saved_record = a.current_record;
  AtExit restore{[&a, saved_record] {
    a.current_record = saved_record;
    run_reporting_errors([&a] { table_reread(a); });
  }};
  int32_t count = table_record_count(a);
  std::vector<uint8_t> key(size_t(g.kl));
  // Records are read in large pieces and handed to the key one by one.
  uint32_t length = a.record_length;
  // Whole records up to 256 KB at a time: 2621 of them at 100 bytes each. A record longer than
  // that is read singly.
  uint32_t per_read = std::max<uint32_t>(1, (256u << 10) / length);
  std::vector<uint8_t> chunk(size_t(per_read) * length);
  // Read past the cache: what it holds changed goes to the file first.
  cache_flush(a.table_file);
  for (int32_t first = 1; first <= count; first += int32_t(per_read)) {
    uint32_t want = std::min<uint32_t>(per_read, uint32_t(count - first + 1));
    file_seek_direct(a.table_file, table_record_offset(a, first), DOS_SEEK_SET);
    uint32_t got = file_read_direct(a.table_file, chunk.data(), want * length);
    // A short read raises an error; otherwise bytes left from the piece before would be indexed as
    // records.
    if (got != want * length) err_raise(ERR_FILE_CREATE);
    for (uint32_t i = 0; i < want; ++i) {
      std::memcpy(a.record, chunk.data() + size_t(i) * length, length);
      a.current_record = first + int32_t(i);
      rel_moved = true;
      record_key(slot, key.data(), g.kl);
      // The key buffer is used again for the next record, so `take` has to copy what it wants to
      // keep.
      take(key.data(), a.current_record);
    }
  }
}

std::vector<uint8_t> index_build_entries(WorkArea& a, int slot) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  size_t kl = size_t(g.kl);
  std::vector<uint8_t> keys;
  keys.reserve(size_t(table_record_count(a)) * kl);
  index_each_key(a, slot,
                 [&keys, kl](const uint8_t* key, int32_t) { keys.insert(keys.end(), key, key + kl); });
  size_t count = keys.size() / kl;
  std::vector<SortKey> order(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* k = keys.data() + i * kl;
    uint64_t p = 0;
    for (size_t b = 0; b < 8; ++b) p = p << 8 | (b < kl ? k[b] : 0);
    // Keys arrive for records 1, 2, 3 and so on without gaps, so the position alone gives the
    // record number, and it need not be stored beside the key.
    order[i] = SortKey{p, uint32_t(i)};
  }
  const uint8_t* base = keys.data();
  std::sort(order.begin(), order.end(), [base, kl](const SortKey& x, const SortKey& y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    if (kl > 8) {
      int c = std::memcmp(base + x.index * kl + 8, base + y.index * kl + 8, kl - 8);
      if (c) return c < 0;
    }
    // Makes the order complete: std::sort does not keep equal elements in place, and the unique
    // case below relies on the lowest record coming first.
    return x.index < y.index;
  });
  std::vector<uint8_t> entries;
  entries.reserve(order.size() * size_t(g.e));
  const uint8_t* previous = nullptr;
  for (const SortKey& k : order) {
    const uint8_t* key = base + k.index * kl;
    // A unique index keeps the first of each run of equal keys, the one with the lowest record
    // number. The others get no entry, and no error is raised.
    if ((s.flags & INDEX_UNIQUE) && previous && std::memcmp(previous, key, kl) == 0) continue;
    previous = key;
    entries.insert(entries.end(), key, key + kl);
    uint8_t ptr[4];
    index_put_ptr(ptr, k.index + 1);
    entries.insert(entries.end(), ptr, ptr + 4);
  }
  return entries;
}

void index_write_stream(int slot, const std::function<const uint8_t*()>& next) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  const uint8_t* entry = next();
  if (!entry) return;  // the empty root leaf of the new file stays
  // The nodes are written directly to the file, so cached blocks and node copies of the old
  // contents are given up before it starts.
  cache_release(s.file);
  index_drop_node_copies(slot);
  NodeWriter out(s.file);
  // The leaves as the entries come, full from the left as write_level makes
  // them: a full node is written once the next entry shows it is not the
  // last; the levels above from the leaves' highest keys.
  std::vector<uint8_t> above;
  IndexNode node;
  int in_node = 0;
  size_t nodes = 0;
  uint32_t last = INDEX_NODE_SIZE;
  [[maybe_unused]] std::vector<uint8_t> previous;
  // Writes the collected leaf and notes its highest key and offset for the level above. It needs
  // at least one entry in the node, which the loop below ensures.
  auto put_leaf = [&](bool is_last) {
    node.set_attr(uint16_t(NODE_LEAF | (is_last && nodes == 0 ? NODE_ROOT : 0)));
    node.set_count(in_node);
    if (nodes > 0) node.set_left(out.next - INDEX_NODE_SIZE);
    if (!is_last) node.set_right(out.next + INDEX_NODE_SIZE);
    assert(node.sound(g.kl));
    last = out.put(node);
    const uint8_t* high = node.entries() + size_t(in_node - 1) * size_t(g.e);
    above.insert(above.end(), high, high + g.kl);
    uint8_t ptr[4];
    index_put_ptr(ptr, last);
    above.insert(above.end(), ptr, ptr + 4);
    ++nodes;
    in_node = 0;
  };
  for (; entry; entry = next()) {
    assert(previous.empty() || std::memcmp(previous.data(), entry, size_t(g.kl)) <= 0);
    // With room for 10 and 25 entries, leaves are written when entries 11 and 21 arrive, and the
    // last 5 follow after the loop. A right link is thus set only when another leaf is sure to
    // come.
    if (in_node == g.cap) put_leaf(false);
    if (in_node == 0) node.clear(NODE_LEAF);
    // Copied before `next` is called again, so the source may reuse its memory. Entries must come
    // in key order, which only debug builds check.
    std::memcpy(node.entries() + size_t(in_node) * size_t(g.e), entry, size_t(g.e));
    ++in_node;
#ifndef NDEBUG
    previous.assign(entry, entry + g.kl);
#endif
  }
  put_leaf(true);
  bool root = nodes == 1;
  size_t total = above.size() / size_t(g.e);
  // Each round turns the entries of one level into the nodes of the next, until a level fits in
  // one node. A single leaf is already the root and skips this.
  while (!root) {
    above = write_level(out, above.data(), total, false, g, root, last);
    total = above.size() / size_t(g.e);
  }
  out.flush();
  // `last` is the node written last, which is the root. The nodes fill the file without gaps, so
  // the free list starts empty.
  s.root = last;
  s.free_list = INDEX_NONE;
  s.end_of_file = out.next;
  s.current_leaf = 0;
  index_drop_node_copies(slot);
  file_length(s.file);
  index_write_header(slot);
}

void index_write_entries(int slot, std::vector<uint8_t>& entries) {
  Geometry g(index_slots[size_t(slot)]);
  size_t at = 0;
  // Hands out pointers into `entries`, which must not change until the stream has ended. Its size
  // must be a multiple of the entry size.
  index_write_stream(slot, [&entries, &at, &g]() -> const uint8_t* {
    if (at >= entries.size()) return nullptr;
    const uint8_t* e = entries.data() + at;
    at += size_t(g.e);
    return e;
  });
}

void index_build(WorkArea& a, int slot) {
  // All entries are collected and sorted in memory first, so an error while reading records comes
  // before the first node is written.
  std::vector<uint8_t> entries = index_build_entries(a, slot);
  index_write_entries(slot, entries);
}
