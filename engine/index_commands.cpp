// INDEX ON, REINDEX, FIND and SEEK, and the search they share. INDEX ON and
// REINDEX put back every switch they change (TRIM's suppression, SET
// FIELDS) on every exit, errors included, and REINDEX empties a file only
// once its key compiles, fits the header and has been evaluated for every
// record.
#include "engine/index_commands.h"

#include "engine/index_build.h"

#include <cmath>
#include <cstring>

#include "storage/index_btree.h"
#include "storage/index_file.h"
#include "storage/index_search.h"
#include "storage/locking.h"
#include "engine/overwrite.h"
#include "engine/scope.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/decompile.h"
#include "base/error_raise.h"
#include "interp/eval.h"
#include "interp/func_numeric.h"
#include "interp/func_string.h"
#include "interp/handlers.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "services/block_cache.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"
#include "engine/area_commands.h"
#include "engine/index_keys.h"
#include "storage/guards.h"

namespace {

// Builds and searches the current area's indexes. INDEX ON and REINDEX evaluate the key for the
// records, let IndexKeys sort the results and write the tree into a new or emptied file. FIND and
// SEEK turn their operand into a value and share index_seek_value, which shapes it like the
// index's keys and leaves the area on a matching visible record or one past the last. Key
// expressions run as compiled code through the interpreter's code pointer, which is why the
// helpers here hold a CodeScope.
bool read_name(char* out, std::size_t size) {
  code_need(1);
  if (*code_ptr != CODE_TEXT) return false;
  code_need(2);
  std::size_t n = code_ptr[1];
  code_need(int(2 + n));
  // A length equal to size is refused as well, because the closing zero needs a place.
  if (n >= size) err_raise(ERR_FILE_OPEN);
  std::memcpy(out, code_ptr + 2, n);
  out[n] = 0;
  code_ptr += 2 + n;
  return true;
}

// The key's value before it becomes key bytes, to learn its type.
uint8_t key_type(int slot) {
  CodeScope keep;
  ScopedValue fields(set_fields, false);  // hidden fields count
  const uint8_t* code = index_slots[size_t(slot)].key_code;
  code_set(code, code, code + INDEX_CODE_MAX);
  ValueSlot v{};
  expr_eval(v);
  // Integers count as numbers, the same folding index_seek_value applies to the value sought, so
  // the two types can be compared directly.
  return v.type == VT_INTEGER ? uint8_t(VT_NUMBER) : v.type;
}

}  // namespace

// Works from the slot's compiled key, so the slot has to be prepared first, as cmd_reindex does.
void index_key_text(int slot, char* out) {
  CodeScope keep;
  const uint8_t* code = index_slots[size_t(slot)].key_code;
  code_set(code, code, code + INDEX_CODE_MAX);
  decompile_expression(out);
}

void cmd_index() {
  WorkArea& a = area_require_table();
  if (!lock_acquire(a, LOCK_KIND_FILE_AUTO)) err_raise(ERR_FILE_IN_USE);
  code_need(1);
  if (*code_ptr != KW_ON) err_raise(ERR_SYNTAX);
  ++code_ptr;
  code_need(1);
  if (*code_ptr != CODE_EXPR_BEGIN) err_raise(ERR_SYNTAX);
  // The expression is walked twice from here: once to get its text for the file, once to evaluate
  // it for the key length.
  const uint8_t* expr = code_ptr;
  char text[512];
  decompile_expression(text);
  int key_length;
  {
    CodeScope keep;
    code_ptr = expr;
    // TRIM, RTRIM and LTRIM give their argument unchanged meanwhile.
    ScopedValue<uint16_t> trim(trim_suppressed, 1);
    ValueSlot v{};
    expr_eval(v);
    index_key_from_value(v);
    // The length is measured on the current record but holds for the whole index, so it must not
    // depend on the contents: TRIM of a 10-character field holding 4 letters has to give 10 here.
    key_length = v.info;
  }
  code_need(1);
  if (*code_ptr != KW_TO) err_raise(ERR_SYNTAX);
  ++code_ptr;
  char name[FILE_NAME_SIZE], given[FILE_NAME_SIZE];
  if (!read_name(name, sizeof name)) err_raise(ERR_SYNTAX);
  if (!fname_qualify(name, "IDX", given) || !fname_expand_drive(name)) err_raise(ERR_FILE_CREATE);
  code_need(1);
  bool unique = *code_ptr == KW_UNIQUE || set_unique;
  if (*code_ptr == KW_UNIQUE) ++code_ptr;
  // The commit runs while the old indexes are still linked to the area; they close only after it.
  area_commit_record(a);
  index_close_area(area_current);
  // The old indexes are closed by now, so a refusal leaves the area without one. The automatic
  // lock is given back here as on the normal way out.
  if (!table_confirm_overwrite(name)) {
    lock_release(a, LOCK_CLASS_AUTOMATIC);
    return;
  }
  int slot = index_alloc_slot();
  index_create(slot, name, text, key_length, unique ? INDEX_UNIQUE : 0);
  // Linked first, so that an error in the build leaves it to the area's close.
  index_slots[size_t(slot)].next = -1;
  a.first_index = a.controlling_index = int16_t(slot);
  {
    IndexKeys keys;
    index_keys_collect(keys, a, slot);
    index_keys_write(keys, slot);
  }
  table_set_cache_mode(area_current);
  area_go_top();
  lock_release(a, LOCK_CLASS_AUTOMATIC);
  area_show_position(0, 0);
}

void cmd_reindex() {
  WorkArea& a = area_require_table();
  lock_require_exclusive(area_current);
  area_commit_record(a);
  for (int slot = a.first_index; slot >= 0; slot = index_next(slot)) {
    IndexSlot& s = index_slots[size_t(slot)];
    if (set_talk) {
      char file[FILE_NAME_SIZE];
      file_name(s.file, file);
      out_line_feed();
      out_text("Индексирование файла -"_cp);
      out_char(16);
      out_char(' ');
      out_text(file);
    }
    // Everything that can fail, every record's key included, is settled
    // before the file is emptied: a key that cannot be evaluated leaves the
    // old index as it was.
    if (!index_prepare(slot)) err_raise(ERR_BAD_INDEX_FILE);
    char text[512];
    index_key_text(slot, text);
    if (std::strlen(text) > size_t(INDEX_EXPR_MAX)) err_raise(ERR_KEY_TOO_LONG);
    ScopedValue fields(set_fields, false);  // hidden fields count
    IndexKeys keys;
    index_keys_collect(keys, a, slot);
    // The cached blocks belong to the old tree and are let go before the file shrinks under them.
    cache_release(s.file);
    file_set_size(s.file, 0);
    // No name is passed, since the slot's file is already open. Key length and flags carry over,
    // so a UNIQUE index stays UNIQUE.
    index_create(slot, nullptr, text, s.key_length, s.flags);
    index_keys_write(keys, slot);
  }
  area_go_top();
  area_show_position(0, 0);
}

void cmd_find() {
  ValueSlot v{};
  code_need(1);
  // The operand is literal text, not an expression; for a numeric key index_seek_value converts
  // it, so FIND 25 works there too.
  if (*code_ptr == CODE_TEXT) {
    code_need(2);
    int n = code_ptr[1];
    code_need(2 + n);
    val_set_text(v, reinterpret_cast<const char*>(code_ptr + 2), n);
    code_ptr += 2 + n;
  } else {
    val_set_text(v, "", 0);
  }
  index_seek_value(v);
  area_show_position(0, 0);
}

void cmd_seek() {
  ValueSlot v{};
  code_need(1);
  if (*code_ptr != CODE_EXPR_BEGIN) err_raise(ERR_SYNTAX);
  expr_eval(v);
  index_seek_value(v);
  area_show_position(0, 0);
}

// Changes value in place: it may turn from text to number, is rounded, and ends as key text.
void index_seek_value(ValueSlot& value) {
  WorkArea& a = area_require_table();
  int slot = a.controlling_index;
  if (slot < 0) err_raise(ERR_NO_MASTER_INDEX);
  IndexSlot& s = index_slots[size_t(slot)];
  bool found = false;
  int32_t count = table_record_count(a);
  // An empty table skips the type check and the index altogether and ends as not found.
  if (count > 0) {
    if (!index_prepare(slot)) err_raise(ERR_BAD_INDEX_FILE);
    area_commit_record(a);
    uint8_t type = key_type(slot);
    if (type == VT_NUMBER && value.type == VT_CHAR) num_from_text(value.text, value);
    uint8_t given = value.type == VT_INTEGER ? uint8_t(VT_NUMBER) : value.type;
    if (given != type) err_raise(ERR_DATA_TYPE);
    if (value.type == VT_NUMBER) {
      // Rounds to the value's own number of decimals before it becomes a key: 2.346 with info 2
      // gives floor(234.6 + 0.5) / 100 = 2.35.
      double scale = std::pow(10.0, value.info);
      value.real = std::floor(value.real * scale + 0.5) / scale;
    }
    // From here info is the length of the key text, no longer the decimals, so the rounding has to
    // come before.
    index_key_from_value(value);
    char text[MAX_TEXT_LENGTH + 2];
    int n = value.info;
    std::memcpy(text, value.text, size_t(n));
    int32_t record = index_seek_key(slot, text, n);
    if (record) {
      table_goto(a, record);
      a.flags &= uint8_t(~(AREA_BOF | AREA_EOF));
      int kl = s.key_length;
      // The padding affects only the walk below. Three letters sought in a 10-byte key compare
      // over 10 bytes with SET EXACT on, and over the first 3 with it off.
      if (set_exact && n < kl) {
        std::memset(text + n, ' ', size_t(kl - n));
        n = kl;
      }
      int compare = n < kl ? n : kl;
      found = true;
      // The match may be a record that is not visible. The walk goes on in index order while the
      // keys still match, and running out of keys or meeting a different one means not found.
      while (!area_record_visible()) {
        ValueSlot key{};
        if (!index_skip(1)) {
          found = false;
          break;
        }
        index_eval_key(slot, key);
        if (std::memcmp(key.text, text, size_t(compare)) != 0) {
          found = false;
          break;
        }
      }
    }
  }
  if (found) {
    a.flags = uint8_t((a.flags | AREA_FOUND) & ~AREA_EOF);
  } else {
    // Not found parks the area one past the last record: 11 for a table of 10, 1 for an empty one.
    table_goto(a, table_record_count(a) + 1);
    a.flags = uint8_t((a.flags | AREA_EOF) & ~AREA_FOUND);
    if (set_talk) {
      out_line_feed();
      out_text("Зп. нет "_cp);
    }
  }
  a.flags &= uint8_t(~AREA_BOF);
}
