// Shared fixture of the index tests: the engine fixture with the index
// slots freed, a B-tree invariant checker (order, balance, level chains,
// inner keys, free list, every node accounted for) that also returns the
// leaf entries in order, and helpers for entries and compiled commands.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "storage/index_btree.h"
#include "engine/index_commands.h"
#include "storage/index_file.h"
#include "storage/index_search.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/set_command.h"
#include "interp/tables.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

using Entry = std::pair<std::string, uint32_t>;  // key bytes, record

// Index tests work at two levels: command lines compiled and dispatched through run, or direct
// calls on a slot made by new_index, with entries added and taken out by insert and remove. After
// either, check_tree reads the nodes back and holds them against the slot's own fields and the
// file header, so a test only expects an empty string. The slots and set_ flags are globals, which
// is why SetUp resets them once the base fixture is up.
class IndexTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Both links need -1 for "none", because 0 is itself a slot number.
    for (IndexSlot& s : index_slots) s = IndexSlot{}, s.file = -1, s.next = -1;
    set_exact = 0;
    set_safety = false;
    set_talk = false;
    set_deleted = false;
    set_unique = false;
  }
  void TearDown() override {
    // Areas go first and close their own indexes; the loop then closes slots still in use, such as
    // those from new_index, which belong to no area.
    area_close_all();
    for (int i = 0; i < MAX_INDEX_SLOTS; ++i)
      if (index_slots[size_t(i)].in_use) index_close(i);
    EngineTest::TearDown();
  }

  // Compiles a command line and runs its handler, as the command loop does.
  void run(const char* source) {
    int n = compile_line(source, line_, sizeof line_);
    // A failed ASSERT returns from run only, so the calling test carries on with its next
    // statement.
    ASSERT_GT(n, 0) << source;
    code_set(line_ + 1, line_, line_ + n);
    dispatch_handler(line_[0])();
  }

  // An empty index file on its own (no table) with keys of this length.
  static int new_index(const char* name, int key_length, int options = 0) {
    int slot = index_alloc_slot();
    index_create(slot, name, "K", key_length, options);
    return slot;
  }

  static std::string entry_bytes(const std::string& key, uint32_t record) {
    std::string e = key;
    // The record number goes in high byte first: 258 becomes 00 00 01 02.
    for (int i = 0; i < 4; ++i) e += char(record >> (24 - 8 * i));
    return e;
  }
  static int insert(int slot, const std::string& key, uint32_t record) {
    std::string e = entry_bytes(key, record);
    return index_insert_key(slot, reinterpret_cast<const uint8_t*>(e.data()));
  }
  static int remove(int slot, const std::string& key, uint32_t record) {
    return index_delete_key(slot, reinterpret_cast<const uint8_t*>(key.data()), int32_t(record));
  }

  static IndexNode node_at(int slot, uint32_t offset) {
    IndexNode n;
    index_read_node(slot, offset, n);
    return n;
  }
  // Entries lie kl + 4 bytes apart: with kl 10, entry 3 has its key at byte 42 and its pointer at
  // 52.
  static std::string key_of(const IndexNode& n, int i, int kl) {
    return std::string(reinterpret_cast<const char*>(n.entries() + i * (kl + 4)), size_t(kl));
  }
  // In a leaf the pointer is a record number, in an inner node the file offset of the child.
  static uint32_t ptr_of(const IndexNode& n, int i, int kl) {
    return index_get_ptr(n.entries() + i * (kl + 4) + kl);
  }

  // Checks every invariant of the tree; "" when sound. The leaf entries,
  // left to right, go into `entries`.
  static std::string check_tree(int slot, std::vector<Entry>* entries = nullptr) {
    const IndexSlot& s = index_slots[size_t(slot)];
    int kl = s.key_length, cap = index_capacity(kl);
    std::vector<std::vector<uint32_t>> levels;
    std::set<uint32_t> seen;
    std::vector<Entry> leaves;
    std::string why;
    int leaf_depth = -1;
    // Returns the node's highest key.
    std::function<std::string(uint32_t, int)> walk = [&](uint32_t off, int depth) -> std::string {
      // The first fault stops the walk, so why keeps the message nearest the cause.
      if (!why.empty()) return {};
      // A node met twice is not entered again, so a cycle in the child pointers cannot recurse
      // forever.
      if (!seen.insert(off).second) return why = "node reached twice", std::string{};
      IndexNode n = node_at(slot, off);
      bool root = depth == 0;
      if (bool(n.attr() & NODE_ROOT) != root) return why = "root bit wrong", std::string{};
      if (size_t(depth) >= levels.size()) levels.resize(size_t(depth) + 1);
      levels[size_t(depth)].push_back(off);
      // Checked before any key is read, so the loops below stay inside the node.
      if (n.count() > cap) return why = "count above capacity", std::string{};
      if (n.count() == 0 && !root) return why = "empty node in the tree", std::string{};
      // Equal keys pass, since several records may share one.
      for (int i = 1; i < n.count(); ++i)
        if (key_of(n, i - 1, kl) > key_of(n, i, kl)) return why = "keys out of order", std::string{};
      for (int i = n.count() * (kl + 4); i < IDX_NODE_ENTRY_SPACE; ++i)
        if (n.entries()[i]) return why = "bytes behind the last entry", std::string{};
      if (n.leaf()) {
        if (leaf_depth < 0) leaf_depth = depth;
        if (leaf_depth != depth) return why = "leaves at different depths", std::string{};
        for (int i = 0; i < n.count(); ++i) leaves.emplace_back(key_of(n, i, kl), ptr_of(n, i, kl));
      } else {
        if (n.count() == 0) return why = "empty inner node", std::string{};
        for (int i = 0; i < n.count(); ++i) {
          // A child holding A, C, F must stand under the key F in its parent.
          std::string high = walk(ptr_of(n, i, kl), depth + 1);
          if (!why.empty()) return {};
          if (high != key_of(n, i, kl)) return why = "inner key is not the child's highest", std::string{};
        }
      }
      return n.count() ? key_of(n, n.count() - 1, kl) : std::string{};
    };
    walk(s.root, 0);
    if (!why.empty()) return why;
    for (auto& level : levels)
      for (size_t i = 0; i < level.size(); ++i) {
        IndexNode n = node_at(slot, level[i]);
        // The depth-first walk filled each level from left to right, so neighbours in the vector
        // must be neighbours in the chain.
        if (n.left() != (i ? level[i - 1] : INDEX_NONE)) return "left link broken";
        if (n.right() != (i + 1 < level.size() ? level[i + 1] : INDEX_NONE)) return "right link broken";
      }
    size_t free_count = 0;
    // Free nodes are chained through their left link; adding them to seen also ends a looping
    // list.
    for (uint32_t f = s.free_list; f != INDEX_NONE; f = node_at(slot, f).left(), ++free_count) {
      if (!seen.insert(f).second) return "free node in the tree or free twice";
    }
    // The header takes the first node's space: an end of file at five node sizes means four nodes,
    // in the tree or free.
    if (seen.size() != (s.end_of_file - INDEX_NODE_SIZE) / INDEX_NODE_SIZE) return "nodes lost";
    uint8_t h[12];
    file_read_at(s.file, 0, h, 12);
    // clang-format off
    auto g32 = [&](int at) { return uint32_t(h[at] | h[at + 1] << 8 | h[at + 2] << 16 | uint32_t(h[at + 3]) << 24); };
    // clang-format on
    if (g32(0) != s.root || g32(4) != s.free_list || g32(8) != s.end_of_file) return "header out of date";
    (void)free_count;
    // The caller's vector is filled only when the tree is sound.
    if (entries) *entries = leaves;
    return "";
  }

 private:
  uint8_t line_[COMMAND_AREA_SIZE];
};
