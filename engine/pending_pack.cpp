// Placeholder for the record start that APPEND provides; weak so that the
// real one wins when it lands. SET CARRY copies the record bytes and gives
// each memo field its own copy of the text: two records must never share a
// memo block.
#include <cstring>
#include <vector>

#include "engine/memo_file.h"
#include "engine/pack_zap.h"
#include "engine/table.h"
#include "base/set_words.h"

__attribute__((weak)) void table_new_record(WorkArea& a, int32_t current) {
  bool carry = set_carry && current >= 1 && !(a.flags & AREA_EOF);
  std::vector<uint8_t> copy;
  if (carry) copy.assign(a.record, a.record + a.record_length);
  table_goto(a, table_record_count(a) + 1);
  if (!carry) return;
  std::memcpy(a.record, copy.data(), copy.size());
  a.record[0] = ' ';
  for (int i = 0; i < a.field_count; ++i) {
    if (a.fields[i].type != 'M') continue;
    int32_t block = a.memo_file >= 0 ? memo_copy(a.memo_file, memo_field_block(a, i), a) : 0;
    memo_set_field_block(a, i, block);
  }
}
