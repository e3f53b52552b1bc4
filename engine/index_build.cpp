// Index builds through the record sorter: an entry is the key, the
// sorter's sequence number (equal keys in record order) and the record's
// pointer as the index stores it.
#include "engine/index_build.h"

#include <cstring>

#include "services/file_table.h"
#include "storage/index_btree.h"
#include "storage/index_file.h"
#include "storage/table.h"

void index_keys_collect(IndexKeys& keys, WorkArea& a, int slot) {
  const IndexSlot& s = index_slots[size_t(slot)];
  keys.key_length = s.key_length;
  keys.unique = (s.flags & INDEX_UNIQUE) != 0;
  size_t count = size_t(table_record_count(a));
  sorter_begin(keys.sorter, keys.names, keys.key_length, 4, count);
  // Scratch names are reserved beside the index only when runs will be
  // written.
  if (count * keys.sorter.entry_length > keys.sorter.memory) {
    char name[FILE_NAME_SIZE];
    file_name(s.file, name);
    new_file_begin(keys.names, name, false);
  }
  uint32_t kl = keys.key_length;
  index_each_key(a, slot, [&keys, kl](const uint8_t* key, int32_t record) {
    uint8_t* entry = sorter_add(keys.sorter);
    std::memcpy(entry, key, kl);
    index_put_ptr(sorter_record(keys.sorter, entry), uint32_t(record));
  });
  sorter_finish(keys.sorter);
}

void index_keys_write(IndexKeys& keys, int slot) {
  uint32_t kl = keys.key_length;
  uint8_t entry[INDEX_NODE_SIZE];
  bool first = true;
  index_write_stream(slot, [&]() -> const uint8_t* {
    for (;;) {
      // The sorter hands out the record part; the key lies in front.
      const uint8_t* pointer = sorter_next(keys.sorter);
      if (!pointer) return nullptr;
      const uint8_t* key = pointer - SORT_SEQUENCE_BYTES - kl;
      // Equal keys come in record order: UNIQUE keeps the first.
      if (keys.unique && !first && std::memcmp(entry, key, kl) == 0) continue;
      first = false;
      std::memcpy(entry, key, kl);
      std::memcpy(entry + kl, pointer, 4);
      return entry;
    }
  });
}
