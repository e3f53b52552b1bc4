// MODIFY STRUCTURE. Everything that can refuse the command (a shared or
// read-only table, a backup name held open) is checked before the screen
// opens. The new table is written in full under work names beside the old
// one while the old one stays open and untouched; only then are the files
// renamed, each step undone when a later one fails, and the area takes the
// new table over without closing it, so no other program can open it in
// between. Its index files are made anew from their key expressions.
#include "engine/modify_structure.h"

#include <cstring>
#include <string>

#include "base/error_raise.h"
#include "base/guards.h"
#include "base/set_words.h"
#include "engine/append.h"
#include "engine/area_commands.h"
#include "engine/copy.h"
#include "engine/create.h"
#include "engine/new_file.h"
#include "engine/relations.h"
#include "engine/scope.h"
#include "interp/format_files.h"
#include "interp/func_string.h"
#include "screen/structure_editor.h"
#include "screen/tool_screen.h"
#include "services/dictionary.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "storage/field_codec.h"
#include "storage/index_file.h"
#include "storage/locking.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "storage/workarea.h"

namespace {

// The names around the table: its memo file and the two backups.
struct TableNames {
  char table[FILE_NAME_SIZE];
  char memo[FILE_NAME_SIZE] = "";       // the memo file by the table rule
  char table_bak[FILE_NAME_SIZE] = "";  // NAME.BAK
  char memo_bak[FILE_NAME_SIZE] = "";   // NAME.TBK
};

// name with ext, or with `other` when that would be `avoid` or the name itself.
void backup_name(char* out, const char* name, const char* ext, const char* other, const char* avoid) {
  if (fname_replace_ext(out, name, ext) && std::strcmp(out, name) != 0 && std::strcmp(out, avoid) != 0)
    return;
  if (!fname_replace_ext(out, name, other)) err_raise(ERR_FILE_CREATE);
}

void names_of(const WorkArea& a, TableNames& n) {
  file_name(a.table_file, n.table);
  if (!table_memo_name(n.memo, n.table)) n.memo[0] = 0;
  backup_name(n.table_bak, n.table, "BAK", "B00", "");
  backup_name(n.memo_bak, n.table, "TBK", "T00", n.memo);
  // The old files take these names: none of them may be open here.
  for (const char* name : {n.table_bak, n.memo_bak})
    if (file_find_open(name)) err_raise(ERR_FILE_ALREADY_OPEN);
}

// ---- the index files ----------------------------------------------------------------

struct SavedIndex {
  char name[FILE_NAME_SIZE];
  char key[INDEX_EXPR_MAX + 1];
  int options;
};

struct SavedIndexes {
  std::vector<SavedIndex> files;
  int controlling = -1;  // position of the controlling index, -1 natural order
};

SavedIndexes remember_indexes(const WorkArea& a) {
  SavedIndexes s;
  for (int slot = a.first_index; slot >= 0 && s.files.size() < MAX_AREA_INDEXES; slot = index_next(slot)) {
    SavedIndex x{};
    file_name(index_file(slot), x.name);
    index_header_expr(slot, x.key);
    x.options = index_slots[size_t(slot)].flags & INDEX_UNIQUE;
    if (slot == a.controlling_index) s.controlling = int(s.files.size());
    s.files.push_back(x);
  }
  return s;
}

// The length of the key on the current record, as INDEX ON finds it.
int key_length_of(const char* key) {
  uint8_t code[INDEX_CODE_MAX] = {};
  if (!index_key_hooks.compile(key, code)) err_raise(ERR_BAD_INDEX_FILE);
  ValueSlot v{};
  {
    ScopedValue<uint16_t> trim(trim_suppressed, 1);
    index_key_hooks.eval(code, v);
  }
  index_key_from_value(v);
  return v.info;
}

// One index file made anew for the table and linked behind `last`.
void rebuild_index(WorkArea& a, const SavedIndex& x, int& last) {
  table_goto(a, 1);
  int length = key_length_of(x.key);
  int slot = index_alloc_slot();
  {
    OnFailure drop{[slot] { index_close(slot); }};
    index_create(slot, x.name, x.key, length, x.options);
    std::vector<uint8_t> entries = index_build_entries(a, slot);
    index_write_entries(slot, entries);
  }
  index_slots[size_t(slot)].next = -1;
  if (last < 0) a.first_index = int16_t(slot);
  else index_slots[size_t(last)].next = int16_t(slot);
  last = slot;
}

// Every index file that can be made; the first failure is raised after the
// others were made, and its file is left out of the area.
void rebuild_indexes(WorkArea& a, const SavedIndexes& s) {
  FirstError first;
  int last = -1;
  for (size_t i = 0; i < s.files.size(); ++i) {
    int before = last;
    first.step([&] { rebuild_index(a, s.files[i], last); });
    if (int(i) == s.controlling && last != before) a.controlling_index = int16_t(last);
  }
  first.raise();
}

// ---- the copy -----------------------------------------------------------------------

// The new fields into area 0's field table; each keeps the SET FIELDS mark
// of the old field of its name.
void define_fields(const WorkArea& old, const std::vector<FieldDescription>& fields) {
  table_alloc_fields(work_areas[0], int(fields.size()));
  for (const FieldDescription& f : fields) {
    int id = name_lookup(f.name, 1);  // may move blocks: the field tables are fetched after it
    WorkArea& w = work_areas[0];
    uint8_t hidden = 1;
    if (id < old.name_map_size && old.name_map[id]) hidden = old.fields[old.name_map[id] - 1].out_of_list;
    w.fields[w.field_count++] =
        FieldEntry{uint16_t(id), 0, f.type, uint8_t(f.length), uint8_t(f.decimals), hidden, 0};
  }
}

// Every record of a (deleted ones too, in their order) into the new table in
// area 0.
void copy_records(WorkArea& a) {
  WorkArea& w = work_areas[0];
  std::vector<FieldTransfer> plan = table_plan_transfer(a, w);
  int32_t count = table_record_count(a);
  field_overflow = 0;
  for (int32_t r = 1; r <= count; ++r) {
    table_goto(a, r);
    table_goto(w, w.record_count + 1);
    std::memset(w.record, ' ', w.record_length);
    w.record[0] = a.record[0];
    table_run_transfer(plan, a, w);
    table_write_record(w);
  }
  table_finish_output(0);
}

// ---- the renames --------------------------------------------------------------------

// The renames done so far, undone in reverse order when a later one fails.
struct Renames {
  struct Step {
    std::string from, to;
  };
  std::vector<Step> done;
  void move(const char* from, const char* to) {
    if (file_dos_rename(from, to) != 0) {
      undo();
      err_raise(ERR_FILE_RENAME);
    }
    done.push_back({from, to});
  }
  void undo() {
    for (auto i = done.rbegin(); i != done.rend(); ++i) file_dos_rename(i->to.c_str(), i->from.c_str());
    done.clear();
  }
};

void remove_old_backup(const char* name) {
  if (file_exists(name) && file_dos_delete(name) != 0) err_raise(ERR_FILE_DENIED_OR_EXISTS);
}

// The old table and memo file become the backups, the work files take
// their names; the open files' entries follow.
void put_in_place(WorkArea& a, const TableNames& n, NewFile& out) {
  WorkArea& w = work_areas[0];
  remove_old_backup(n.table_bak);
  remove_old_backup(n.memo_bak);
  Renames r;
  r.move(n.table, n.table_bak);
  bool old_memo = n.memo[0] && file_exists(n.memo);
  if (old_memo) r.move(n.memo, n.memo_bak);
  r.move(out.work, n.table);
  if (w.memo_file >= 0) r.move(out.work_memo, n.memo);
  out.placed = true;
  file_temp_unregister(out.work);
  if (out.work_memo[0]) file_temp_unregister(out.work_memo);
  file_set_name(a.table_file, n.table_bak);
  if (a.memo_file >= 0) file_set_name(a.memo_file, n.memo_bak);
  file_set_name(w.table_file, n.table);
  if (w.memo_file >= 0) file_set_name(w.memo_file, n.memo);
}

// The area gives up the old table (now the backup) and takes the new one
// from area 0, which is left closed: as after USE, with its alias.
void take_over(int n) {
  WorkArea& a = work_areas[size_t(n)];
  format_close(n);
  rel_close_area(n);
  a.filter_active = 0;
  index_close_area(n);
  uint16_t alias = a.alias;
  table_close(n);
  a = work_areas[0];
  a.alias = alias;
  a.current_record = 0;
  work_areas[0] = WorkArea{};
  table_set_cache_mode(n);
}

}  // namespace

void table_restructure(const std::vector<FieldDescription>& fields) {
  WorkArea& a = *area_current_ptr;
  TableNames names;
  names_of(a, names);
  SavedIndexes indexes = remember_indexes(a);
  area_commit_record(a);
  int32_t position = a.current_record;
  bool memo = false;
  for (const FieldDescription& f : fields) memo |= f.type == 'M';
  {
    NewFile out;
    new_file_begin(out, names.table, memo);
    ScratchArea scratch;
    OnFailure back{[&a, position] { table_goto(a, position); }};
    define_fields(a, fields);
    table_create(0, out.work);
    copy_records(a);
    put_in_place(a, names, out);
    take_over(area_current);
  }
  bool overflow = field_overflow != 0;
  {
    AtExit top{[] { area_go_top(); }};
    rebuild_indexes(a, indexes);
  }
  if (overflow) err_raise(ERR_NUMBER_DOES_NOT_FIT);
}

void table_modify_structure() {
  WorkArea& a = area_require_table();
  lock_require_exclusive(area_current);
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  TableNames names;
  names_of(a, names);
  tool_screen_run(true, [&a, &names] {
    tool_screen_enter("MODIFY STRUCTURE", names.table);
    StructDraft draft;
    fname_split(names.table, draft.title, nullptr, nullptr, nullptr);
    for (int i = 0; i < a.field_count; ++i) {
      FieldDescription f{};
      name_text(a.fields[i].name, f.name);
      f.type = a.fields[i].type;
      f.length = a.fields[i].length;
      f.decimals = a.fields[i].decimals;
      draft.fields.push_back(f);
    }
    std::vector<FieldDescription> old = draft.fields;
    if (struct_editor(draft) && !(draft.fields == old)) table_restructure(draft.fields);
    return 0;
  });
}
