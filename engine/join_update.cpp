// JOIN and UPDATE: the commands that pair the records of the current work
// area with those of another. JOIN writes a record into a new table for
// every pair that meets its condition; UPDATE replaces fields of the
// current table's records from the records of the other with equal keys,
// meeting them in the order both tables share, or looking each up in the
// current table's index (RANDOM).
#include "engine/join_update.h"

#include <cstring>
#include <vector>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "engine/copy.h"
#include "engine/field_lists.h"
#include "engine/index_commands.h"
#include "engine/new_file.h"
#include "engine/overwrite.h"
#include "engine/record_commands.h"
#include "engine/relations.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/eval.h"
#include "interp/references.h"
#include "platform/cp866.h"
#include "services/console.h"
#include "services/dictionary.h"
#include "services/file_names.h"
#include "services/output.h"
#include "storage/field_codec.h"
#include "storage/guards.h"
#include "storage/locking.h"
#include "storage/table.h"

namespace {

constexpr int SCOPE_FLAGS = SCOPE_DEFAULT_ALL | SCOPE_NO_LOCK;  // in index order, as the other area
constexpr uint32_t POLL_EVERY = 256;                            // pairs tested between two looks for Esc

// The work area an alias text names: an alias of an open table, a letter
// A to J or an area number 1 to 10.
int area_of(const char* text) {
  int n = 0;
  if (text[0] >= '1' && text[0] <= '9') {
    for (const char* p = text; *p; ++p) n = (*p >= '0' && *p <= '9' && n < 100) ? n * 10 + (*p - '0') : 100;
  } else if (((text[0] >= 'A' && text[0] <= 'J') || (text[0] >= 'a' && text[0] <= 'j')) && !text[1]) {
    n = (text[0] & 0x1F);
  } else {
    int id = area_alias_id(text);
    n = id >= 0 && id < MAX_VARIABLE_NAMES ? name_table[size_t(id)].flags & NAME_ALIAS_MASK : 0;
  }
  if (n < 1 || n >= MAX_WORK_AREAS || !area_is_open(n)) err_raise(ERR_ALIAS_NOT_FOUND);
  return n;
}

// The other area, named by the text at code_ptr; never the current one.
int read_other_area() {
  char text[FILE_NAME_SIZE];
  if (code_take_text(text, sizeof text) != 1) err_raise(ERR_SYNTAX);
  int n = area_of(text);
  if (n == area_current) err_raise(ERR_BAD_AREA);
  return n;
}

// Both areas are walked here, record by record: a relation into either
// would move it back to its parent's record at every field read. Such
// relations are lifted for the command and come back with the next sync.
struct RelationLifted {
  explicit RelationLifted(int other) {
    rel_rebuild_links(true);
    work_areas[size_t(other)].relation_parent = 0;
    area_current_ptr->relation_parent = 0;
  }
  ~RelationLifted() { rel_links_valid = false; }
  RelationLifted(const RelationLifted&) = delete;
  RelationLifted& operator=(const RelationLifted&) = delete;
};

// Moves of another area as its own commands make them: visible records
// only, in its order.
void other_top(int area) {
  CurrentArea in(area);
  area_go_top();
}
void other_next(int area) {
  CurrentArea in(area);
  area_skip(1);
}
bool other_at_end(int area) { return work_areas[size_t(area)].flags & AREA_EOF; }

// --- JOIN --------------------------------------------------------------------

struct JoinRequest {
  int other;
  char name[FILE_NAME_SIZE];
  const uint8_t* condition;  // the FOR keyword's byte
  FieldPairList list;
};

// Without FIELDS: the current area's fields, then those of the other area
// whose names are not taken yet.
void add_other_fields(FieldPairList& list, int other) {
  const WorkArea& o = work_areas[size_t(other)];
  for (int f = 0; f < o.field_count; ++f) {
    if (set_fields && o.fields[f].out_of_list) continue;
    bool taken = false;
    for (int i = 0; i < list.count && !taken; ++i) taken = work_areas[0].fields[i].name == o.fields[f].name;
    if (!taken) area_add_field_pair(list, other, f);
  }
  work_areas[0].field_count = uint16_t(list.count);
}

void read_join(JoinRequest& r) {
  if (!code_take(KW_WITH)) err_raise(ERR_SYNTAX);
  r.other = read_other_area();
  if (!code_take(KW_TO) || code_take_text(r.name, sizeof r.name) != 1) err_raise(ERR_SYNTAX);
  if (code_peek() != KW_FOR) err_raise(ERR_SYNTAX);
  r.condition = code_ptr;
  ++code_ptr;
  code_skip_expression();
  bool fields = code_peek() == KW_FIELDS;
  area_build_field_pairs(r.list);
  if (!fields) add_other_fields(r.list, r.other);
  r.list.source_mask = uint16_t(r.list.source_mask & ~(1u << area_current) & ~(1u << r.other));
  if (!fname_resolve(r.name, "DBF", 1)) err_raise(ERR_FILE_CREATE);
}

bool join_condition(const JoinRequest& r) {
  CodeScope save;
  code_ptr = r.condition + 1;
  ValueSlot v;
  v.type = VT_NONE;
  expr_eval(v);
  if (v.type != VT_LOGICAL) err_raise(ERR_NOT_LOGICAL);
  return v.info != 0;
}

// Every record of the other area against the current record; false when
// Esc ended the command.
bool join_record(JoinRequest& r, uint32_t& tested) {
  WorkArea& w = work_areas[0];
  for (other_top(r.other); !other_at_end(r.other); other_next(r.other)) {
    if (++tested % POLL_EVERY == 0 && scope_escape_taken()) return false;
    if (!join_condition(r)) continue;
    table_goto(w, w.record_count + 1);
    area_copy_field_pairs(r.list);
    table_write_record(w);
    if (out_talk_step()) return false;
  }
  return true;
}

void join_to_table(JoinRequest& r) {
  OutputTable out;
  output_table_begin(out, r.name, area_pairs_have_memo(r.list));
  RelationLifted lifted(r.other);
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_FLAGS);
  out_talk_begin("Зп.соединено  "_cp);
  uint32_t tested = 0;
  bool whole = true;
  for (; result == 0 && whole; result = scope_next(spec)) whole = join_record(r, tested);
  if (!whole || break_flag) return;  // an interrupted JOIN leaves no table
  output_table_place(out);
  out_talk_end();
  area_show_position(0, 0);
}

// --- UPDATE ------------------------------------------------------------------

struct UpdateRequest {
  int other;
  int key;        // field of the current area
  int other_key;  // the field of the same name in the other area
  ReplaceList pairs;
  bool random = false;
};

void read_update(UpdateRequest& r, const WorkArea& a) {
  if (!code_take(KW_ON)) err_raise(ERR_SYNTAX);
  VariableRef ref{};
  if (!var_parse_ref(ref, REF_FIELD_OF_AREA | REF_MUST_RESOLVE | area_current) || ref.field < 0)
    err_raise(ERR_VARIABLE_NOT_FOUND);
  r.key = ref.field;
  if (!code_take(KW_FROM)) err_raise(ERR_SYNTAX);
  r.other = read_other_area();
  const WorkArea& o = work_areas[size_t(r.other)];
  uint16_t name = a.fields[r.key].name;
  if (name >= uint16_t(o.name_map_size) || !o.name_map[name]) err_raise(ERR_VARIABLE_NOT_FOUND);
  r.other_key = o.name_map[name] - 1;
  uint8_t type = a.fields[r.key].type, other_type = o.fields[r.other_key].type;
  if (type == 'M' || other_type == 'M') err_raise(ERR_MEMO_KEY);
  if (type != other_type) err_raise(ERR_TYPE_MISMATCH);
  if (!code_take(KW_REPLACE)) err_raise(ERR_SYNTAX);
  replace_read_pairs(r.pairs);
  // Only the current table's fields are replaced.
  for (int i = 0; i < r.pairs.count; ++i)
    if (r.pairs.pairs[size_t(i)].area != area_current) err_raise(ERR_BAD_COMMAND_OPERAND);
  r.random = code_take(KW_RANDOM);
}

// The key field of area n as a value.
void load_key(int area, int field, ValueSlot& v) {
  v.type = VT_NONE;
  field_load(v, area + FIELD_NO_SYNC, field);
}

// <0, 0, >0 as the current table's key is before, equal to or after the
// other's. Texts compare with the shorter one blank-padded.
int compare_keys(const UpdateRequest& r) {
  const WorkArea& a = *area_current_ptr;
  const WorkArea& o = work_areas[size_t(r.other)];
  const FieldEntry& f = a.fields[r.key];
  const FieldEntry& g = o.fields[r.other_key];
  const uint8_t* p = a.record + f.offset;
  const uint8_t* q = o.record + g.offset;
  switch (f.type) {
    case 'N': {
      double x = field_text_to_double(reinterpret_cast<const char*>(p), f.length);
      double y = field_text_to_double(reinterpret_cast<const char*>(q), g.length);
      return x < y ? -1 : x > y ? 1 : 0;
    }
    case 'L': {
      auto truth = [](uint8_t c) { return c == 'T' || c == 't' || c == 'Y' || c == 'y'; };
      return int(truth(*p)) - int(truth(*q));
    }
    default:
      for (int i = 0; i < std::max(f.length, g.length); ++i) {
        uint8_t c = i < f.length ? p[i] : ' ', d = i < g.length ? q[i] : ' ';
        if (c != d) return c < d ? -1 : 1;
      }
      return 0;
  }
}

struct UpdateCount {
  std::vector<bool> updated;  // by record number
  void record(int32_t n) {
    if (n < 1) return;
    if (updated.size() <= size_t(n)) updated.resize(size_t(n) + 1);
    if (updated[size_t(n)]) return;
    updated[size_t(n)] = true;
    out_talk_step();
  }
};

// The pairs stored into the current record from the other's.
void apply(const UpdateRequest& r, UpdateCount& count) {
  rel_sync_set(r.pairs.areas);
  replace_store_pairs(r.pairs);
  rel_commit_set(r.pairs.areas);
  count.record(area_current_ptr->current_record);
}

// Both tables in key order: the current one moves on to the other's key.
void update_in_order(const UpdateRequest& r, UpdateCount& count) {
  WorkArea& a = *area_current_ptr;
  area_go_top();
  for (other_top(r.other); !other_at_end(r.other); other_next(r.other)) {
    int order = 0;
    while (!(a.flags & AREA_EOF) && (order = compare_keys(r)) < 0) area_skip(1);
    if (a.flags & AREA_EOF) return;
    if (order == 0) apply(r, count);
    if (scope_escape_taken()) return;
  }
}

// Each record of the other table looked up in the current one's index.
void update_at_random(const UpdateRequest& r, UpdateCount& count) {
  WorkArea& a = *area_current_ptr;
  for (other_top(r.other); !other_at_end(r.other); other_next(r.other)) {
    ValueSlot key;
    load_key(r.other, r.other_key, key);
    {
      ScopedValue quiet(set_talk, false);  // a key not found is no news here
      index_seek_value(key);
    }
    if ((a.flags & AREA_FOUND) && compare_keys(r) == 0) apply(r, count);
    if (scope_escape_taken()) return;
  }
}

}  // namespace

void cmd_join() {
  if (!(area_current_ptr->flags & AREA_OPEN)) err_raise(ERR_NO_DATABASE);
  ScratchArea scratch;
  JoinRequest r;
  read_join(r);
  if (!table_ask_overwrite(r.name)) return;
  join_to_table(r);
}

void cmd_update() {
  WorkArea& a = area_require_table();
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  UpdateRequest r;
  read_update(r, a);
  if (r.random && a.controlling_index < 0) err_raise(ERR_NO_MASTER_INDEX);
  if (!lock_acquire(a, LOCK_KIND_FILE_AUTO)) err_raise(ERR_FILE_IN_USE);
  RelationLifted lifted(r.other);
  field_overflow = 0;
  out_talk_begin("Зп.обновлено   "_cp);
  UpdateCount count;
  if (r.random) update_at_random(r, count);
  else update_in_order(r, count);
  area_commit_record(a);
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  out_talk_end();
  area_show_position(0, 0);
  if (field_overflow) err_raise(ERR_NUMBER_DOES_NOT_FIT);
}
