// SYS(): one answer per number, each from the service that owns the value,
// and the national folding of SYS(20) with its collation table and
// digraphs. Argument errors go through expr_error, so that an evaluation
// that collects errors gets an empty text back instead of a raise.
#include "interp/sys_function.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "base/error_raise.h"
#include "engine/index_commands.h"
#include "storage/index_file.h"
#include "storage/workarea.h"
#include "services/dates.h"
#include "interp/do_control.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "services/number_format.h"
#include "interp/program_store.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "platform/dos.h"
#include "services/blocks.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/memory.h"
#include "services/printer_ready.h"

// While this is nullptr, SYS(18) answers an empty text.
const char* read_on_key_variable = nullptr;

namespace {

// Sort keys of the national folding; every code not listed sorts as a blank.
constexpr std::array<uint8_t, 256> COLLATION = [] {
  std::array<uint8_t, 256> t{};
  // Digits, punctuation and other unlisted codes all get 32, the blank's own code, so their keys
  // are equal and lie below every letter key.
  t.fill(32);
  // Capitals and small letters interleave, with gaps for the related forms. Around A the keys run
  // A 129, AE 130, 0x8E 131, 0x92 132, a 133, ae 134, 0x84 135, 0x91 136, then B 137. O, S and U
  // have such gaps too, and digraph_key and the assignments below fill them, so a changed number
  // here must not collide with theirs.
  constexpr uint8_t upper[26] = {129, 137, 139, 141, 143, 145, 147, 149, 151, 153, 155, 157, 159,
                                 161, 163, 171, 173, 175, 177, 183, 185, 191, 193, 195, 197, 199};
  constexpr uint8_t lower[26] = {133, 138, 140, 142, 144, 146, 148, 150, 152, 154, 156, 158, 160,
                                 162, 167, 172, 174, 176, 179, 184, 188, 192, 194, 196, 198, 200};
  for (int i = 0; i < 26; ++i) {
    t[size_t('A' + i)] = upper[i];
    t[size_t('a' + i)] = lower[i];
  }
  t[0x8E] = 131, t[0x92] = 132, t[0x84] = 135, t[0x91] = 136;
  t[0x99] = 165, t[0x94] = 169;
  t[0x9A] = 187, t[0x81] = 190;
  t[0xE1] = 181;
  return t;
}();

// The key of the digraph starting at p, 0 when p does not start one.
uint8_t digraph_key(const uint8_t* p) {
  // Reading p[1] needs a zero byte after the text; at the last character b is 0 and no pair
  // matches.
  uint8_t a = p[0], b = p[1];
  if (b == 'E' || b == 'e') {
    // Behind a capital either case of E counts, so AE and Ae both give 130. Behind a small letter
    // only a small e does: aE is two separate units.
    if (a == 'A' || a == 'O' || a == 'U') return a == 'A' ? 130 : a == 'O' ? 164 : 186;
  }
  if (b == 'e' && (a == 'a' || a == 'o' || a == 'u')) return a == 'a' ? 134 : a == 'o' ? 168 : 189;
  // Both letters must have the same case. Ss gives 0 and is keyed as S 177 and s 179.
  if (a == 'S' && b == 'S') return 178;
  if (a == 's' && b == 's') return 180;
  return 0;
}

// The folded form of a unit that starts with c: 'a', 'o', 'u', 's' (for
// "ss"), or 0 when the character is copied as it is.
char folded_letter(uint8_t c) {
  // Small a, o and u need no case of their own: the caller copies them unchanged, which gives the
  // same letter.
  switch (c) {
    // clang-format off
    case 'A': case 0x84: case 0x8E: case 0x91: case 0x92: return 'a';
    case 'O': case 0x94: case 0x99: return 'o';
    case 'U': case 0x81: case 0x9A: return 'u';
    // clang-format on
    case 0xE1: return 's';
    default: return 0;
  }
}

void set_text(ValueSlot& r, const char* text) { val_set_text(r, text, int(std::strlen(text))); }

// SYS answers are always character values, so numeric results are turned into digits here.
void set_number_text(ValueSlot& r, double x) {
  char digits[NUM_TEXT_SIZE];
  num_to_text(x, 0, digits, 0);
  set_text(r, digits);
}

const char* on_off(bool on) { return on ? "ON" : "OFF"; }

bool numeric(const ValueSlot& v) { return v.type == VT_NUMBER || v.type == VT_INTEGER; }
double number_of(const ValueSlot& v) { return v.type == VT_INTEGER ? v.integer : v.real; }

// A numeric argument within min..max into out; reports 901 otherwise.
bool int_arg(const ValueSlot& v, int min, int max, int& out) {
  double x = number_of(v);
  // The range is tested on the unrounded number, before the cut to int: with 1..7, 7.5 is refused
  // while 1.5 becomes 1.
  if (!numeric(v) || x < min || x > max) {
    // expr_error can come back when errors are being collected, so callers have to stop on false;
    // out is left unset then.
    expr_error(ERR_BAD_ARGUMENT);
    return false;
  }
  out = int(x);
  return true;
}

// The area of an optional argument k (1..10), else the current one.
bool area_arg(int k, int count, int& area) {
  // k counts the SYS number itself as argument 1, so k = 3 is the second argument after it.
  if (count >= k) return int_arg(val_argument(k), 1, 10, area);
  area = area_current_number();
  return true;
}

void machine_name(ValueSlot& r) {
  char name[16], text[32] = "";
  uint16_t cx = 0;
  // A negative result from dos_machine_name leaves text empty, and the answer is then an empty
  // text.
  if (dos_machine_name(name, &cx) >= 0) std::snprintf(text, sizeof text, "%s# %d", name, cx);
  set_text(r, text);
}

void today(ValueSlot& r) {
  DosDate d = dos_get_date();
  // A year below 100 is taken as 19xx: 89 becomes 1989, while 1989 passes unchanged.
  int year = d.year < 100 ? d.year + 1900 : d.year;
  set_number_text(r, date_from_mdy(d.month, d.day, year));
}

void seconds_since_midnight(ValueSlot& r) {
  DosTime t = dos_get_time();
  // 01:02:03 gives 3600 + 120 + 3 = 3723.
  set_number_text(r, t.hour * 3600.0 + t.minute * 60.0 + t.second);
}

void temporary_name(ValueSlot& r) {
  char name[FILE_TEMP_NAME_SIZE];
  file_temp_name(name);
  // Just the name is the answer, so a file standing under it is removed.
  dos_delete(name);
  set_text(r, name);
}

void day_to_text(ValueSlot& r, int count) {
  const ValueSlot& a = val_argument(2);
  if (count < 2 || !numeric(a)) return expr_error(ERR_BAD_ARGUMENT);
  char text[16];
  date_to_text(text, number_of(a));
  set_text(r, text);
}

void text_to_day(ValueSlot& r, int count) {
  ValueSlot& a = val_argument(2);
  double day = 0;
  if (count >= 2 && a.type == VT_CHAR) {
    // A character value is held with a length in info; date_parse gets no length, so the text is
    // closed with a zero byte first. This needs a writable byte behind the text.
    a.text[a.info] = 0;
    date_parse(day, a.text);
  } else if (count >= 2 && a.type == VT_DATE) {
    day = a.real;
  } else {
    return expr_error(ERR_BAD_ARGUMENT);
  }
  set_number_text(r, day);
}

void index_key(ValueSlot& r, int count) {
  int number, area;
  if (count < 2) return expr_error(ERR_BAD_ARGUMENT);
  if (!int_arg(val_argument(2), 1, 7, number) || !area_arg(3, count, area)) return;
  const WorkArea& a = work_areas[size_t(area)];
  // From here on a plain return leaves the empty text that expr_sys_function has already stored:
  // area not open, fewer indexes than asked for, or index_prepare answering false.
  if (!(a.flags & AREA_OPEN)) return;
  int slot = a.first_index;
  // The area's indexes form a chain from first_index. Number 1 takes no step and number 3 takes
  // two; a negative slot ends the chain.
  for (int k = 1; slot >= 0 && k < number; ++k) slot = index_next(slot);
  if (slot < 0 || !index_prepare(slot)) return;
  char text[512];
  index_key_text(slot, text);
  set_text(r, text);
}

void translate(ValueSlot& r, int count) {
  ValueSlot& table = val_argument(2);
  ValueSlot& text = val_argument(3);
  if (count < 3 || table.type != VT_CHAR || text.type != VT_CHAR) return expr_error(ERR_BAD_ARGUMENT);
  char out[256];
  int n = 0;
  for (; n < text.info && text.text[n]; ++n) {
    auto c = uint8_t(text.text[n]);
    // A character's code is its 1-based position in the table. With the table XYZ, code 2 becomes
    // Y, while code 65 lies past the table and is copied as it is.
    out[n] = c >= 1 && c <= table.info ? table.text[c - 1] : char(c);
  }
  val_set_text(r, out, n);
}

void program_name(ValueSlot& r, int count) {
  // Levels count from 1 while do_level counts from 0. With do_level 2 the current level is 3:
  // level 3 names the running program, level 1 asks prog_level_caller, and level 5 keeps the empty
  // answer.
  int current = do_level + 1;
  int level = current;
  if (count >= 2) {
    if (!numeric(val_argument(2))) return expr_error(ERR_BAD_ARGUMENT);
    level = val_to_int_range(val_argument(2), 1, 24, ERR_INVALID_OPERATION);
  }
  if (level == current) {
    set_text(r, current_program && do_level >= 0 ? prog_entry(current_program)->program_name : "");
  } else if (level < current) {
    set_text(r, prog_level_caller(level));
  }
}

void fold(ValueSlot& r, int count) {
  ValueSlot& text = val_argument(2);
  if (count < 3 || text.type != VT_CHAR || !numeric(val_argument(3))) return expr_error(ERR_BAD_ARGUMENT);
  // The limit of 127 sizes out here and the 128-byte copy in expr_sys_fold_national; raise all
  // three together.
  int n = val_to_int_range(val_argument(3), 0, 127, ERR_INVALID_OPERATION);
  text.text[text.info] = 0;
  char out[2 * 127 + 1];
  expr_sys_fold_national(text.text, out, n);
  // Neither letters nor keys contain a zero byte and unused places hold blanks, so strlen gives
  // the full 2n.
  val_set_text(r, out, int(std::strlen(out)));
}

}  // namespace

void expr_sys_fold_national(const char* text, char* out, int n) {
  uint8_t in[128] = {};
  // The cut to n characters comes before pairs are looked for, so AE with n = 1 is a plain A with
  // key 129.
  std::strncpy(reinterpret_cast<char*>(in), text, size_t(n));
  in[n] = 0;
  // Both halves start as blanks, which pads the text and its keys when there are fewer units than
  // n. For Aero with n = 4 the text half is "aro " and the key half 130, 176, 167, 32.
  std::memset(out, ' ', size_t(2 * n));
  out[2 * n] = 0;
  int written = 0, keys = 0;
  for (const uint8_t* p = in; *p;) {
    uint8_t key = digraph_key(p);
    int length = key ? 2 : 1;
    if (!key) key = COLLATION[*p];
    char letter = folded_letter(*p);
    bool double_s = (*p == 0xE1) || (length == 2 && (*p == 'S' || *p == 's'));
    // 0xE1 is one input byte but writes two letters, so the text half can fill up before the input
    // ends. The checks of written against n keep it from running into the keys.
    if (double_s) {
      for (int k = 0; k < 2 && written < n; ++k) out[written++] = 's';
    } else if (written < n) {
      // A digraph writes one letter and its E is dropped: AE arrives here with letter 'a', and ae
      // goes through the length test below.
      if (letter) out[written++] = letter;
      else if (length == 2) out[written++] = char(*p | 0x20);
      else out[written++] = char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    }
    // Each unit uses up at least one of the n input characters, so keys cannot pass n. The key is
    // stored even when the letter found no room.
    out[n + keys++] = char(key);
    p += length;
  }
}

int expr_sys_function(ValueSlot& r, int count) {
  int n = -1;  // a collected 901 answers nothing
  // r is both the first argument and the result, so its number has to be read before set_text
  // overwrites it.
  if (numeric(r)) n = val_to_int_range(r, 0, 10000, ERR_INVALID_OPERATION);
  else expr_error(ERR_BAD_ARGUMENT);
  // This is the default answer: helpers that return early, and numbers with no case, leave it
  // standing.
  set_text(r, "");
  switch (n) {
    case 0: machine_name(r); break;
    case 1: today(r); break;
    case 2: seconds_since_midnight(r); break;
    case 3: temporary_name(r); break;
    case 5: set_text(r, set_default_text); break;
    case 6: set_text(r, set_printer_to); break;
    case 7: {  // no format file is kept for any area yet: always empty
      int area;
      area_arg(2, count, area);
      break;
    }
    case 10: day_to_text(r, count); break;
    case 11: text_to_day(r, count); break;
    // clang-format off
    case 12: set_number_text(r, double(mem_stat(MEM_STAT_POOL_BYTES)) - mem_stat(MEM_STAT_BYTES_IN_USE)); break;
    // clang-format on
    case 13: set_text(r, printer_not_ready() ? "OFFLINE" : "READY"); break;
    case 14: index_key(r, count); break;
    case 15: translate(r, count); break;
    case 16: program_name(r, count); break;
    case 17: set_text(r, blk_cpu_name()); break;
    case 18: set_text(r, read_on_key_variable ? read_on_key_variable : ""); break;
    case 20: fold(r, count); break;
    // SYS(100) to SYS(102) report the saved copies of the settings, whereas SYS(103) reads the
    // TALK word itself.
    case 100: set_text(r, on_off(set_console_saved)); break;
    case 101: set_text(r, set_device_saved == SET_DEVICE_PRINTER ? "PRINT" : "SCREEN"); break;
    case 102: set_text(r, on_off(set_printer_saved)); break;
    case 103: set_text(r, on_off(set_talk)); break;
    default:
      // 1000 is taken off to get the statistic's number: 1003 asks mem_stat for 3.
      if (n >= 1000 && n <= 1014) set_number_text(r, mem_stat(n - 1000));
      break;
  }
  if (r.type != VT_CHAR) set_text(r, "");
  return r.info;
}

void func_sys() {
  // The popped frame's first slot is reused for the result. arg_count includes the SYS number.
  ValueSlot& r = val_pop_frame();
  expr_sys_function(r, arg_count);
}
