// Table-state and environment built-in functions: BOF ... ALIAS, SELECT,
// NDX, LUPDATE, the lock functions, FILE, DISKSPACE, GETENV, OS, VERSION,
// INKEY, READKEY, UPDATED, TYPE, ERROR, MESSAGE, ROW, COL, PROW, PCOL, the
// $ coordinates, FKLABEL, FKMAX and ISCOLOR. Each closes its argument frame
// and builds its result in the first argument's slot.
#include "interp/func_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "storage/locking.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dates.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/messages.h"
#include "base/set_words.h"
#include "interp/value_stack.h"
#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"

namespace {

// Pairs the number an error has inside the interpreter with the number that ERROR() shows to a
// program.
struct ErrorPair {
  int16_t internal, external;
};
// The entries must stay in ascending order of the internal number, because error_external_number
// searches by halving. The array size must match the number of pairs: a larger size would append
// {0, 0} entries behind 906 and break that order.
constexpr std::array<ErrorPair, 64> ERROR_NUMBERS = {{
    {100, 6},   {107, 23},  {109, 5},   {110, 20},  {114, 56}, {116, 28},  {118, 19},  {120, 1},
    {121, 7},   {122, 26},  {123, 15},  {125, 112}, {128, 27}, {129, 12},  {132, 3},   {133, 114},
    {135, 4},   {136, 38},  {137, 13},  {139, 37},  {142, 44}, {143, 138}, {144, 42},  {146, 111},
    {158, 47},  {159, 39},  {180, 91},  {182, 43},  {200, 10}, {203, 22},  {204, 21},  {205, 96},
    {209, 18},  {210, 103}, {215, 54},  {216, 50},  {219, 36}, {222, 16},  {224, 31},  {228, 17},
    {233, 95},  {236, 101}, {237, 55},  {239, 94},  {240, 45}, {247, 104}, {301, 107}, {302, 9},
    {303, 62},  {312, 30},  {406, 125}, {601, 24},  {602, 34}, {603, 41},  {700, 109}, {701, 110},
    {702, 108}, {703, 130}, {704, 124}, {901, 11},  {902, 67}, {904, 78},  {905, 58},  {906, 61},
}};

// Pairs an internal key code with the value INKEY() returns for it.
struct KeyPair {
  int16_t key, value;
};
// This table is scanned from the front, so its order is free. Two codes may share a value: 331 and
// 385 both give 19, so a result cannot be mapped back to one key.
constexpr std::array<KeyPair, 21> INKEY_KEYS = {{
    {315, 28}, {8, 127},  {327, 1},  {328, 5},  {329, 18}, {331, 19}, {333, 4},
    {335, 6},  {336, 24}, {337, 3},  {338, 22}, {339, 7},  {371, 26}, {372, 2},
    {373, 23}, {374, 30}, {375, 29}, {388, 31}, {385, 19}, {387, 4},  {0, 0},
}};

// Converts the seconds given to INKEY() into a number of polls, one per file_wait_tick.
constexpr double TICKS_PER_SECOND = 18.2064819336;

// The work area of an optional area argument k.
WorkArea& area_arg(int k) { return work_areas[size_t(val_area_argument(k))]; }
// A closed area is no error for the functions here: they turn it into false, 0, an empty text or a
// zero date.
bool open(const WorkArea& a) { return a.flags & AREA_OPEN; }

void set_text(ValueSlot& r, const char* text) { val_set_text(r, text, int(std::strlen(text))); }

// Pops the frame itself, so a caller must not have popped it already. It suits functions that read
// no argument.
void integer_result(int32_t value, int width) { val_set_integer(val_pop_frame(), value, width); }

// The text argument k, or nullptr after reporting 901.
const char* text_arg(int k) {
  // The returned pointer leads into the argument's slot. For k = 1 that is also the result's slot,
  // so the text must be used or copied before the result is written.
  ValueSlot& v = val_argument(k);
  if (arg_count < k || v.type != VT_CHAR) {
    expr_error(ERR_BAD_ARGUMENT);
    return nullptr;
  }
  return v.text;
}

// Takes a pending escape ahead of any key in the ring, and gives 0 when nothing is waiting.
// INKEY() builds all its timed waits from repeated calls.
int read_key_now() {
  if (con_take_escape()) return KEY_ESC;
  con_poll_keyboard();
  if (con_key_waiting()) return con_ring_pop();
  return 0;
}

// Takes 0 for the row and anything else for the column. Printer positions come from the output
// counters and are one digit wider than screen positions.
void position(int row_or_column, bool printer) {
  int row, column;
  con_get_cursor(&row, &column);
  if (printer) integer_result(row_or_column == 0 ? out_channels.prow : out_channels.pcol, 4);
  else integer_result(row_or_column == 0 ? row : column, 3);
}

}  // namespace

int error_external_number(int number) {
  // lower_bound finds the first entry not below number, which need not be equal to it. For 115 it
  // stops at 116, the equality test fails, and the result is 1115; 114 is found and gives 56.
  auto it = std::lower_bound(ERROR_NUMBERS.begin(), ERROR_NUMBERS.end(), number,
                             [](const ErrorPair& p, int n) { return p.internal < n; });
  if (it != ERROR_NUMBERS.end() && it->internal == number) return it->external;
  return number + 1000;
}

int inkey_map_key(int key) {
  // The table has to be tried before the general rule: 327 gives 1 here, but would otherwise
  // become 327 - 256 = 71, the code of the letter G.
  for (const KeyPair& p : INKEY_KEYS)
    if (p.key == key && p.key != 0) return p.value;
  // Extended codes without an entry lose their 256 offset, so 340 gives 84; ordinary characters
  // pass unchanged.
  return key >= 256 ? key - 256 : key;
}

void func_bof() {
  ValueSlot& r = val_pop_frame();
  // The optional area argument still lies in r's slot after the pop, so it must be read before the
  // result overwrites it. The other functions with an area argument keep the same order.
  const WorkArea& a = area_arg(1);
  val_set_logical(r, open(a) && (a.flags & AREA_BOF));
}

void func_eof() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  val_set_logical(r, open(a) && (a.flags & AREA_EOF));
}

void func_deleted() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  // The first byte of a record is its deletion mark. The pointer is tested first because an area
  // may have no record buffer.
  val_set_logical(r, open(a) && a.record && a.record[0] == '*');
}

void func_found() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  // A found flag does not count while the area stands at either end of the table.
  val_set_logical(r, open(a) && (a.flags & AREA_FOUND) && !(a.flags & (AREA_EOF | AREA_BOF)));
}

void func_recno() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  val_set_integer(r, open(a) ? a.current_record : 0, 10);
}

void func_reccount() {
  ValueSlot& r = val_pop_frame();
  WorkArea& a = area_arg(1);
  val_set_integer(r, open(a) ? table_record_count(a) : 0, 10);
}

void func_recsize() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  val_set_integer(r, open(a) ? a.record_length : 0, 10);
}

void func_fcount() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  val_set_integer(r, open(a) ? a.field_count : 0, 10);
}

void func_field() {
  ValueSlot& r = val_pop_frame();
  // Without an argument r holds no pushed value, so it must not be converted to a field number.
  if (arg_count == 0) {  // nothing names a field
    set_text(r, "");
    return;
  }
  // The limits are one wider than the valid field numbers on both sides: 0 and MAX_FIELDS + 1 pass
  // here and give an empty name below.
  int n = val_to_int_range(r, 0, MAX_FIELDS + 1, ERR_INVALID_OPERATION);
  const WorkArea& a = area_arg(2);
  char name[11] = "";
  // Field numbers count from 1 and the array from 0. The open test comes first because the field
  // array belongs to an open table.
  if (open(a) && n >= 1 && n <= a.field_count) name_text(a.fields[n - 1].name, name);
  set_text(r, name);
}

void func_dbf() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  char name[FILE_NAME_SIZE] = "";
  if (open(a)) file_name(a.table_file, name);
  set_text(r, name);
}

void func_alias() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = area_arg(1);
  char name[11] = "";
  if (open(a)) name_text(a.alias, name);
  set_text(r, name);
}

void func_select() { integer_result(area_current, 10); }

void func_ndx() {
  ValueSlot& r = val_pop_frame();
  int n = val_to_int_range(r, 1, 8, ERR_BAD_ARGUMENT);
  const WorkArea& a = *area_current_ptr;
  char name[FILE_NAME_SIZE] = "";
  if (open(a)) {
    int slot = a.first_index;
    // Follows the area's chain of indexes n - 1 times, so n = 3 takes two steps. A negative slot
    // ends the chain, and asking for more indexes than are open gives an empty name.
    for (int k = 1; k < n && slot >= 0; ++k) slot = index_next(slot);
    if (slot >= 0) file_name(index_file(slot), name);
  }
  set_text(r, name);
}

void func_lupdate() {
  ValueSlot& r = val_pop_frame();
  const WorkArea& a = *area_current_ptr;
  r.type = VT_DATE;
  r.width = 8;
  r.info = 0;
  // The header counts years from 1900; files that kept the year modulo
  // 100 read below 80 as this century.
  int year = a.year < 80 ? 2000 + a.year : 1900 + a.year;
  // With the rule above, a stored 24 and a stored 124 both mean 2024, and 89 means 1989.
  r.real = open(a) ? date_from_mdy(a.month, a.day, year) : 0;
}

void func_lock() {
  ValueSlot& r = val_pop_frame();
  WorkArea& a = *area_current_ptr;
  if (!open(a)) {
    val_set_logical(r, false);
    return;
  }
  // A file lock is given up before the record lock is requested, so it is already gone if that
  // request fails.
  if (a.lock_state == LOCK_FILE) lock_release(a, LOCK_CLASS_EXPLICIT);
  val_set_logical(r, lock_acquire(a, LOCK_KIND_RECORD));
}

void func_flock() {
  ValueSlot& r = val_pop_frame();
  WorkArea& a = *area_current_ptr;
  // The open test must stay on the left: it keeps a closed area from reaching lock_acquire.
  val_set_logical(r, open(a) && lock_acquire(a, LOCK_KIND_FILE));
}

void func_access() { integer_result(0, 3); }
void func_updated() { val_set_logical(val_pop_frame(), read_updated); }
void func_readkey() { integer_result(read_last_key, 3); }

void func_file() {
  ValueSlot& r = val_pop_frame();
  const char* text = text_arg(1);
  bool found = false;
  // The name and its closing zero must fit the local buffer, which fname_resolve may rewrite. A
  // longer name gives false without an error.
  if (text && std::strlen(text) < FILE_NAME_SIZE) {
    char name[FILE_NAME_SIZE];
    std::memcpy(name, text, std::strlen(text) + 1);
    found = fname_resolve(name, "", 0) > 0;
  }
  val_set_logical(r, found);
}

void func_diskspace() {
  ValueSlot& r = val_pop_frame();
  char c = set_default_text[0];
  if (c >= 'a' && c <= 'z') c = char(c - 32);
  // Drive letters count from A = 1, so "C:" gives 67 - 64 = 3. Without a letter and colon the
  // number is 0, which DOS takes as the current drive.
  int drive = (c >= 'A' && c <= 'Z' && set_default_text[1] == ':') ? c - 64 : 0;
  DosDiskFree free_space{};
  if (dos_free_space(drive, &free_space) < 0) {
    expr_error(ERR_DISK_SPACE_QUERY);
    val_set_integer(r, 0, 10);
    return;
  }
  // The first factor is widened so that the whole product is computed in 64 bits.
  int64_t bytes =
      int64_t(free_space.sectors_per_cluster) * free_space.available_clusters * free_space.bytes_per_sector;
  // The result type holds 32 bits, so larger amounts are capped: 128 sectors * 40000 clusters *
  // 512 bytes is 2621440000 and is returned as 2147483647.
  val_set_integer(r, int32_t(std::min<int64_t>(bytes, 2147483647)), 10);
}

void func_getenv() {
  ValueSlot& r = val_pop_frame();
  const char* text = text_arg(1);
  char name[256] = "";
  if (text) std::snprintf(name, sizeof name, "%s", text);
  // DOS keeps environment names in capitals, so the copy is raised before the lookup; the argument
  // itself stays as it was.
  for (char* p = name; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 32);
  const char* value = name[0] ? dos_getenv(name) : nullptr;
  set_text(r, value ? value : "");
}

void func_os() {
  ValueSlot& r = val_pop_frame();
  DosVersion v = dos_version();
  char text[16];
  std::snprintf(text, sizeof text, "DOS %02d.%02d", v.major, v.minor);
  set_text(r, text);
}

void func_version() {
  ValueSlot& r = val_pop_frame();
  set_text(r,
           arg_count ? "СУБД ВАРНО  Вер. 2.01 01-Янв-1989          "_cp : "СУБД ВАРНО  Вер. 2.01 1989г."_cp);
}

void func_inkey() {
  ValueSlot& r = val_pop_frame();
  int given = arg_count;
  double seconds = 0;
  if (given) {
    val_int_to_num(r);
    if (r.type != VT_NUMBER) {
      expr_error(ERR_BAD_ARGUMENT);
      val_set_integer(r, 0, 3);
      return;
    }
    seconds = r.real;
  }
  // A key already waiting is returned at once, whatever the argument says; even a negative time is
  // reported only when there is no key.
  int key = read_key_now();
  // A pending pause is handed over once as Ctrl-S, and clearing the flag stops the next call from
  // seeing it again.
  if (!key && con_paused) {
    con_paused = 0;
    key = KEY_CTRL_S;
  }
  if (!key && given) {
    if (seconds < 0) {
      expr_error(ERR_BAD_ARGUMENT);
      val_set_integer(r, 0, 3);
      return;
    }
    if (seconds == 0) {
      // Waits for a key; at the end of input the key read ends the session.
      while (!(key = read_key_now())) {
        if (backend_input_ended()) {
          key = con_wait_key();
          break;
        }
        file_wait_tick();
      }
    } else {
      // A short positive wait still polls once; a huge one stays in range.
      double ticks = std::min(seconds * TICKS_PER_SECOND, 2147483646.0);
      // Two seconds make 36.4 ticks, cut to 36, plus one: 37 polls. The cap of 2147483646 leaves
      // room for that added one in 32 bits.
      for (int32_t polls = int32_t(ticks) + 1; polls > 0 && !key; --polls) {
        file_wait_tick();
        key = read_key_now();
      }
    }
  }
  val_set_integer(r, key ? inkey_map_key(key) : 0, 3);
}

void func_type() {
  ValueSlot& r = val_pop_frame();
  const char* text = text_arg(1);
  // Stays "U" unless compiling and evaluating both succeed, so each failure path below can simply
  // fall through.
  char letter[2] = "U";
  if (text) {
    char source[256];
    std::snprintf(source, sizeof source, "%s", text);
    uint8_t code[256];
    LexState lex;
    lex_init(lex, source);
    // The compiler is given the buffer's size: a text that would compile
    // past it gives no code, and so "U".
    int n = compile_expr(lex, code, int(sizeof code));
    // The whole text must be one expression: anything left behind it keeps the "U".
    if (n > 0 && lex_peek(lex) == LEX_END) {
      // Evaluation reads from the local buffer, so the caller's code position is saved here and
      // must be back in place before that buffer disappears.
      CodeScope save;
      code_set(code, code, code + n);
      ValueSlot value{};
      try {
        ErrorGuard guard;
        // The type tag is itself the letter that TYPE() returns. Collected errors give a nonzero
        // result and raised ones land in the catch; either way the letter is unchanged.
        if (expr_eval_flags(value, EVAL_COLLECT_ERRORS) == 0 && value.type) letter[0] = char(value.type);
      } catch (const ErrorRaised&) {
      }
    }
  }
  set_text(r, letter);
}

void func_error() {
  // Gives 0 unless an ON ERROR routine is running, even if an error number is still set.
  int n = (current_error == 0 || !on_error_running) ? 0 : error_external_number(current_error);
  integer_result(n, 10);
}

void func_message() {
  ValueSlot& r = val_pop_frame();
  // With an argument the result is the text of the failing line instead of the message; the
  // argument's value is not read.
  if (arg_count == 1) {
    const char* line = err_failing_line_text();
    set_text(r, line ? line : "");
    return;
  }
  char text[256] = "";
  if (current_error) message_text(current_error, text);
  set_text(r, text);
}

void func_row() { position(0, false); }
void func_col() { position(1, false); }
void func_prow() { position(0, true); }
void func_pcol() { position(1, true); }
// The $ coordinates follow SET DEVICE, so the same expression reads the printer counters or the
// screen cursor.
void func_dollar_row() { position(0, set_device == SET_DEVICE_PRINTER); }
void func_dollar_col() { position(1, set_device == SET_DEVICE_PRINTER); }

void func_fklabel() {
  ValueSlot& r = val_pop_frame();
  int n = arg_count ? val_to_int_range(r, 0, 10, ERR_INVALID_OPERATION) : 0;
  char text[4] = "";
  // Label 1 is F2 and label 9 is F10, which just fills the four bytes with its closing zero. The
  // accepted values 0 and 10 give an empty text.
  if (n >= 1 && n <= 9) std::snprintf(text, sizeof text, "F%d", n + 1);
  set_text(r, text);
}

// Must agree with the highest number for which FKLABEL() gives a label.
void func_fkmax() { integer_result(9, 3); }

// 0xB800 is the segment of the colour text buffer on a PC; monochrome adapters use 0xB000.
void func_iscolor() { val_set_logical(val_pop_frame(), con_video.segment == 0xB800); }
