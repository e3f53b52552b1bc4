// Placeholder for the record start that APPEND provides; weak so that the
// real one wins when it lands. SET CARRY copies the record bytes; memo
// fields start empty, since two records must never share a memo block.
#include <cstring>
#include <vector>

#include "engine/pack_zap.h"
#include "engine/table.h"
#include "interp/set_words.h"

__attribute__((weak)) void table_new_record(WorkArea& a, int32_t current) {
  bool carry = set_carry && current >= 1 && !(a.flags & AREA_EOF);
  std::vector<uint8_t> copy;
  if (carry) copy.assign(a.record, a.record + a.record_length);
  table_goto(a, table_record_count(a) + 1);
  if (carry) {
    std::memcpy(a.record, copy.data(), copy.size());
    a.record[0] = ' ';
    for (int i = 0; i < a.field_count; ++i)
      if (a.fields[i].type == 'M') std::memset(a.record + a.fields[i].offset, ' ', a.fields[i].length);
  }
}
