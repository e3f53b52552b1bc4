// Index B-tree maintenance: inserting and deleting entries (key + record
// number) in an IDX file, splitting and balancing nodes, growing the root,
// freeing emptied nodes onto the free list and reusing them, and the bulk
// build of a new index from sorted keys. Callers hold the index lock.
#pragma once
#include <cstdint>

#include "storage/index_file.h"

// Results an insert hands to the level above through the entry buffer.
enum IndexInsertResult : int {
  INSERT_DONE = 0,
  INSERT_SPLIT = 1,      // buffer: (old node's highest key, offset), (new node's, offset)
  INSERT_NEW_HIGH = 2,   // the node's highest key is now the inserted key
  INSERT_MOVED = 3,      // entries went to the right neighbour; buffer key = new highest
  INSERT_DUPLICATE = 4,  // the key is in a UNIQUE index already
};
enum IndexDeleteResult : int {
  DELETE_DONE = 0,
  DELETE_FREED = 1,     // the node became empty and went to the free list
  DELETE_NEW_HIGH = 2,  // the node's last entry went; buffer key = new highest
  DELETE_MISSING = 3,
};

int index_insert_key(int slot, const uint8_t* entry);
int index_insert_descend(int slot, uint8_t* buffer, uint32_t node, int depth = 0);
int index_insert_in_node(int slot, uint8_t* entry, IndexNode& node, uint32_t offset, int position);
int index_delete_key(int slot, const uint8_t* key, int32_t record);
// With a key, the remembered entry must also hold that key.
int index_delete_current(int slot, int32_t record, const uint8_t* key = nullptr);
// Removes the exact entry (key + big-endian record) below the node: a
// DELETE_ result. Emptied nodes leave the tree, new highest keys go up.
int index_delete_descend(int slot, uint8_t* entry, uint32_t node);
// Position of the exact entry in this one node, -1 when it is not there.
int index_delete_in_leaf(int slot, uint8_t* entry, IndexNode& node, uint32_t offset);
uint32_t index_alloc_node(int slot, IndexNode& node);
void index_shift_from(IndexNode& dest, IndexNode& source, int k, int entry_size);
uint32_t index_get_ptr(const uint8_t* p);
inline uint32_t index_get_ptr_far(const uint8_t* p) { return index_get_ptr(p); }
void index_put_ptr(uint8_t* p, uint32_t value);
