// INSERT, PACK and ZAP: inserting a record at a position, removing the
// deleted records, emptying the table. Each needs the current table open for
// exclusive use and rebuilds nothing it did not disturb; PACK and ZAP rebuild
// every index of the area afterwards (an interrupted PACK or ZAP leaves the
// indexes stale until REINDEX).
#include "engine/pack_zap.h"

#include <cstdio>
#include <cstring>

#include "storage/index_file.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "interp/code.h"
#include "base/error_raise.h"
#include "interp/handlers.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "services/block_cache.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/memory.h"
#include "services/output.h"
#include "engine/append.h"
#include "engine/area_commands.h"
#include "engine/index_keys.h"
#include "storage/guards.h"
#include "screen/edit_screen.h"
#include "screen/status_line.h"
#include "services/console.h"

namespace {

// A temporary block that the error recovery may also free.
struct TempBlock {
  MemHandle h = 0;
  explicit TempBlock(uint16_t size) { h = mem_alloc(size, MEM_CLASS_BUFFER | MEM_TEMPORARY); }
  ~TempBlock() {
    if (h) mem_free(h);
  }
  uint8_t* data() const { return mem_deref(h); }
};

bool name_free(const char* name) { return !file_exists(name) && !file_find_open(name); }

// Appends a copy of the last record, moves count-1 .. target one place up
// working backwards, then writes the new record at the target: at every
// moment each original record is on disk at least once. The block holds the
// new record, then room for one record; it may move whenever memory is
// taken, so it is looked up after every step.
void insert_shift(WorkArea& a, int32_t target, MemHandle block) {
  const uint16_t len = a.record_length;
  auto spare = [&] { return mem_deref(block) + len; };
  int32_t count = a.record_count;
  const uint32_t end = table_record_offset(a, count + 1);
  uint8_t end_mark = 0;
  bool marked = file_read_at(a.table_file, end, &end_mark, 1) == 1;
  table_goto(a, count);
  std::memcpy(spare(), a.record, len);
  table_goto(a, count + 1);
  std::memcpy(a.record, spare(), len);
  table_write_record(a);
  {
    // The append did not reach the disk: the table stays as it was.
    OnFailure undo{[&a, count, end, marked, &end_mark] {
      a.record_count = count;
      a.current_record = count + 1;
      a.flags &= uint8_t(~(AREA_APPENDED | AREA_RECORD_CHANGED | AREA_COUNT_CHANGED));
      a.flags |= AREA_EOF;
      cache_release(a.table_file);
      file_set_size(a.table_file, end);
      if (marked) file_write_at(a.table_file, end, &end_mark, 1);
      cache_release(a.table_file);
    }};
    area_commit_record(a);
    cache_flush(a.table_file);  // the copy is on the disk before anything moves
  }
  for (int32_t r = count; r > target; --r) {
    table_goto(a, r - 1);
    std::memcpy(spare(), a.record, len);
    table_goto(a, r);
    std::memcpy(a.record, spare(), len);
    table_write_record(a);
  }
  table_goto(a, target);
  std::memcpy(a.record, mem_deref(block), len);
  table_write_record(a);
  area_commit_record(a);
}

// Copies the live records of the current area into a new table `work` in
// area 0, written through to the disk and left open there. Memo fields are created as character
// fields and marked back in the header, so that no work memo file is made:
// the table's own memo file is kept and the block numbers stay valid.
void pack_copy(WorkArea& a, const char* work) {
  WorkArea& w = work_areas[0];
  table_close(0);
  table_alloc_fields(w, a.field_count);
  bool memo = false;
  for (int i = 0; i < a.field_count; ++i) {
    w.fields[i] = a.fields[i];
    if (w.fields[i].type == 'M') w.fields[i].type = 'C', memo = true;
  }
  w.field_count = a.field_count;
  OnFailure remove{[work] {
    run_dropping_errors([] { table_close(0); });
    file_dos_delete(work);
  }};
  table_create(0, work);
  if (memo) {
    uint8_t version = DBF_VERSION_MEMO;
    if (file_write_at(w.table_file, 0, &version, 1) != 1) err_raise(ERR_DISK_FULL);
    for (int i = 0; i < a.field_count; ++i) {
      if (a.fields[i].type != 'M') continue;
      uint8_t type = 'M';
      uint32_t at = uint32_t(DBF_HEADER_SIZE + i * DBF_DESCRIPTOR_SIZE + 11);
      if (file_write_at(w.table_file, at, &type, 1) != 1) err_raise(ERR_DISK_FULL);
    }
  }
  // Esc does not interrupt PACK: the counter's break check is kept away
  // from the key, which stays for the next command.
  ScopedValue no_escape(set_escape, false);
  out_talk_begin("Зп.скопировано"_cp);
  int32_t count = a.record_count;
  for (int32_t r = 1; r <= count; ++r) {
    table_goto(a, r);
    if (a.record[0] == '*') continue;
    table_goto(w, w.record_count + 1);
    // The work table holds the fields only: bytes past the last field of
    // a record longer than its fields are dropped.
    std::memcpy(w.record, a.record, w.record_length);
    table_write_record(w);
    out_talk_step();
  }
  out_talk_end();
  table_update_header(0);
  cache_release(w.table_file);
  file_commit(w.table_file);
}

// Puts the packed work table (open in area 0) in the place of the table,
// neither file closed on the way: no other program can open the table
// between the renames. The old table moves aside to `hold` first, so that one
// full copy is always on the disk under a name; a failed step moves it back.
// Then the area takes the packed file, and the old one is closed and deleted.
int pack_replace(WorkArea& a, const char* table, const char* work, const char* hold) {
  WorkArea& w = work_areas[0];
  auto drop_work = [&] {
    run_reporting_errors([] { table_close(0); });
    file_dos_delete(work);
  };
  if (file_dos_rename(table, hold) != 0) {
    drop_work();
    return ERR_FILE_DENIED_OR_EXISTS;
  }
  if (file_dos_rename(work, table) != 0) {
    if (file_dos_rename(hold, table) == 0) drop_work();
    return ERR_FILE_DENIED_OR_EXISTS;
  }
  std::swap(a.table_file, w.table_file);
  file_set_name(a.table_file, table);
  file_set_name(w.table_file, hold);
  // The packed file holds the fields only: its header and records may be
  // shorter than the old file's.
  a.record_count = w.record_count;
  a.header_length = w.header_length;
  if (a.record_length != w.record_length) {
    a.record_length = w.record_length;
    table_alloc_record(a);
  }
  a.year = w.year, a.month = w.month, a.day = w.day;
  a.current_record = 0;
  a.flags &= uint8_t(~(AREA_EOF | AREA_BOF | AREA_HEADER_DIRTY | AREA_COUNT_CHANGED | AREA_RECORD_CHANGED |
                       AREA_APPENDED | AREA_FOUND));
  // Area 0 now closes the old table; nothing of its own goes into that file.
  w.flags &= uint8_t(~(AREA_HEADER_DIRTY | AREA_COUNT_CHANGED | AREA_RECORD_CHANGED | AREA_APPENDED));
  run_reporting_errors([] { table_close(0); });
  return file_dos_delete(hold) != 0 ? ERR_FILE_NOT_FOUND : 0;
}

// The new record on the record-entry screen; false when it was abandoned
// (the area is left at end of file, nothing written).
bool insert_entry(WorkArea& a) {
  int state;
  {
    EditSession session("INSERT");
    state = edit_screen(EDIT_MODE_INSERT, area_current);
  }
  if (state != EDIT_EXIT_ABANDON) return true;
  if (set_talk) {
    con_clear_screen();
    con_set_cursor(3, 0);
    con_write_text("Запись не включена     "_cp);
    status_redraw(STATUS_FULL);
    area_show_position(0, 0);
  }
  table_reread(a);
  return false;
}

}  // namespace

bool pack_work_names(const char* table, char* work, char* hold) {
  char* out[2] = {work, hold};
  int found = 0;
  char ext[4] = "BAK";
  for (int n = 0; n <= 99 && found < 2; ++n) {
    if (n) std::snprintf(ext, sizeof ext, "B%02d", n);
    if (!fname_replace_ext(out[found], table, ext)) return false;
    if (std::strcmp(out[found], table) != 0 && name_free(out[found])) ++found;
  }
  return found == 2;
}

void cmd_insert() {
  bool blank = false, before = false;
  while (code_ptr < code_span_end && (*code_ptr == KW_BLANK || *code_ptr == KW_BEFORE)) {
    (*code_ptr == KW_BLANK ? blank : before) = true;
    ++code_ptr;
  }
  WorkArea& a = area_require_table();
  lock_require_exclusive(area_current);
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  area_commit_record(a);
  int32_t count = table_record_count(a);
  int32_t target;
  if (a.first_index >= 0 || (a.flags & AREA_EOF) || a.current_record > count) target = count + 1;
  else if (before) target = a.current_record < 1 ? 1 : a.current_record;
  else target = a.current_record + 1;
  table_new_record(a, a.current_record);
  if (!blank && !insert_entry(a)) return;
  TempBlock block(uint16_t(2 * a.record_length));
  if (!block.h) err_raise(ERR_NO_MEMORY);
  if (target > count) {
    table_write_record(a);
  } else {
    std::memcpy(block.data(), a.record, a.record_length);
    insert_shift(a, target, block.h);
  }
  area_show_position(0, 0);
}

void cmd_pack() {
  WorkArea& a = area_require_table();
  lock_require_exclusive(area_current);
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  char table[FILE_NAME_SIZE], work[FILE_NAME_SIZE], hold[FILE_NAME_SIZE];
  file_name(a.table_file, table);
  char bak[FILE_NAME_SIZE];
  if (fname_replace_ext(bak, table, "BAK") && std::strcmp(bak, table) != 0 && file_find_open(bak))
    err_raise(ERR_FILE_ALREADY_OPEN);
  if (!pack_work_names(table, work, hold)) err_raise(ERR_FILE_CREATE);
  area_commit_record(a);
  pack_copy(a, work);
  int error = pack_replace(a, table, work, hold);
  table_goto(a, 1);
  table_set_cache_mode(area_current);
  if (error == ERR_FILE_DENIED_OR_EXISTS) err_raise(ERR_FILE_DENIED_OR_EXISTS);
  cmd_reindex();
  area_show_position(0, 0);
  if (error) err_raise(error);
}

void cmd_zap() {
  WorkArea& a = area_require_table();
  lock_require_exclusive(area_current);
  if (set_safety) {
    char name[FILE_NAME_SIZE];
    file_name(a.table_file, name);
    out_text("\nДа? "_cp);
    out_text(name);
    out_text("(Y/N)   ");
    if (set_printer) out_printer_flush();
    if (!out_ask_yes_no()) return;
  }
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  area_commit_record(a);
  // The empty count reaches the header before the records go.
  a.record_count = 0;
  a.flags |= AREA_HEADER_DIRTY | AREA_COUNT_CHANGED;
  table_update_header(area_current);
  table_zap(area_current);
  ScopedValue quiet(set_talk, false);
  cmd_reindex();
}
