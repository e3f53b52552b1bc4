// COPY TO a table, a text file, a structure or a structure-extended table,
// and COPY FILE. Every output is written under a work name and put in the
// target's place only when it is whole (engine/new_file.h): a failure
// part-way leaves the old target as it was and the source untouched.
#include "engine/copy.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "engine/field_lists.h"
#include "engine/new_file.h"
#include "engine/overwrite.h"
#include "engine/relations.h"
#include "engine/scope.h"
#include "storage/table.h"
#include "engine/text_files.h"
#include "interp/code.h"
#include "services/dictionary.h"
#include "platform/cp866.h"
#include "platform/dos_names.h"
#include "services/block_cache.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/memory.h"
#include "services/output.h"
#include "services/text_format.h"
#include "services/text_stream.h"

namespace {

constexpr uint32_t COPY_PIECE = 32768;
constexpr uint16_t TEXT_BUFFER = 32768;
// One delete flag byte, then the four fields FIELD_NAME 10, FIELD_TYPE 1, FIELD_LEN 3 and
// FIELD_DEC 3: 1 + 10 + 1 + 3 + 3 = 18.
constexpr int EXTENDED_RECORD = 18;
constexpr int SCOPE_FLAGS = SCOPE_DEFAULT_ALL | SCOPE_NO_LOCK;

struct CopyRequest {
  char name[FILE_NAME_SIZE];
  bool structure = false, extended = false, text = false;
  TextFormat format;
  FieldPairList list;
};

// A file of the file table, closed on every exit unless handed back.
struct OpenFile {
  // Negative while no file is held; the destructor then does nothing.
  int index = -1;
  // Swallows a failing close: this also runs while an error unwinds the stack, and a second
  // exception leaving a destructor would end the program.
  ~OpenFile() {
    if (index < 0) return;
    try {
      ErrorGuard guard;
      file_close(index);
    } catch (...) {
    }
  }
  // The close for the success path, which lets an error through so that the caller never reaches
  // new_file_place. The index is cleared first, or the destructor would close the same entry again
  // after a failure.
  void close() {
    int i = index;
    index = -1;
    file_close(i);
  }
};

// SDF | DELIMITED [WITH text | BLANK], as COPY and APPEND FROM compile it.
void read_copy_format(CopyRequest& r) {
  if (code_take(KW_SDF)) {
    r.text = true;
  } else if (code_take(KW_DELIMITED)) {
    r.text = true;
    r.format.delimited = true;
  }
  if (!code_take(KW_WITH)) return;
  // BLANK changes the separator between values and leaves the delimiter as TextFormat set it.
  if (code_take(KW_BLANK)) {
    r.format.separator = ' ';
    return;
  }
  char with[256];
  // Only the first character of the text counts, so WITH "*+" delimits by '*'; an empty text is a
  // syntax error.
  if (code_take_text(with, sizeof with) != 1 || !with[0]) err_raise(ERR_SYNTAX);
  r.format.delimiter = uint8_t(with[0]);
}

// Takes the clauses in one fixed order. The name is resolved last because its default extension,
// TXT or DBF, depends on the format read just before.
void read_request(CopyRequest& r) {
  if (!code_take(KW_TO) || code_take_text(r.name, sizeof r.name) != 1) err_raise(ERR_SYNTAX);
  r.structure = code_take(KW_STRUCTURE);
  r.extended = code_take(KW_EXTENDED);
  area_build_field_pairs(r.list);
  code_take(KW_TYPEAHEAD);
  read_copy_format(r);
  // The scope loop itself moves the current area, so its bit is dropped and sync_sources
  // repositions only the others: with area 1 current, mask 0110 becomes 0100 and leaves area 2.
  r.list.source_mask = uint16_t(r.list.source_mask & ~(1u << area_current));
  if ((r.structure && r.text) || (r.extended && !r.structure)) err_raise(ERR_SYNTAX);
  if (!fname_resolve(r.name, r.text ? "TXT" : "DBF", 1)) err_raise(ERR_FILE_CREATE);
}

void sync_sources(const FieldPairList& list) {
  for (int n = 0; n < MAX_WORK_AREAS; ++n)
    if (list.source_mask & (1u << n)) rel_sync_child(n);
}

// `result` is what scope_parse gave for the first record: 0 means copy it, anything else ends the
// loop. With no matching record, or after a stop from the TALK counter, the table is still put in
// place with what it has so far.
void copy_to_table(CopyRequest& r, ScopeSpec& spec, int result) {
  OutputTable out;
  output_table_begin(out, r.name, area_pairs_have_memo(r.list));
  WorkArea& w = work_areas[0];
  out_talk_begin("Зп.скопировано"_cp);
  for (; result == 0; result = scope_next(spec)) {
    // One past the last record is the place of a new one: in an empty table record 1, after three
    // records record 4.
    table_goto(w, w.record_count + 1);
    area_copy_field_pairs(r.list);
    table_write_record(w);
    if (out_talk_step()) break;
  }
  output_table_place(out);
  out_talk_end();
  area_show_position(0, 0);
}

void copy_to_text(CopyRequest& r, ScopeSpec& spec, int result) {
  NewFile out;
  new_file_begin(out, r.name, false);
  // Declared after `out` so that on an error it is destroyed first, and the work file is closed
  // before `out` disposes of it.
  OpenFile file;
  file.index = file_open(out.work, FILE_CREATE | FILE_EXCLUSIVE | FILE_QUIET);
  if (file.index < 0) err_raise(ERR_FILE_OPEN);
  std::vector<uint8_t> buffer(TEXT_BUFFER);
  TextStream stream;
  stream_init(&stream, file.index, buffer.data(), TEXT_BUFFER);
  std::string line;
  out_talk_begin("Зп.скопировано"_cp);
  for (; result == 0; result = scope_next(spec)) {
    sync_sources(r.list);
    line.clear();
    text_format_line(r.list, r.format, line);
    line += "\r\n";
    stream_write(&stream, line.data(), uint32_t(line.size()));
    if (out_talk_step()) break;
  }
  // Written even when no record matched, so an empty selection still gives a file holding this one
  // byte.
  const uint8_t end = STREAM_EOF_CHAR;
  stream_write(&stream, &end, 1);
  // Flush, commit, close and place must keep this order: the target is replaced only after each
  // earlier step has passed without raising an error.
  stream_flush(&stream);
  file_commit(file.index);
  file.close();
  new_file_place(out, false);
  out_talk_end();
  area_show_position(0, 0);
}

// No record is written and no scope is read: the result is an empty table of area 0's fields.
void copy_structure(CopyRequest& r) {
  OutputTable out;
  output_table_begin(out, r.name, area_pairs_have_memo(r.list));
  output_table_place(out);
}

void copy_structure_extended(CopyRequest& r) {
  // The descriptions are copied out, names as text, before area 0 gets a new field table of its
  // own four fields.
  struct Described {
    char name[NAME_TEXT_LENGTH + 1];
    uint8_t type, length, decimals;
  };
  std::vector<Described> fields;
  for (int i = 0; i < r.list.count; ++i) {
    const FieldPair& p = r.list.pairs[size_t(i)];
    const FieldEntry& f = work_areas[p.source_area].fields[p.source_field];
    Described d{};
    name_text(f.name, d.name);
    d.type = f.type;
    d.length = f.length;
    d.decimals = f.decimals;
    fields.push_back(d);
  }
  OutputTable out;
  WorkArea& w = work_areas[0];
  table_alloc_fields(w, 4);
  table_define_field(0, "FIELD_NAME", 'C', 10);
  table_define_field(1, "FIELD_TYPE", 'C', 1);
  table_define_field(2, "FIELD_LEN", 'N', 3);
  table_define_field(3, "FIELD_DEC", 'N', 3);
  output_table_begin(out, r.name, false);
  for (const Described& d : fields) {
    table_goto(w, w.record_count + 1);
    char image[EXTENDED_RECORD + 8];
    // The leading blank is the delete flag of a live record. AMOUNT, N, 8, 2 gives " AMOUNT
    // N008002", exactly 18 characters; the terminating zero stays in the spare bytes of image and
    // out of the record.
    std::snprintf(image, sizeof image, " %-10s%c%03d%03d", d.name, d.type, d.length, d.decimals);
    std::memcpy(w.record, image, EXTENDED_RECORD);
    table_write_record(w);
  }
  output_table_place(out);
  area_show_position(0, 0);
}

// Compares the mapped host paths, so two spellings of one file match. A name that does not map to
// an existing file, as a new destination, counts as different.
bool same_file(const char* a, const char* b) {
  DosPath pa, pb;
  if (dos_map_name(a, DOS_NAME_EXISTING, &pa) < 0 || dos_map_name(b, DOS_NAME_EXISTING, &pb) < 0)
    return false;
  return pa.host == pb.host;
}

// Copies until a read returns 0 and gives the byte count: 70000 bytes go as 32768, 32768 and 4464.
uint32_t copy_bytes(int from, int to) {
  std::vector<uint8_t> piece(COPY_PIECE);
  uint32_t total = 0;
  for (;;) {
    uint32_t n = file_read_direct(from, piece.data(), COPY_PIECE);
    if (n == 0) return total;
    file_write_direct(to, piece.data(), n);
    total += n;
  }
}

}  // namespace

ScratchArea::~ScratchArea() {
  try {
    ErrorGuard guard;
    table_close(0);
  } catch (...) {
  }
  // Must follow the close, since the release passes over an area still open; it runs even when the
  // close failed.
  area_release_fields(0);
}

void area_release_fields(int n) {
  WorkArea& a = work_areas[size_t(n)];
  // An open area keeps its field table. Clearing the handle below makes a repeated call harmless.
  if ((a.flags & AREA_OPEN) || !a.fields_handle) return;
  mem_free(a.fields_handle);
  a.fields_handle = 0;
  a.fields = nullptr;
  a.field_count = 0;
}

void table_define_field(int n, const char* name, uint8_t type, uint8_t length) {
  int id = name_lookup(name, 1);  // may move blocks: the field table is fetched after it
  WorkArea& w = work_areas[0];
  w.fields[n] = FieldEntry{uint16_t(id), 0, type, length, 0, 0, 0};
  // The count only grows: defining fields 0 to 3 in turn makes it 4, and redefining field 1 leaves
  // it so. The field table must already have room for entry n.
  if (w.field_count < n + 1) w.field_count = uint16_t(n + 1);
}

void output_table_begin(OutputTable& t, const char* target, bool memo) {
  // Kept for output_table_place, which must name the same set of files as new_file_begin did.
  t.memo = memo;
  new_file_begin(t.file, target, memo);
  table_create(0, t.file.work);
}

void output_table_place(OutputTable& t) {
  table_finish_output(0);
  table_close(0);
  new_file_place(t.file, t.memo);
}

void table_finish_output(int n) {
  WorkArea& a = work_areas[size_t(n)];
  table_update_header(n);
  // Cached blocks go out before the commit, which could not secure blocks the file has not
  // received.
  cache_release(a.table_file);
  file_commit(a.table_file);
  if (a.memo_file >= 0) {
    cache_release(a.memo_file);
    file_commit(a.memo_file);
  }
}

void cmd_copy() {
  // Tested before the open-table check, as COPY FILE needs no table in the current area.
  if (code_take(KW_FILES)) {
    table_copy_file();
    return;
  }
  if (!(area_current_ptr->flags & AREA_OPEN)) err_raise(ERR_NO_DATABASE);
  // Stands before read_request so that an error or a refused overwrite from there on still
  // releases area 0.
  ScratchArea scratch;
  CopyRequest r;
  read_request(r);
  if (!table_ask_overwrite(r.name)) return;
  if (r.structure) {
    if (r.extended) copy_structure_extended(r);
    else copy_structure(r);
    return;
  }
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_FLAGS);
  if (r.text) copy_to_text(r, spec, result);
  else copy_to_table(r, spec, result);
}

void table_copy_file() {
  char from[FILE_NAME_SIZE], to[FILE_NAME_SIZE];
  if (code_take_text(from, sizeof from) != 1) err_raise(ERR_SYNTAX);
  code_take(KW_TO);
  if (code_take_text(to, sizeof to) != 1) err_raise(ERR_SYNTAX);
  fname_resolve(from, "", 0);
  if (!fname_resolve(to, "", 1)) err_raise(ERR_FILE_CREATE);
  // The source is opened before anything happens to the destination, and
  // a copy onto itself would empty it.
  OpenFile source;
  source.index = file_open(from, FILE_READ_ONLY | FILE_QUIET);
  if (source.index < 0) err_raise(ERR_FILE_OPEN);
  // Checked while the destination is untouched, before the overwrite question.
  if (same_file(from, to)) err_raise(ERR_FILE_ALREADY_OPEN);
  if (!table_ask_overwrite(to)) return;
  NewFile out;
  new_file_begin(out, to, false);
  OpenFile dest;
  dest.index = file_open(out.work, FILE_CREATE | FILE_EXCLUSIVE | FILE_QUIET);
  if (dest.index < 0) err_raise(ERR_FILE_OPEN);
  uint32_t total = copy_bytes(source.index, dest.index);
  file_commit(dest.index);
  dest.close();
  source.close();
  new_file_place(out, false);
  if (set_talk) {
    char text[64];
    fmt_format_to_buffer(text, "\n%ld Бт.копировано"_cp, long(total));
    out_text(text);
  }
}
