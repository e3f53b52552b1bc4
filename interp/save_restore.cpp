// SAVE and RESTORE of memory variables (memory files) and of the screen.
// Memory files come from outside: every record is checked before it is
// stored, and the file is closed on every exit.
#include "interp/save_restore.h"

#include <array>
#include <cmath>
#include <cstring>

#include "engine/overwrite.h"
#include "interp/code.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/handlers.h"
#include "interp/messages.h"
#include "interp/references.h"
#include "interp/value_stack.h"
#include "interp/var_commands.h"
#include "interp/variables.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"
#include "services/text_stream.h"

// Writes memory variables to a file and reads them back, and keeps screen images in a variable or
// in this single buffer. A memory file is a run of records, each a fixed header and a value whose
// size follows from the type, closed by a 0x1A byte. An array is a header record with two
// dimensions followed by one ordinary record per element, so reading has to count elements to know
// where the array ends. Both commands pick their form by the keywords at code_ptr.
MemHandle screen_save_buffer = 0;

namespace {

constexpr uint8_t MEM_END = 0x1A;
constexpr int STREAM_BUFFER = 4096;

// A file-name text element into name; false when there is none.
bool read_name(char* name) {
  code_need(1);
  if (*code_ptr != CODE_TEXT) return false;
  code_need(2);
  int n = code_ptr[1];
  code_need(2 + n);
  // The upper limit leaves room for the terminating zero.
  if (n == 0 || n >= int(FILE_NAME_SIZE)) err_raise(ERR_SYNTAX);
  std::memcpy(name, code_ptr + 2, size_t(n));
  name[n] = 0;
  code_ptr += 2 + n;
  return true;
}

// The file closed on every exit.
struct FileGuard {
  int index;
  ~FileGuard() {
    if (index >= 0) file_close(index);
  }
};

// --- writing ---------------------------------------------------------------------

void put_double(uint8_t* p, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  // Bytes go out lowest first whatever the machine's own order: 1.0 is stored as six zero bytes,
  // then F0 and 3F. get_double rebuilds the bits the same way.
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(bits >> (8 * i));
}

double get_double(const uint8_t* p) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= uint64_t(p[i]) << (8 * i);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

void write_record(TextStream* s, int name_id, uint8_t type, uint8_t length, uint8_t decimals,
                  const void* value, uint32_t size) {
  MemFileRecord r{};
  char text[NAME_TEXT_LENGTH + 1];
  name_text(name_id, text);
  // The header starts zeroed and at most all but one byte of the name field is copied, so the name
  // is always terminated, as check_name demands.
  std::memcpy(r.name, text, strnlen(text, sizeof r.name - 1));
  r.type = type;
  r.length = length;
  r.decimals = decimals;
  stream_write(s, &r, sizeof r);
  stream_write(s, value, size);
}

void write_value(TextStream* s, int name_id, ValueSlot& v) {
  uint8_t number[8];
  switch (v.type) {
    case VT_CHAR: {
      int n = std::min<int>(v.info, MAX_TEXT_LENGTH);
      v.text[n] = 0;
      // The length counts the terminating zero: a text of 3 characters is written as length 4 with
      // 4 bytes.
      write_record(s, name_id, 'C', uint8_t(n + 1), 0, v.text, uint32_t(n + 1));
      return;
    }
    case VT_NUMBER:
      put_double(number, v.real);
      write_record(s, name_id, 'N', uint8_t(v.width), uint8_t(v.info), number, 8);
      return;
    case VT_INTEGER:
      put_double(number, double(v.integer));
      // Integers have no letter of their own in the file and come back as plain numbers. Width 0
      // is written as 10.
      write_record(s, name_id, 'N', uint8_t(v.width ? v.width : 10), 0, number, 8);
      return;
    case VT_DATE:
      put_double(number, v.real);
      write_record(s, name_id, 'D', 0, 0, number, 8);
      return;
    case VT_LOGICAL: {
      uint8_t truth = v.info ? 1 : 0;
      write_record(s, name_id, 'L', 1, 0, &truth, 1);
      return;
    }
    case VT_SCREEN: {
      // The value is one byte longer than the image, with a zero at its end; restore_screen_value
      // reads the same count, or the next header would start one byte off.
      std::array<uint8_t, SCREEN_IMAGE_SIZE + 1> image{};
      std::memcpy(image.data(), mem_deref(MemHandle(v.integer)), SCREEN_IMAGE_SIZE);
      write_record(s, name_id, 'S', 0, 0, image.data(), uint32_t(image.size()));
      return;
    }
    default: err_raise(ERR_INVALID_OPERATION);
  }
}

// --- reading ---------------------------------------------------------------------

[[noreturn]] void bad_record() { err_raise(ERR_BAD_MEMORY_FILE); }

void read_exact(TextStream* s, void* dest, uint32_t n) {
  // A file that ends inside a value is treated as damaged rather than as finished.
  if (stream_read(s, dest, n) != n) bad_record();
}

// The record's name: printable, terminated within its 11 bytes, not empty.
void check_name(const MemFileRecord& r) {
  const void* end = std::memchr(r.name, 0, sizeof r.name);
  if (!end || r.name[0] == 0) bad_record();
  for (const char* p = r.name; *p; ++p)
    if (uint8_t(*p) < 0x20) bad_record();
}

VariableRef plain_ref(int name_id) {
  VariableRef ref{};
  ref.area = -1;
  ref.name = uint16_t(name_id);
  ref.field = -1;
  return ref;
}

// Reads a C, N, D or L value; false for S, A and unknown letters.
bool read_simple(TextStream* s, const MemFileRecord& r, uint8_t type, ValueSlot& v) {
  uint8_t bytes[256];
  v = ValueSlot{};
  v.type = type;
  switch (type) {
    case 'N':
    case 'D':
      read_exact(s, bytes, 8);
      v.real = get_double(bytes);
      // Infinities and NaN can be spelled in the 8 bytes but are refused before they reach a
      // variable.
      if (!std::isfinite(v.real)) bad_record();
      if (type == 'N') {
        v.width = r.length;
        v.info = r.decimals;
      }
      return true;
    case 'C':
      // With length 0 the r.length - 1 below would wrap round to a huge copy size.
      if (r.length == 0) bad_record();
      read_exact(s, bytes, r.length);
      std::memcpy(v.text, bytes, r.length - 1u);
      v.text[r.length - 1] = 0;
      // The text ends at its first zero byte, even if the record is longer: length 6 holding AB
      // and zeros gives 2 characters.
      v.info = uint16_t(std::min<size_t>(std::strlen(v.text), MAX_TEXT_LENGTH));
      v.text[v.info] = 0;
      return true;
    case 'L':
      if (r.length == 0) bad_record();
      read_exact(s, bytes, r.length);
      v.info = bytes[0] ? 1 : 0;
      return true;
    default: return false;
  }
}

// The elements still to come of the array being read.
struct ArrayState {
  int name = -1;
  int count = 0;
  int next = 0;  // position of the next element, from 1
};

void restore_array(TextStream* s, int name_id, bool additive, ArrayState& array) {
  uint8_t dims[4];
  read_exact(s, dims, 4);
  int d1 = dims[0] | dims[1] << 8;
  int d2 = dims[2] | dims[3] << 8;
  // Two 16-bit dimensions multiply past 32 bits: the size check is in 64.
  int64_t elements = d2 ? int64_t{d1} * d2 : d1;
  if (d1 == 0 || elements > MAX_ARRAY_ELEMENTS) bad_record();
  int count = int(elements);
  int existing = -1;
  if (additive) {
    int newest = var_newest_slot(name_id);
    if (newest >= 0 && !var_table[newest].hidden) {
      int slot = var_resolve_slot(newest);
      if (var_table[slot].type == VAR_ARRAY) existing = slot;
    }
  }
  if (existing >= 0) {
    // With ADDITIVE a visible array of the same name is filled in place, and just the element
    // count must agree: a saved 3 by 4 array goes into an existing 2 by 6 one.
    if (slot_word(var_table[existing], 0) != count) err_raise(ERR_SYNTAX);
  } else {
    VariableRef ref = plain_ref(name_id);
    ref.subscripts = uint16_t(d2 ? 2 : 1);
    ref.subscript1 = uint16_t(d1);
    ref.subscript2 = uint16_t(d2);
    var_create_array(ref, do_level < 0 ? 1 : 0);
  }
  // From here on the next count records are taken as this array's elements.
  array = ArrayState{name_id, count, 1};
}

void restore_screen_value(TextStream* s, const VariableRef& ref) {
  std::array<uint8_t, SCREEN_IMAGE_SIZE + 1> image;
  read_exact(s, image.data(), uint32_t(image.size()));
  ValueSlot v{};
  v.type = VT_SCREEN;
  v.info = 0;  // the block only; the image comes from the file
  // The image was read in full beforehand, so a truncated file raises before the variable is
  // touched. After the assignment v.integer holds the handle of the variable's block, which is
  // then filled.
  var_assign(v, ref, 1);
  std::memcpy(mem_deref(MemHandle(v.integer)), image.data(), SCREEN_IMAGE_SIZE);
}

void restore_records(TextStream* s, bool additive) {
  ArrayState array;
  for (;;) {
    MemFileRecord r;
    // A file without the end mark also finishes quietly here when less than a whole header is
    // left.
    if (stream_read(s, &r, sizeof r) != sizeof r) return;
    if (uint8_t(r.name[0]) == MEM_END) return;
    check_name(r);
    uint8_t type = r.type & 0x7F;
    int id = name_lookup(r.name, 1);
    // After an array of 12, next runs from 1 to 12 over the following records; at the 13th it
    // exceeds count and the record is a variable again.
    bool element = array.name >= 0 && array.next <= array.count;
    VariableRef ref = plain_ref(element ? array.name : id);
    if (element) {
      ref.subscripts = 1;
      // Elements are addressed by one running subscript, even in a two-dimensional array, and
      // under the array's name rather than the one in their own record.
      ref.subscript1 = uint16_t(array.next++);
    } else {
      array.name = -1;
    }
    if (type == 'A') {
      if (element) bad_record();  // arrays do not nest
      restore_array(s, id, additive, array);
      continue;
    }
    if (type == 'S') {
      restore_screen_value(s, ref);
      continue;
    }
    ValueSlot v;
    if (!read_simple(s, r, type, v)) bad_record();
    // The loaded variable takes the place of an old one of that name. Elements are left out,
    // because their records carry the array's name and releasing it would drop the array being
    // filled.
    if (additive && !element) var_release_name(id, 0, 0);
    var_assign(v, ref, 1);
  }
}

}  // namespace

// --- SAVE TO / RESTORE FROM ----------------------------------------------------------

void var_save_one(int name_id, TextStream* stream, int element) {
  ValueSlot v{};
  // A positive element is a slot number in the element table that the array branch below has put
  // in force; name_id then only labels the record.
  if (element > 0) {
    var_load_slot_raw(element, v, 0);
    write_value(stream, name_id, v);
    return;
  }
  int newest = var_newest_slot(name_id);
  if (newest < 0 || var_table[newest].hidden) return;
  int slot = var_resolve_slot(newest);
  if (var_table[slot].type != VAR_ARRAY) {
    // var_load_slot_raw counts slots from 1 while newest counts from 0.
    var_load_slot_raw(newest + 1, v, 0);
    write_value(stream, name_id, v);
    return;
  }
  const VariableSlot& a = var_table[slot];
  int count = slot_word(a, 0);
  // Both dimensions go out low byte first, the order restore_array reads.
  uint8_t dims[4] = {uint8_t(slot_word(a, 1)), uint8_t(slot_word(a, 1) >> 8), uint8_t(slot_word(a, 2)),
                     uint8_t(slot_word(a, 2) >> 8)};
  write_record(stream, name_id, 'A', 0, 0, dims, 4);
  // While this scope lives, slot numbers 1 to count mean the array's elements, which is what the
  // recursive calls rely on.
  ElementTableScope scope(slot_word3(var_table[slot]));
  for (int k = 1; k <= count; ++k) var_save_one(name_id, stream, k);
}

void var_save_to_file() {
  char name[FILE_NAME_SIZE];
  if (!read_name(name)) err_raise(ERR_SYNTAX);
  // Without an ALL clause the skeleton stays "*" with like set, which selects every name.
  char skeleton[256] = "*";
  int like = 1;
  if (code_peek() != CODE_LINE_END) {
    if (!code_take(KW_ALL)) err_raise(ERR_SYNTAX);
    like = var_read_skeleton(skeleton, sizeof skeleton);
  }
  fname_resolve(name, "MEM", 1);
  // Asked before the file is created, so a refusal leaves the old file as it was.
  if (!table_confirm_overwrite(name)) return;
  FileGuard file{file_open(name, FILE_CREATE | FILE_WRITE_ONLY | FILE_EXCLUSIVE)};
  std::array<uint8_t, STREAM_BUFFER> buffer;
  TextStream stream;
  stream_init(&stream, file.index, buffer.data(), uint16_t(buffer.size()));
  for (int id = 0; id < MAX_VARIABLE_NAMES; ++id)
    if (name_table[size_t(id)].first_slot && var_selected(id, skeleton, like)) var_save_one(id, &stream, 0);
  uint8_t end = MEM_END;
  stream_write(&stream, &end, 1);
  // The stream is buffered: the last bytes must be flushed before the guard closes the file at the
  // end of the function.
  stream_flush(&stream);
}

void var_restore_from_file() {
  char name[FILE_NAME_SIZE];
  if (!code_take(KW_FROM) || !read_name(name)) {
    out_text("\nВведите файл восстановления      "_cp);
    char line[133];
    if (out_read_line(line, sizeof line) < 0) return;
    size_t n = std::strlen(line);
    // The last character read is dropped, so a line of a single character counts as empty and ends
    // the command with nothing changed.
    if (n) line[--n] = 0;
    if (n == 0) return;
    std::strncpy(name, line, sizeof name - 1);
    name[sizeof name - 1] = 0;
  }
  bool additive = code_take(KW_ADDITIVE);
  int index = fname_open(name, "MEM", FILE_READ_ONLY | FILE_EXCLUSIVE | FILE_QUIET);
  // A file the program already holds open is not this command's to read or close.
  if (index < 0 || fname_open_hit) err_raise(ERR_FILE_NOT_FOUND);
  FileGuard file{index};
  // Released only once the file is open, so a wrong file name does not cost the user the current
  // variables.
  if (!additive) var_release_all();
  std::array<uint8_t, STREAM_BUFFER> buffer;
  TextStream stream;
  stream_init(&stream, file.index, buffer.data(), uint16_t(buffer.size()));
  restore_records(&stream, additive);
}

// --- screens ---------------------------------------------------------------------

void var_save_screen() {
  if (code_take(KW_TO)) {
    VariableRef ref;
    // Parsed without REF_MUST_RESOLVE, since the variable may not exist yet.
    var_parse_ref(ref, REF_VAR_ONLY);
    ValueSlot v{};
    v.type = VT_SCREEN;
    v.info = 1;  // take the screen into the block
    var_assign(v, ref, 1);
    return;
  }
  // The buffer is allocated on the first save and reused until a restore frees it, so a second
  // save overwrites the first.
  if (!screen_save_buffer) {
    screen_save_buffer = mem_alloc(SCREEN_IMAGE_SIZE, MEM_CLASS_BUFFER);
    if (!screen_save_buffer) err_raise(ERR_NO_MEMORY);
  }
  std::memcpy(mem_deref(screen_save_buffer), bios_video, SCREEN_IMAGE_SIZE);
}

void var_restore_screen() {
  if (code_take(KW_FROM)) {
    VariableRef ref;
    var_parse_ref(ref, REF_VAR_ONLY);
    ValueSlot v{};
    var_fetch(v, ref, 1);
    if (v.type != VT_SCREEN) err_raise(ERR_DATA_TYPE);
    std::memcpy(bios_video, mem_deref(MemHandle(v.integer)), SCREEN_IMAGE_SIZE);
    return;
  }
  // Without a saved screen the command does nothing.
  if (!screen_save_buffer) return;
  std::memcpy(bios_video, mem_deref(screen_save_buffer), SCREEN_IMAGE_SIZE);
  mem_free(screen_save_buffer);
  // The buffer serves one restore; zeroing the handle makes the next save allocate again and a
  // second restore return early.
  screen_save_buffer = 0;
}

void cmd_save() {
  if (code_take(KW_TO)) var_save_to_file();
  else if (code_take(KW_SCREEN)) var_save_screen();
}

void cmd_restore() {
  // FROM is left for var_restore_from_file to take, because without it that function asks the user
  // for the name.
  if (code_take(KW_SCREEN)) var_restore_screen();
  else var_restore_from_file();
}
