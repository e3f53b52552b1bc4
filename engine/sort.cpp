// SORT: each record of the scope becomes an entry of the record sorter,
// its key made of the ON fields so that comparing bytes gives the order
// asked for (numbers by value, logical false first, /C folding case, /D
// inverting the field's bytes), and the sorted records are written into
// the new table, made in area 0 under a work name and put in place whole.
#include "engine/sort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "engine/copy.h"
#include "engine/field_lists.h"
#include "engine/new_file.h"
#include "engine/overwrite.h"
#include "engine/record_sort.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/references.h"
#include "platform/cp866.h"
#include "platform/dos_names.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/output.h"
#include "storage/field_codec.h"
#include "storage/table.h"

namespace {

constexpr int SCOPE_FLAGS = SCOPE_DEFAULT_ALL | SCOPE_ANY_ORDER | SCOPE_NO_LOCK;
constexpr uint32_t NUMBER_KEY = 8;

struct SortKey {
  uint16_t offset;  // of the field in the record
  uint8_t length;   // of the field
  uint8_t type;
  bool descending = false;
  bool fold = false;  // /C: letters of either case as one
};

struct SortRequest {
  char name[FILE_NAME_SIZE];
  FieldPairList list;
  std::vector<SortKey> keys;
  uint32_t key_length = 0;
};

uint32_t key_part_length(const SortKey& k) {
  switch (k.type) {
    case 'N': return NUMBER_KEY;
    case 'L': return 1;
    default: return k.length;
  }
}

// /A, /D, /C behind a field, or their letters together.
void read_options(SortKey& k) {
  while (code_take(KW_DIVIDE)) {
    char letters[64];
    if (code_take_text(letters, sizeof letters) != 1) err_raise(ERR_SYNTAX);
    for (const char* c = letters; *c; ++c) {
      if (*c == 'A') k.descending = false;
      else if (*c == 'D') k.descending = true;
      else if (*c == 'C') k.fold = true;
      else err_raise(ERR_SYNTAX);
    }
  }
}

void read_keys(SortRequest& r, const WorkArea& a) {
  if (!code_take(KW_ON)) err_raise(ERR_SYNTAX);
  do {
    VariableRef ref{};
    if (!var_parse_ref(ref, REF_FIELD_OF_AREA | REF_MUST_RESOLVE | area_current) || ref.field < 0)
      err_raise(ERR_VARIABLE_NOT_FOUND);
    const FieldEntry& f = a.fields[ref.field];
    if (f.type == 'M') err_raise(ERR_MEMO_KEY);
    SortKey k{f.offset, f.length, f.type};
    read_options(k);
    r.keys.push_back(k);
    r.key_length += key_part_length(k);
  } while (code_take(KW_COMMA));
}

void read_request(SortRequest& r) {
  area_build_field_pairs(r.list);
  r.list.source_mask = uint16_t(r.list.source_mask & ~(1u << area_current));
  read_keys(r, *area_current_ptr);
  if (!code_take(KW_TO) || code_take_text(r.name, sizeof r.name) != 1) err_raise(ERR_SYNTAX);
  if (!fname_resolve(r.name, "DBF", 1)) err_raise(ERR_FILE_CREATE);
}

const std::array<uint8_t, 256>& fold_table() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = dos_upper(uint8_t(c));
    return t;
  }();
  return table;
}

// A number as 8 bytes that compare as the numbers do.
void put_number_key(uint8_t* out, double x) {
  x += 0.0;  // -0 and 0 are one key
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
  for (int i = 7; i >= 0; --i, bits >>= 8) out[i] = uint8_t(bits);
}

void put_key(const std::vector<SortKey>& keys, const uint8_t* record, uint8_t* out) {
  for (const SortKey& k : keys) {
    const uint8_t* field = record + k.offset;
    uint32_t n = key_part_length(k);
    switch (k.type) {
      case 'N':
        put_number_key(out, field_text_to_double(reinterpret_cast<const char*>(field), k.length));
        break;
      case 'L': *out = (*field == 'T' || *field == 't' || *field == 'Y' || *field == 'y') ? 1 : 0; break;
      default:
        if (k.fold && k.type == 'C') {
          const std::array<uint8_t, 256>& fold = fold_table();
          for (uint32_t i = 0; i < n; ++i) out[i] = fold[field[i]];
        } else {
          std::memcpy(out, field, n);
        }
    }
    if (k.descending)
      for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(~out[i]);
    out += n;
  }
}

// Every record of the scope into the sorter; false when Esc ended it.
bool take_records(SortRequest& r, RecordSorter& sorter, ScopeSpec& spec, int result) {
  // The count goes on the line below the command and stays on that line.
  if (set_talk && set_console) con_write_text("\n");
  out_talk_begin("+Зп.сортировано"_cp);
  const WorkArea& w = work_areas[0];
  for (; result == 0; result = scope_next(spec)) {
    uint8_t* entry = sorter_add(sorter);
    put_key(r.keys, area_current_ptr->record, entry);
    area_copy_field_pairs(r.list);
    std::memcpy(sorter_record(sorter, entry), w.record, w.record_length);
    if (out_talk_step()) return false;
  }
  return !break_flag;
}

// The sorted records into the table of area 0; false when Esc ended it.
bool write_records(RecordSorter& sorter) {
  WorkArea& w = work_areas[0];
  sorter_finish(sorter);
  while (const uint8_t* record = sorter_next(sorter)) {
    table_goto(w, w.record_count + 1);
    std::memcpy(w.record, record, w.record_length);
    table_write_record(w);
    if (scope_escape_taken()) return false;
  }
  return true;
}

void sort_to_table(SortRequest& r, ScopeSpec& spec, int result) {
  OutputTable out;
  output_table_begin(out, r.name, area_pairs_have_memo(r.list));
  RecordSorter sorter;  // its scratch files close before `out` removes them
  sorter_begin(sorter, out.file, r.key_length, work_areas[0].record_length,
               size_t(std::max<int32_t>(table_record_count(*area_current_ptr), 0)));
  // An interrupted sort leaves no table: its work files go with `out`.
  if (!take_records(r, sorter, spec, result) || !write_records(sorter)) return;
  output_table_place(out);
  out_talk_begin("-Конец сортировки     "_cp);
  out_talk_end();
  area_show_position(0, 0);
}

}  // namespace

void cmd_sort() {
  if (!(area_current_ptr->flags & AREA_OPEN)) err_raise(ERR_NO_DATABASE);
  ScratchArea scratch;
  SortRequest r;
  read_request(r);
  if (!table_ask_overwrite(r.name)) return;
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_FLAGS);
  sort_to_table(r, spec, result);
}
