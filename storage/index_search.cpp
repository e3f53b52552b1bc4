// Index search and positioning: prefix searches by bisection, the exact
// (key, record) search with a step along the leaves, moves from the
// remembered entry after checking it still holds the record, and the first
// and last entries. Under SET EXACT a search text is padded to the key.
#include "storage/index_search.h"

#include <cstring>
#include <vector>

#include "storage/index_btree.h"
#include "storage/guards.h"
#include "storage/locking.h"
#include "base/error_raise.h"
#include "base/set_words.h"
#include "storage/table.h"
#include "services/file_table.h"

namespace {

// How long a shared table's count is given to catch up with an entry.
constexpr int INDEX_COUNT_WAIT_TICKS = 18;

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

// One walk: the steps in one direction from where a search, top or bottom
// (or a move outside the index) put the area. Leaf links that run in a
// circle would keep a walk (COUNT, REPLACE ALL) going for ever: a walk
// enters no leaf twice while the index stays unchanged, and meets no more
// records than the table has (a record whose key a step changes moves
// behind the walk or becomes its current entry, so no sound walk meets one
// twice).
struct Walk {
  int32_t record = 0;  // the record the last step or search gave
  int direction = 0;
  uint32_t changes = 0;
  int64_t keys = 0;
  uint32_t stamp = 0;             // leaves entered since the walk or the last change
  std::vector<uint32_t> entered;  // per node: the stamp it was last entered under
};
std::array<Walk, MAX_INDEX_SLOTS> walks;

void walk_enter(int slot, uint32_t leaf) {
  Walk& w = walks[size_t(slot)];
  size_t node = leaf / INDEX_NODE_SIZE;
  if (node >= w.entered.size()) w.entered.resize(node + 1, 0);
  if (w.entered[node] == w.stamp) err_raise(ERR_BAD_INDEX_FILE);
  w.entered[node] = w.stamp;
}

void walk_new_stamp(Walk& w) {
  if (++w.stamp == 0) {  // wrapped: old marks could match again
    std::fill(w.entered.begin(), w.entered.end(), 0);
    w.stamp = 1;
  }
}

void walk_begin(int slot, uint32_t leaf, int32_t record) {
  Walk& w = walks[size_t(slot)];
  w.record = record;
  w.direction = 0;
  w.changes = index_slots[size_t(slot)].changes;
  w.keys = 0;
  walk_new_stamp(w);
  walk_enter(slot, leaf);
}

// Before a step of the area's current record from the leaf.
void walk_step(int slot, int32_t record, uint32_t leaf, int32_t step) {
  Walk& w = walks[size_t(slot)];
  int direction = step > 0 ? 1 : step < 0 ? -1 : 0;
  if (w.record != record || (w.direction && direction && w.direction != direction)) {
    walk_begin(slot, leaf, record);
  } else if (w.changes != index_slots[size_t(slot)].changes) {
    w.changes = index_slots[size_t(slot)].changes;
    walk_new_stamp(w);
    walk_enter(slot, leaf);
  }
  if (direction) w.direction = direction;
}

// After a step that passed `keys` entries and ended on `record`.
void walk_passed(int slot, int64_t keys, int32_t record) {
  Walk& w = walks[size_t(slot)];
  w.keys += keys > 0 ? keys : 0;
  w.record = record;
  WorkArea& a = work_areas[index_slots[size_t(slot)].owner];
  // A walk from its first entry reaches at most every other record once.
  if ((a.flags & AREA_OPEN) && w.keys >= table_record_count(a) && w.keys > 0) err_raise(ERR_BAD_INDEX_FILE);
}

bool shared_count(const WorkArea& a) {
  uint8_t s = a.lock_state;
  return s != LOCK_EXCLUSIVE && s != LOCK_FILE && s != LOCK_FILE_AUTO;
}

// A record number the table does not hold: the index does not match the
// table, and the area must not move onto a phantom record. Another user's
// append puts its entry in the index just before its count in the header:
// a shared table's count is given a moment to catch up.
int32_t table_record(int slot, uint32_t record) {
  WorkArea& a = work_areas[index_slots[size_t(slot)].owner];
  if (!(a.flags & AREA_OPEN)) return int32_t(record);  // an index read on its own
  if (record >= 1 && int64_t{record} <= table_record_count(a)) return int32_t(record);
  for (int tick = 0; record >= 1 && shared_count(a) && tick < INDEX_COUNT_WAIT_TICKS; ++tick) {
    file_wait_tick();
    if (int64_t{record} <= table_record_count(a)) return int32_t(record);
  }
  err_raise(ERR_BAD_INDEX_FILE);
}

// Steps `step` entries from entry `pos` of the leaf, where the area's
// current record stands; remembers and returns the record of the entry
// reached (0 in an empty tree).
int32_t step_from(int slot, int32_t record, uint32_t leaf, IndexNode& node, int64_t pos, int32_t step) {
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  walk_step(slot, record, leaf, step);
  pos += step;
  s.end_hint = 0;
  int64_t short_by = 0;  // steps the end of the index cut off
  while (pos >= node.count()) {
    if (node.right() == INDEX_NONE) {
      s.end_hint = 1;
      short_by = pos - (node.count() - 1);
      pos = node.count() - 1;
      break;
    }
    pos -= node.count();
    leaf = node.right();
    walk_enter(slot, leaf);
    read_leaf(slot, leaf, node);
  }
  while (pos < 0) {
    if (node.left() == INDEX_NONE) {
      s.end_hint = 1;
      short_by = -pos;
      pos = 0;
      break;
    }
    leaf = node.left();
    walk_enter(slot, leaf);
    read_leaf(slot, leaf, node);
    pos += node.count();
  }
  if (node.count() == 0) {
    s.current_leaf = 0;
    return 0;
  }
  s.current_leaf = leaf;
  s.current_entry = uint16_t(pos * g.e + g.kl);
  int32_t found = table_record(slot, pointer_at(node, int(pos), g));
  walk_passed(slot, (step < 0 ? -int64_t{step} : step) - short_by, found);
  return found;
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
  IndexLock lock(slot);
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
  int32_t found = table_record(slot, pointer_at(node, pos, g));
  walk_begin(slot, leaf, found);
  return found;
}

// A move that fails on a damaged index leaves the owner's area at end of
// file before the error is reported: a command that goes on after it
// (Ignore, ON ERROR) then changes no record it did not mean.
void area_to_end(int slot) {
  WorkArea& a = work_areas[index_slots[size_t(slot)].owner];
  if (!(a.flags & AREA_OPEN)) return;
  try {
    ErrorGuard guard;
    table_goto(a, table_record_count(a) + 1);
    a.flags = uint8_t((a.flags | AREA_EOF) & ~(AREA_BOF | AREA_FOUND));
  } catch (const ErrorRaised&) {
  }
}

template <typename Move> int32_t guarded_move(int slot, Move move) {
  try {
    ErrorGuard guard;
    return move();
  } catch (const ErrorRaised& e) {
    area_to_end(slot);
    err_raise(e.number);
  }
}

int32_t seek_key(int slot, const char* text, int length) {
  IndexSlot& s = index_slots[size_t(slot)];
  char padded[MAX_KEY_LENGTH + 1];
  if (length > s.key_length) return 0;
  if (set_exact && length < s.key_length) {
    std::memcpy(padded, text, size_t(length));
    std::memset(padded + length, ' ', size_t(s.key_length - length));
    text = padded;
    length = s.key_length;
  }
  IndexLock lock(slot);
  return index_search_node(slot, text, s.root, length);
}

}  // namespace

void index_walk_forget(int slot) {
  Walk& w = walks[size_t(slot)];
  w.record = 0;
  w.direction = 0;
  w.keys = 0;
  walk_new_stamp(w);
}

int32_t index_search_node(int slot, const char* text, uint32_t offset, int n, int depth) {
  if (depth >= INDEX_MAX_DEPTH) err_raise(ERR_BAD_INDEX_FILE);
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  IndexNode scratch;
  const IndexNode& node = index_node_ref(slot, offset, scratch);
  int lo = 0, hi = node.count();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (std::memcmp(entry_at(node, mid, g.e), text, size_t(n)) < 0) lo = mid + 1;
    else hi = mid;
  }
  if (lo == node.count()) return 0;
  if (!node.leaf()) return index_search_node(slot, text, pointer_at(node, lo, g), n, depth + 1);
  if (std::memcmp(entry_at(node, lo, g.e), text, size_t(n)) != 0) return 0;
  s.current_leaf = offset;
  s.current_entry = uint16_t(lo * g.e + g.kl);
  int32_t found = table_record(slot, pointer_at(node, lo, g));
  walk_begin(slot, offset, found);
  return found;
}

static int32_t find_entry(int slot, const uint8_t* key, int32_t record, int32_t step) {
  if (record == 0) return 0;
  IndexSlot& s = index_slots[size_t(slot)];
  Geometry g(s);
  uint8_t entry[MAX_KEY_LENGTH + 4];
  std::memcpy(entry, key, size_t(g.kl));
  index_put_ptr(entry + g.kl, uint32_t(record));
  IndexLock lock(slot);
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
      if (std::memcmp(entry_at(node, mid, g.e), key, size_t(g.kl)) < 0) lo = mid + 1;
      else hi = mid;
    }
    int i = lo;
    for (; i < n && std::memcmp(entry_at(node, i, g.e), key, size_t(g.kl)) == 0; ++i)
      if (pointer_at(node, i, g) == uint32_t(record)) return step_from(slot, record, offset, node, i, step);
    if (i == n && n > 0 && node.right() != INDEX_NONE &&
        std::memcmp(entry_at(node, n - 1, g.e), key, size_t(g.kl)) == 0) {
      if (visited > limit) err_raise(ERR_BAD_INDEX_FILE);
      offset = node.right();
      read_leaf(slot, offset, node);
      continue;
    }
    if (!unique) err_raise(ERR_RECORD_NOT_IN_INDEX);
    // The record has no entry (a duplicate key left out of a UNIQUE index):
    // step from where it would stand, behind an equal key of a lower record.
    int at = lo;
    if (lo < n && compare_entry(node, lo, entry, g) < 0) ++at;
    return step_from(slot, record, offset, node, at, step > 0 ? step - 1 : step);
  }
}

static int32_t skip_entries(int slot, int32_t record, int32_t step) {
  IndexSlot& s = index_slots[size_t(slot)];
  if (s.current_leaf == 0) return 0;
  IndexLock lock(slot);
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
  return step_from(slot, record, leaf, node, i, step);
}

int32_t index_seek_key(int slot, const char* text, int length) {
  return guarded_move(slot, [&] { return seek_key(slot, text, length); });
}
int32_t index_find_entry(int slot, const uint8_t* key, int32_t record, int32_t step) {
  return guarded_move(slot, [&] { return find_entry(slot, key, record, step); });
}
int32_t index_skip_entries(int slot, int32_t record, int32_t step) {
  return guarded_move(slot, [&] { return skip_entries(slot, record, step); });
}
int32_t index_go_top(int slot) {
  return guarded_move(slot, [&] { return edge(slot, false); });
}
int32_t index_go_bottom(int slot) {
  return guarded_move(slot, [&] { return edge(slot, true); });
}
