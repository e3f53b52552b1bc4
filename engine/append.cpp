// APPEND: APPEND BLANK under the append lock, APPEND FROM a table (fields
// matched by name, each pair of types with its conversion) or from an SDF
// or DELIMITED text file, each record tested against FOR, WHILE and SET
// DELETED before it is written; and the record start with SET CARRY. A
// failure part-way keeps the records appended before it.
#include "engine/append.h"

#include <cstring>
#include <vector>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "engine/record_entry.h"
#include "engine/copy.h"
#include "engine/scope.h"
#include "engine/text_files.h"
#include "interp/code.h"
#include "interp/eval.h"
#include "interp/references.h"
#include "platform/cp866.h"
#include "services/block_cache.h"
#include "services/dates.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/memory.h"
#include "services/output.h"
#include "services/text_stream.h"
#include "storage/field_codec.h"
#include "storage/locking.h"
#include "storage/memo_file.h"
#include "storage/table.h"

namespace {

// Parses the command into an AppendRequest, then brings each source record into the destination's
// buffer at record count + 1 and lets table_append_if decide whether it is written. Text lines are
// split by text_read_line. Tables are read through area 0 with a plan of FieldTransfer entries,
// made once and run for each record. Conditions are tested after the buffer is filled, so they see
// the converted destination values. The plan and the record start are also offered to other
// callers at the end.
constexpr int LINE_LIMIT = 4000;
constexpr uint16_t STREAM_BUFFER = 2048;
constexpr int DATE_TEXT = 10;

enum TransferKind : uint8_t { MOVE_BYTES, REFORMAT_NUMBER, DATE_TO_TEXT, TEXT_TO_DATE, COPY_MEMO };

struct AppendRequest {
  char name[FILE_NAME_SIZE];
  std::vector<uint8_t> fields;  // destination fields taking part, in order
  // The same choice as fields, indexed by field number, so that membership is a single lookup.
  bool listed[MAX_FIELDS] = {};
  const uint8_t* for_cond = nullptr;
  const uint8_t* while_cond = nullptr;
  bool text = false;
  TextFormat format;
};

// A file of the file table, closed on every exit.
struct TextSource {
  int index = -1;
  // This also runs while an error is unwinding, when an exception leaving the destructor would end
  // the program. A failed close is therefore swallowed.
  ~TextSource() {
    if (index < 0) return;
    try {
      ErrorGuard guard;
      file_close(index);
    } catch (...) {
    }
  }
};

// The condition behind its keyword, evaluated once for its type.
const uint8_t* read_condition() {
  // The position returned is that of the keyword, not of the expression after it; the evaluation
  // here moves code_ptr on to the next clause.
  const uint8_t* at = code_ptr;
  ++code_ptr;
  ValueSlot v;
  v.type = VT_NONE;
  expr_eval(v);
  if (v.type != VT_LOGICAL) err_raise(ERR_NOT_LOGICAL);
  return at;
}

void read_fields(AppendRequest& r) {
  do {
    VariableRef ref{};
    if (!var_parse_ref(ref, REF_FIELD_OF_AREA | REF_MUST_RESOLVE | area_current) || ref.field < 0)
      err_raise(ERR_VARIABLE_NOT_FOUND);
    r.fields.push_back(uint8_t(ref.field));
  } while (code_take(KW_COMMA));
}

void read_with(AppendRequest& r) {
  if (code_take(KW_BLANK)) {
    // BLANK changes the separator between fields, whereas a text after WITH changes the delimiter,
    // of which only the first character counts.
    r.format.separator = ' ';
    return;
  }
  char with[256];
  if (code_take_text(with, sizeof with) != 1 || !with[0]) err_raise(ERR_SYNTAX);
  r.format.delimiter = uint8_t(with[0]);
}

void read_request(AppendRequest& r, const WorkArea& a) {
  if (code_take_text(r.name, sizeof r.name) != 1) err_raise(ERR_SYNTAX);
  bool fields = false;
  // Clauses may come in any order. FOR and WHILE are left unconsumed here because read_condition
  // steps over the keyword itself.
  for (uint8_t code; (code = code_peek()) != CODE_LINE_END;) {
    if (code == KW_FOR || code == KW_WHILE) {
      (code == KW_FOR ? r.for_cond : r.while_cond) = read_condition();
      continue;
    }
    ++code_ptr;
    switch (code) {
      case KW_FIELDS:
        fields = true;
        read_fields(r);
        break;
      case KW_TYPEAHEAD: break;
      case KW_SDF: r.text = true; break;
      case KW_DELIMITED:
        r.text = true;
        r.format.delimited = true;
        break;
      case KW_WITH: read_with(r); break;
      default: err_raise(ERR_SYNTAX);
    }
  }
  // Without a FIELDS clause every destination field takes part.
  if (!fields)
    for (int i = 0; i < a.field_count; ++i) r.fields.push_back(uint8_t(i));
  for (uint8_t f : r.fields) r.listed[f] = true;
}

// The destination at record count + 1 with a blank buffer (a record that
// was tested and not written leaves its bytes there).
void start_blank_record(WorkArea& a) {
  table_goto(a, table_record_count(a) + 1);
  std::memset(a.record, ' ', a.record_length);
}

// --- from a text file --------------------------------------------------------

void append_from_text(WorkArea& a, AppendRequest& r) {
  if (!fname_resolve(r.name, "TXT", 0)) err_raise(ERR_FILE_OPEN);
  // A fresh entry: the file may be open for another purpose (the alternate
  // file), whose position and entry must not be disturbed.
  TextSource source;
  source.index = file_open(r.name, FILE_READ_ONLY | FILE_QUIET);
  if (source.index < 0) err_raise(ERR_FILE_OPEN);
  std::vector<uint8_t> buffer(STREAM_BUFFER);
  TextStream stream;
  stream_init(&stream, source.index, buffer.data(), STREAM_BUFFER);
  std::vector<char> line(LINE_LIMIT + 2);
  out_talk_begin("Зп.добавлено "_cp);
  for (;;) {
    int n = stream_read_line(line.data(), LINE_LIMIT, &stream);
    // A result of 0 ends the file. Otherwise the result is one more than the length passed on, so
    // 1 stands for an empty line, which still makes a record.
    if (n == 0) break;
    start_blank_record(a);
    text_read_line(a, r.fields.data(), int(r.fields.size()), line.data(), n - 1, r.format);
    if (table_append_if(a, r.for_cond, r.while_cond)) break;
  }
}

// --- from a table ------------------------------------------------------------

uint8_t kind_of(const FieldEntry& s, const FieldEntry& d, bool& ok) {
  ok = true;
  switch (s.type) {
    case 'C':
      if (d.type == 'C' || d.type == 'L') return MOVE_BYTES;
      if (d.type == 'N') return REFORMAT_NUMBER;
      if (d.type == 'D') return TEXT_TO_DATE;
      break;
    case 'N':
      // Numbers are stored as text, so equal width and decimals allow a plain copy. N 7,2 into N
      // 10,2 has to be formatted again.
      if (d.type == 'N')
        return s.length == d.length && s.decimals == d.decimals ? MOVE_BYTES : REFORMAT_NUMBER;
      if (d.type == 'C') return REFORMAT_NUMBER;
      break;
    case 'D':
      if (d.type == 'D') return MOVE_BYTES;
      if (d.type == 'C') return DATE_TO_TEXT;
      break;
    case 'L':
      if (d.type == 'C' || d.type == 'L') return MOVE_BYTES;
      break;
    case 'M':
      if (d.type == 'M') return COPY_MEMO;
      break;
    default: break;
  }
  ok = false;
  return 0;
}

std::vector<FieldTransfer> plan_transfers(const WorkArea& source, const WorkArea& dest, const bool* listed) {
  std::vector<FieldTransfer> plan;
  for (int i = 0; i < source.field_count; ++i) {
    const FieldEntry& s = source.fields[i];
    if (s.name >= uint16_t(dest.name_map_size) || !dest.name_map[s.name]) continue;
    // The map holds the field number plus one, with 0 for a name the table lacks: an entry of 3
    // means field 2.
    int d = dest.name_map[s.name] - 1;
    // A null list admits all fields, while a list with nothing set admits none.
    if (listed && !listed[d]) continue;
    bool ok;
    uint8_t kind = kind_of(s, dest.fields[d], ok);
    if (!ok) continue;
    // A number into text keeps its own decimals; into a number, takes the field's.
    uint8_t decimals = dest.fields[d].type == 'C' ? s.decimals : dest.fields[d].decimals;
    plan.push_back(FieldTransfer{kind, uint8_t(i), uint8_t(d), decimals});
  }
  return plan;
}

void run_transfer(const FieldTransfer& t, const WorkArea& source, WorkArea& dest) {
  const FieldEntry& s = source.fields[t.source_field];
  const FieldEntry& d = dest.fields[t.dest_field];
  const uint8_t* from = source.record + s.offset;
  uint8_t* to = dest.record + d.offset;
  switch (t.kind) {
    // The shorter length rules. C 8 into C 12 fills 8 bytes and leaves 4 as they were, so the
    // destination record must have been blanked before.
    case MOVE_BYTES: std::memcpy(to, from, std::min(s.length, d.length)); break;
    case REFORMAT_NUMBER:
      field_put_number(to, d.length, t.decimals,
                       field_text_to_double(reinterpret_cast<const char*>(from), s.length));
      break;
    case DATE_TO_TEXT: {
      char text[DATE_TEXT + 8];
      std::memset(text, ' ', sizeof text);
      date_to_text(text, field_text_to_date(reinterpret_cast<const char*>(from)));
      size_t n = std::strlen(text);
      // Turns the terminator and whatever follows it into spaces, since DBF fields are padded and
      // not null-terminated. A date text of 8 characters thus yields 8 and two spaces.
      std::memset(text + n, ' ', sizeof text - n);
      std::memcpy(to, text, std::min<size_t>(d.length, DATE_TEXT));
      break;
    }
    case TEXT_TO_DATE: {
      char text[256];
      std::memcpy(text, from, s.length);
      // A field's bytes carry no terminator, so the text is copied and closed before it is parsed.
      text[s.length] = 0;
      double day = 0;
      // Text that is no date gives day 0 instead of stopping the append.
      if (!date_parse(day, text)) day = 0;
      field_put_date(to, day);
      break;
    }
    case COPY_MEMO: {
      // A block number has meaning only within its own memo file, so the text is copied and the
      // new block stored. Without a source memo file the field gets block 0.
      int32_t block = source.memo_file >= 0
                          ? memo_copy(source.memo_file, memo_field_block(source, t.source_field), dest)
                          : 0;
      memo_set_field_block(dest, t.dest_field, block);
      break;
    }
    default: break;
  }
}

void append_from_table(WorkArea& a, AppendRequest& r) {
  ScratchArea scratch;
  int file = fname_open(r.name, "DBF", FILE_EXCLUSIVE | FILE_READ_ONLY | FILE_QUIET);
  if (file < 0) err_raise(ERR_FILE_OPEN);
  table_open(0, r.name, 0, file, FILE_EXCLUSIVE | FILE_READ_ONLY);
  table_append_from_table(a, r.for_cond, r.while_cond, r.fields.data(), int(r.fields.size()));
}

}  // namespace

// Returns nonzero to stop the whole append and 0 to go on, whether or not the record was written.
// The deletion test comes first, so a skipped deleted record cannot end the run through WHILE.
int table_append_if(WorkArea& a, const uint8_t* for_cond, const uint8_t* while_cond) {
  if (set_deleted && a.record[0] != ' ') return 0;
  if (while_cond && !scope_test(while_cond)) return 1;
  if (for_cond && !scope_test(for_cond)) return 0;
  table_write_record(a);
  return out_talk_step();
}

// Expects the source open in area 0. A count of 0 transfers no fields, yet records are still
// appended, each with its deletion mark.
void table_append_from_table(WorkArea& a, const uint8_t* for_cond, const uint8_t* while_cond,
                             const uint8_t* fields, int count) {
  AppendRequest r;
  for (int i = 0; i < count; ++i) r.listed[fields[i]] = true;
  WorkArea& source = work_areas[0];
  std::vector<FieldTransfer> plan = plan_transfers(source, a, r.listed);
  out_talk_begin("Зп.добавлено "_cp);
  int32_t total = source.record_count;
  for (int32_t n = 1; n <= total; ++n) {
    start_blank_record(a);
    table_goto(source, n);
    // The deletion mark belongs to no field, so the plan does not carry it. It must be set before
    // table_append_if, which tests it under SET DELETED.
    a.record[0] = source.record[0];
    for (const FieldTransfer& t : plan) run_transfer(t, source, a);
    if (table_append_if(a, for_cond, while_cond)) break;
  }
  if (a.memo_file >= 0) cache_release(a.memo_file);
  table_set_cache_mode(area_number(a));
}

void table_append_from() {
  WorkArea& a = *area_current_ptr;
  AppendRequest r;
  read_request(r, a);
  if (!lock_acquire(a, LOCK_KIND_FILE_AUTO)) err_raise(ERR_FILE_IN_USE);
  // Cleared before and tested after the whole append: a number that does not fit is reported only
  // once the records are in and the lock is released.
  field_overflow = 0;
  if (r.text) append_from_text(a, r);
  else append_from_table(a, r);
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  int32_t count = table_record_count(a);
  // Leaves the last record current, or asks for record 1 when the table is empty.
  table_goto(a, count ? count : 1);
  out_talk_end();
  area_show_position(0, 0);
  if (field_overflow) err_raise(ERR_NUMBER_DOES_NOT_FIT);
}

void cmd_append() {
  uint8_t first = code_peek();
  // The code is only peeked at here, so the interactive form starts with code_ptr unmoved.
  if (first == CODE_LINE_END || first == CMD_CREATE) {
    table_append_interactive(first == CMD_CREATE);
    return;
  }
  if (first != KW_FROM && first != KW_BLANK) err_raise(ERR_SYNTAX);
  WorkArea& a = area_require_table();
  ++code_ptr;
  if (first == KW_FROM) {
    table_append_from();
    return;
  }
  if (a.table_kind != TABLE_DBF) err_raise(ERR_DATABASE_READ_ONLY);
  if (!lock_acquire(a, LOCK_KIND_APPEND_AUTO)) err_raise(ERR_FILE_IN_USE);
  // The count is read after the append lock is held, so another session cannot take the same
  // record number in between.
  table_goto(a, table_record_count(a) + 1);
  table_write_record(a);
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  area_show_position(0, 0);
}

// Plans by field name alone. The plan keeps field numbers rather than pointers, so it holds as
// long as both structures stay unchanged.
std::vector<FieldTransfer> table_plan_transfer(const WorkArea& source, const WorkArea& dest) {
  return plan_transfers(source, dest, nullptr);
}

void table_run_transfer(const std::vector<FieldTransfer>& plan, const WorkArea& source, WorkArea& dest) {
  for (const FieldTransfer& t : plan) run_transfer(t, source, dest);
}

// Prepares the buffer but writes nothing; the caller does that. Values are carried from record n
// only under SET CARRY and when n lies within 1 to the record count.
void table_new_record(WorkArea& a, int32_t n) {
  if (!set_carry || n < 1 || n > table_record_count(a)) {
    table_goto(a, table_record_count(a) + 1);
    return;
  }
  table_goto(a, n);
  // Moving to the new record reuses the buffer, so the old bytes are saved first.
  std::vector<uint8_t> copy(a.record, a.record + a.record_length);
  table_goto(a, table_record_count(a) + 1);
  std::memcpy(a.record, copy.data(), copy.size());
  // A deletion mark on the old record is not carried over.
  a.record[0] = ' ';
  // Each memo text gets a copy of its own: two records never share a block.
  for (int i = 0; i < a.field_count; ++i) {
    if (a.fields[i].type != 'M') continue;
    int32_t block = a.memo_file >= 0 ? memo_copy(a.memo_file, memo_field_block(a, i), a) : 0;
    memo_set_field_block(a, i, block);
  }
}
