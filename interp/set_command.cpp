// The SET command: option compiler, handler, the other options' runner,
// SET COLOR and the status-area layout switch.
#include "interp/set_command.h"

#include <cstring>

#include "engine/relations.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dates.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/program_files.h"
#include "base/set_words.h"
#include "interp/tables.h"
#include "interp/value_stack.h"
#include "platform/backend.h"
#include "platform/bios.h"
#include "screen/status_line.h"
#include "services/block_cache.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/memory.h"
#include "services/output.h"
#include "engine/area_commands.h"
#include "engine/scope.h"

bool set_intensity = true;
bool set_unique = false;
bool set_clear = true;
// Holds 0 or 1 from ON and OFF; the characters are kept apart in set_delimiter_chars, so switching
// OFF and ON again brings back the same pair.
int set_delimiters = 0;
// Opening character, closing character and terminator. option_delimiters keeps both places filled,
// so a text of one character serves on both sides.
char set_delimiter_chars[3] = "::";
int set_message_row = 24;  // MENU shows MESSAGE texts on the last row
// The number last given to SET ORDER, stored even when the index list is too short for it; the
// order actually in force is the area's controlling_index.
int set_order = 0;
int history_lines = 20;
bool set_catalog = false, set_debug = false, set_encryption = false, set_help = false, set_menus = false,
     set_title = false;
char set_catalog_name[FILE_NAME_SIZE] = "";
char set_view_name[FILE_NAME_SIZE] = "";

// Second copies of the console, printer and device settings. cmd_set writes them together with the
// live values, both for the single options and after the SET menu, so the two must change in step
// there.
bool set_console_saved = true, set_printer_saved = false;
int set_device_saved = SET_DEVICE_SCREEN;

// Text attributes: bits 0-2 foreground, bit 3 bright, bits 4-6 background, bit 7 blink. 0x07 is
// white on black and 0x70 the reverse.
uint8_t colour_standard = 0x07, colour_enhanced = 0x70, colour_border = 0;
// A negative value means no type was set, and set_display_type then derives one from the video
// segment.
int display_type = -1;

namespace {

// ---- option compiler ------------------------------------------------------------

// How the rest of a SET line compiles, after the option code.
enum Form : uint8_t {
  FORM_ON_OFF,        // ON | OFF
  FORM_ON_OFF_OR_TO,  // ON | OFF | TO [name]  (ALTERNATE adds ADDITIVE)
  FORM_TO_NAME,       // TO [name]
  FORM_TO_NAME_REQ,   // TO name
  FORM_PRINTER,       // ON | OFF | TO [name]
  FORM_COLOR,         // ON | OFF | TO rest-of-line
  FORM_TO_REST,       // TO rest-of-line
  FORM_WORD,          // a name (SET DATE)
  FORM_DELIMITERS,    // ON | OFF | TO DEFAULT | TO expr
  FORM_DEVICE,        // TO word
  FORM_FIELDS,        // ON | OFF | TO | TO ALL | TO references
  FORM_FILTER,        // TO [FILE name | expr]
  FORM_FUNCTION,      // expr TO expr
  FORM_TO_EXPR,       // TO expr
  FORM_HISTORY,       // ON | OFF | TO expr
  FORM_INDEXES,       // TO [names]
  FORM_RELATION,      // TO [expr INTO area [ADDITIVE]]
};

struct OptionForm {
  uint8_t code;
  Form form;
};

// Only options with operands beyond a plain ON or OFF need an entry here; form_of gives every
// other code FORM_ON_OFF. The form chosen must write what the option's run-time handler reads.
constexpr OptionForm OPTION_FORMS[] = {
    {KW_ALTERNATE, FORM_ON_OFF_OR_TO}, {KW_CATALOG, FORM_ON_OFF_OR_TO},
    {KW_DEFAULT, FORM_TO_NAME},        {KW_PROCEDURE, FORM_TO_NAME},
    {KW_FORMAT, FORM_TO_NAME},         {KW_VIEW, FORM_TO_NAME_REQ},
    {KW_PRINTER, FORM_PRINTER},        {KW_COLOR, FORM_COLOR},
    {KW_PATH, FORM_TO_REST},           {KW_DATE, FORM_WORD},
    {KW_DELIMITERS, FORM_DELIMITERS},  {KW_DEVICE, FORM_DEVICE},
    {KW_FIELDS, FORM_FIELDS},          {KW_FILTER, FORM_FILTER},
    {KW_FUNCTION, FORM_FUNCTION},      {KW_DECIMALS, FORM_TO_EXPR},
    {KW_MESSAGE, FORM_TO_EXPR},        {KW_ORDER, FORM_TO_EXPR},
    {KW_ODOMETER, FORM_TO_EXPR},       {KW_MARGIN, FORM_TO_EXPR},
    {KW_MEMOWIDTH, FORM_TO_EXPR},      {KW_TYPEAHEAD, FORM_TO_EXPR},
    {KW_HISTORY, FORM_HISTORY},        {KW_INDEXES, FORM_INDEXES},
    {KW_RELATION, FORM_RELATION},
};

Form form_of(int code) {
  for (const OptionForm& f : OPTION_FORMS)
    if (f.code == code) return f.form;
  return FORM_ON_OFF;
}

// Carries an error number out of the nested form routines. set_compile_option catches it and
// returns it negated, so it does not pass beyond the option compiler.
struct SetCompileError {
  int number;
};
[[noreturn]] void fail(int n) { throw SetCompileError{n}; }

// Bounded output of the option compiler.
struct Writer {
  // p is the start of the output and stays fixed; p + n is the next free byte and room - n is what
  // may still be handed to a compiler routine.
  uint8_t* p;
  int room;
  int n = 0;
  void put(uint8_t b) {
    // Tested before the byte is stored, so a full buffer is reported without a write past its end.
    if (n >= room) fail(ERR_CODE_TOO_LONG);
    p[n++] = b;
  }
  void text(const char* s, int len) {
    // The length must fit the single byte written after CODE_TEXT. "ABC" becomes the mark, 3 and
    // the three characters, five bytes without a terminator; read_text takes the same layout
    // apart.
    if (len > 254) fail(ERR_LINE_TOO_LONG);
    put(CODE_TEXT);
    put(uint8_t(len));
    for (int i = 0; i < len; ++i) put(uint8_t(s[i]));
  }
  // Adds what a compiler routine wrote at p + n; k < 0 is its error.
  void took(int k) {
    // Compiler routines return a byte count or a negated error number, so the sign is turned back
    // before the throw.
    if (k < 0) fail(-k);
    n += k;
  }
};

bool on_off(LexState& lex, Writer& w) {
  // set_compile_on_off is not told the room left, so the one byte it may write has to be checked
  // for here.
  if (w.n >= w.room) fail(ERR_CODE_TOO_LONG);
  // When the word is neither ON nor OFF this yields 0 and takes nothing from the line, which lets
  // the caller go on to test for TO.
  int k = set_compile_on_off(lex, w.p + w.n);
  w.n += k;
  return k != 0;
}

void expect_to(LexState& lex, Writer& w) {
  if (!lex_take_word(lex, w, KW_TO)) fail(ERR_SYNTAX);
}

// A file or format name: up to a blank or comma, or a quoted text.
bool name(LexState& lex, Writer& w) {
  if (lex_name(lex) != LEX_NAME) return false;
  w.text(lex.text, int(std::strlen(lex.text)));
  return true;
}

// False means that no expression stood there and nothing was written, which suits optional
// operands; a real compile error throws from took instead.
bool expression(LexState& lex, Writer& w) {
  int k = compile_expr(lex, w.p + w.n, w.room - w.n);
  w.took(k);
  return k > 0;
}

void require_expression(LexState& lex, Writer& w) {
  if (!expression(lex, w)) fail(ERR_SYNTAX);
}

// The rest of the line as one text, blanks and tabs in front skipped and
// trailing ones dropped; "&&" starts a remark, as everywhere else.
void rest_text(LexState& lex, Writer& w) {
  // A token that was peeked at but not taken belongs to the text, so reading goes back to the
  // first character of that token.
  if (lex.pending) {
    lex.src = lex.start;
    lex.pending = false;
  }
  const char* s = lex.src;
  while (s < lex.end && (*s == ' ' || *s == '\t')) ++s;
  const char* e = s;
  // A single "&" stays in the text. The test of e + 1 keeps the look at the second character
  // inside the line. "W/B && note" gives "W/B" once the trailing blank is dropped.
  while (e < lex.end && *e && *e != '\r' && *e != '\n' && !(e[0] == '&' && e + 1 < lex.end && e[1] == '&'))
    ++e;
  while (e > s && (e[-1] == ' ' || e[-1] == '\t')) --e;
  // An empty rest is still written, as a text of length 0. SET COLOR TO with nothing behind it
  // therefore reaches set_color as an empty text and restores the default colours.
  w.text(s, int(e - s));
  // Moves past the remark too, so nothing of the line is left for the lexer.
  lex.src = lex.end;
}

// Each branch writes the operands in the order in which the run-time handler reads them; changing
// one side means changing the other. Where ON or OFF is allowed it is tried first, as a failed try
// consumes nothing.
void compile_form(Form form, LexState& lex, Writer& w) {
  switch (form) {
    case FORM_ON_OFF:
      if (!on_off(lex, w)) fail(ERR_SYNTAX);
      return;
    case FORM_ON_OFF_OR_TO:
      if (on_off(lex, w)) return;
      expect_to(lex, w);
      // ADDITIVE is looked for only behind a name; after a bare TO it is left in the line.
      if (name(lex, w)) lex_take_word(lex, w, KW_ADDITIVE);
      return;
    case FORM_TO_NAME:
      expect_to(lex, w);
      // The result is dropped on purpose: TO without a name is valid, and the handler tells the
      // two cases apart by whether a text element follows.
      name(lex, w);
      return;
    case FORM_TO_NAME_REQ:
      expect_to(lex, w);
      if (!name(lex, w)) fail(ERR_SYNTAX);
      return;
    case FORM_PRINTER:
      if (on_off(lex, w)) return;
      expect_to(lex, w);
      name(lex, w);
      return;
    case FORM_COLOR:
      if (on_off(lex, w)) return;
      expect_to(lex, w);
      rest_text(lex, w);
      return;
    case FORM_TO_REST:
      expect_to(lex, w);
      rest_text(lex, w);
      return;
    case FORM_WORD:
      if (!name(lex, w)) fail(ERR_SYNTAX);
      return;
    case FORM_DELIMITERS:
      if (on_off(lex, w)) return;
      expect_to(lex, w);
      if (!lex_take_word(lex, w, KW_DEFAULT)) require_expression(lex, w);
      return;
    case FORM_DEVICE:
      // Which word follows is the handler's test (error 219).
      expect_to(lex, w);
      if (lex_peek(lex) == LEX_WORD) {
        lex_next(lex);
        // A word without a usable keyword code writes nothing behind TO, so set_device_option
        // finds neither PRINTER nor SCREEN and raises the error.
        if (lex.code != 0 && lex.code < CODE_ELEMENT) w.put(uint8_t(lex.code));
      }
      return;
    case FORM_FIELDS:
      if (on_off(lex, w)) return;
      expect_to(lex, w);
      // A bare TO and TO ALL both stop here, but only the second leaves KW_ALL in the code, so
      // they remain distinct at run time.
      if (lex_take_word(lex, w, KW_ALL) || lex_peek(lex) == LEX_END) return;
      w.took(clause_declare_list(lex, w.p + w.n, w.room - w.n));
      return;
    case FORM_FILTER:
      expect_to(lex, w);
      if (lex_take_word(lex, w, KW_FILES)) {
        if (!name(lex, w)) fail(ERR_SYNTAX);
        return;
      }
      // No expression is no error here: option_filter takes its absence as the request to switch
      // the filter off.
      expression(lex, w);
      return;
    case FORM_FUNCTION:
      require_expression(lex, w);
      expect_to(lex, w);
      require_expression(lex, w);
      return;
    case FORM_TO_EXPR:
      expect_to(lex, w);
      require_expression(lex, w);
      return;
    case FORM_HISTORY:
      if (on_off(lex, w)) return;
      expect_to(lex, w);
      require_expression(lex, w);
      return;
    case FORM_INDEXES:
      expect_to(lex, w);
      if (!name(lex, w)) return;
      while (lex_peek(lex) == LEX_OPERATOR && lex.code == KW_COMMA) {
        lex_next(lex);
        // lex_next only consumes the comma, so it is written by hand as the separator. "TO a, b"
        // becomes TO, text a, comma, text b; a comma with no name behind it is a syntax error.
        w.put(KW_COMMA);
        if (!name(lex, w)) fail(ERR_SYNTAX);
      }
      return;
    case FORM_RELATION:
      expect_to(lex, w);
      // TO alone is a complete statement; anything more must be an expression, INTO and an area.
      if (lex_peek(lex) == LEX_END) return;
      require_expression(lex, w);
      if (!lex_take_word(lex, w, KW_INTO)) fail(ERR_SYNTAX);
      w.took(compile_area_operand(lex, w.p + w.n, w.room - w.n));
      lex_take_word(lex, w, KW_ADDITIVE);
      return;
  }
}

// ---- operand reading at run time ---------------------------------------------------

// ON or OFF: anything but ON counts as OFF (a line end is left in place).
bool read_on() {
  uint8_t b = code_peek();
  // A missing operand thus reads as OFF, and the line end can still be found by whoever reads
  // next.
  if (b != CODE_LINE_END) ++code_ptr;
  return b == KW_ON;
}

void expect_to() {
  if (!code_take(KW_TO)) err_raise(ERR_SYNTAX);
}

// A text element into out (size bytes); false when none stands there.
bool read_text(char* out, std::size_t size) {
  // out is left untouched in this case, so callers for which the text is optional fill their
  // buffer with an empty text beforehand.
  if (code_peek() != CODE_TEXT) return false;
  // The mark and the length byte must be present before the length is read; only then can the
  // whole element be asked for.
  code_need(2);
  std::size_t n = code_ptr[1];
  code_need(int(2 + n));
  // The equal case is refused because the terminator needs a byte too: a buffer of 64 takes at
  // most 63 characters.
  if (n >= size) err_raise(ERR_LINE_TOO_LONG);
  std::memcpy(out, code_ptr + 2, n);
  out[n] = 0;
  code_ptr += 2 + n;
  return true;
}

void eval(ValueSlot& v) {
  // Checked first because the callers need a value; a line that ends here is a syntax error, not
  // an empty result.
  if (code_peek() != CODE_EXPR_BEGIN) err_raise(ERR_SYNTAX);
  v.type = VT_NONE;
  expr_eval(v);
}

int eval_int(int min, int max) {
  ValueSlot v;
  eval(v);
  return val_to_int_range(v, min, max, ERR_OUT_OF_RANGE);
}

// ---- the options of set_option ---------------------------------------------------

using OptionRunner = void (*)();

struct OnOffWord {
  uint8_t code;
  bool* word;
};

// The plain switches: the word = ON.
const OnOffWord ON_OFF_WORDS[] = {
    {KW_ECHO, &set_echo},       {KW_STEP, &set_step},         {KW_DOHISTORY, &set_dohistory},
    {KW_TALK, &set_talk},       {KW_SAFETY, &set_safety},     {KW_BELL, &set_bell},
    {KW_CONFIRM, &set_confirm}, {KW_HEADINGS, &set_headings}, {KW_FIXED, &set_fixed},
    {KW_CLEAR, &set_clear},     {KW_DEBUG, &set_debug},       {KW_ENCRYPTION, &set_encryption},
    {KW_HELP, &set_help},       {KW_MENUS, &set_menus},       {KW_TITLE, &set_title},
};

// store runs only after eval_int has checked the value against min and max, so the store functions
// do no range test of their own.
struct NumberWord {
  uint8_t code;
  int min, max;
  void (*store)(int value);
};

// SET ORDER TO n: the n-th index of the current area's list controls the
// order, 0 gives natural order; a number past the list leaves the order alone.
void set_index_order(int v) {
  // Noted before the area is looked at, so the number is kept even if no table is open or the list
  // is shorter.
  set_order = v;
  WorkArea& a = *area_current_ptr;
  if (!(a.flags & AREA_OPEN)) return;
  int slot = v == 0 ? -1 : a.first_index;
  // Order 3 starts at first_index and takes two steps along the list; a negative slot ends the
  // walk early, and the next line then leaves controlling_index as it was.
  for (int i = 1; i < v && slot >= 0; ++i) slot = index_next(slot);
  if (v != 0 && slot < 0) return;
  a.controlling_index = int16_t(slot);
}

const NumberWord NUMBER_WORDS[] = {
    {KW_DECIMALS, 0, 15, [](int v) { set_decimals = uint16_t(v); }},
    {KW_MARGIN, 0, 254, [](int v) { set_margin = v; }},
    {KW_MEMOWIDTH, 1, 254, [](int v) { set_memowidth = v; }},
    {KW_TYPEAHEAD, 0, 32000, [](int v) { set_typeahead = v; }},
    {KW_ODOMETER, 1, 32767, [](int v) { set_odometer = v; }},
    {KW_MESSAGE, 0, 24, [](int v) { set_message_row = v; }},
    {KW_ORDER, 0, 32767, set_index_order},
};

void option_status() {
  // The flag is set before the layout call, which rebuilds the window and redraws the screen on
  // every SET STATUS, even when the setting stays the same.
  set_status = read_on();
  if (set_status) set_status_area_on();
  else set_status_area_off();
}

// Without the status area, the scoreboard keeps row 0 out of the window.
void option_scoreboard() {
  set_scoreboard = read_on();
  // With the status area on, the window keeps its top row; the new flag then takes effect when
  // set_status_area_off next computes the layout.
  if (!set_status) con_video.win_top = set_scoreboard ? 1 : 0;
}

void option_century() {
  set_century = read_on();
  date_set_picture();
}

void option_history() {
  // TO changes only the number of lines kept in history_lines; whether history is on is left
  // alone.
  if (code_take(KW_TO)) history_lines = eval_int(0, 32767);
  else set_history = read_on();
}

// The position of a name is the value stored in set_date_format, so the order is fixed, and the
// loop in option_date must run over the same number of entries.
constexpr const char* DATE_NAMES[] = {"AMERICAN", "ANSI", "BRITISH", "ITALIAN", "FRENCH", "GERMAN"};

void option_date() {
  char word[FILE_NAME_SIZE];
  if (!read_text(word, sizeof word)) err_raise(ERR_SYNTAX);
  fname_normalize(word);
  for (int i = 0; i < 6; ++i) {
    if (name_compare_abbrev(word, DATE_NAMES[i]) == 0) {
      set_date_format = i;
      date_set_picture();
      return;
    }
  }
  err_raise(ERR_SYNTAX);
}

void option_default() {
  expect_to();
  // Starts empty so that TO without a name clears the default.
  char text[FILE_NAME_SIZE] = "";
  read_text(text, sizeof text);
  fname_normalize(text);
  std::strcpy(set_default_text, text);
  status_redraw(STATUS_FULL);  // the drive field
}

void option_path() {
  expect_to();
  char text[FNAME_LIST_SIZE + 1] = "";
  read_text(text, sizeof text);
  fname_normalize(text);
  std::strcpy(set_path_list, text);
}

// SET ALTERNATE TO name [ADDITIVE]: the file is created anew, or with
// ADDITIVE written on behind its text (before its end mark).
void open_alternate(const char* typed, bool additive) {
  // Tested before the file is opened, since opening without ADDITIVE creates it anew.
  if (fname_in_use(typed)) err_raise(ERR_FILE_ALREADY_OPEN);
  char name[FILE_NAME_SIZE];
  std::strcpy(name, typed);
  fname_resolve(name, "TXT", 1);
  // ADDITIVE for a file that does not exist falls back to creating it.
  bool append = additive && file_exists(name);
  int file = file_open(name, append ? 0 : FILE_CREATE);
  uint32_t position = 0;
  if (append) {
    position = file_size(file);
    uint8_t last = 0;
    // The end mark is byte 26. In a file of 100 bytes ending with it, writing starts at 99 and
    // overwrites the mark; the test for position > 0 keeps an empty file from being read at -1.
    if (position > 0 && file_read_at(file, position - 1, &last, 1) == 1 && last == 26) --position;
  }
  out_channels.alt_file = file;
  out_channels.alt_position = position;
  out_channels.alt_column = 0;
}

void option_alternate() {
  if (!code_take(KW_TO)) {
    set_alternate = read_on();
    return;
  }
  // The switch is remembered across out_alt_close and put back only once the new file is open. TO
  // without a name just closes the current file and returns.
  bool on = set_alternate;
  out_alt_close();
  char typed[FILE_NAME_SIZE];
  if (!read_text(typed, sizeof typed)) return;
  open_alternate(typed, code_take(KW_ADDITIVE));
  set_alternate = on;
}

void option_catalog() {
  if (!code_take(KW_TO)) {
    set_catalog = read_on();
    return;
  }
  // Cleared first, so TO without a name leaves no catalog name.
  set_catalog_name[0] = 0;
  read_text(set_catalog_name, sizeof set_catalog_name);
}

void option_view() {
  expect_to();
  if (!read_text(set_view_name, sizeof set_view_name)) err_raise(ERR_SYNTAX);
}

void option_delimiters() {
  if (!code_take(KW_TO)) {
    set_delimiters = read_on() ? 1 : 0;
    return;
  }
  if (code_take(KW_DEFAULT)) {
    std::strcpy(set_delimiter_chars, "::");
    return;
  }
  ValueSlot v;
  eval(v);
  if (v.type != VT_CHAR) err_raise(ERR_SYNTAX);
  // An empty text has no character to take, so it means the same as TO DEFAULT.
  if (v.info == 0) {
    std::strcpy(set_delimiter_chars, "::");
    return;
  }
  set_delimiter_chars[0] = v.text[0];
  // "<>" gives "<" and ">", while a single "[" is used for both sides.
  set_delimiter_chars[1] = v.info > 1 ? v.text[1] : v.text[0];
  set_delimiter_chars[2] = 0;
}

// SET FUNCTION n TO text: the text of F1..F10 in a block of its own.
void option_function() {
  // Keys are typed from 1 but stored from 0: SET FUNCTION 1 fills user[0].
  int k = eval_int(1, FKEY_COUNT) - 1;
  expect_to();
  ValueSlot v;
  eval(v);
  if (v.type != VT_CHAR) err_raise(ERR_SYNTAX);
  // The new block is obtained and filled before the old one is given up, so running out of memory
  // leaves the key's former text in place. The extra byte is for the terminator.
  MemHandle h = mem_alloc(uint16_t(v.info + 1), MEM_CLASS_BUFFER);
  if (!h) err_raise(ERR_NO_MEMORY);
  uint8_t* p = mem_deref(h);
  std::memcpy(p, v.text, v.info);
  p[v.info] = 0;
  // A text being played is not freed under the player.
  if (con_fkeys.running == k && con_fkeys.from_user) con_fkeys.running = -1;
  // Each entry of user owns its block, so the old one is freed before its handle is overwritten.
  if (con_fkeys.user[size_t(k)]) mem_free(con_fkeys.user[size_t(k)]);
  con_fkeys.user[size_t(k)] = h;
}

void option_filter() {
  expect_to();
  WorkArea& a = area_require_table();
  if (code_take(KW_FILES)) err_raise(ERR_UNAVAILABLE);  // filter files are not kept
  if (code_peek() != CODE_EXPR_BEGIN) {
    a.filter_active = 0;
    return;
  }
  const uint8_t* begin = code_ptr;
  // The expression is not evaluated here; skipping over it only finds its end, so its compiled
  // bytes can be copied into the work area.
  code_skip_expression();
  auto length = size_t(code_ptr - begin);
  // Checked before anything in the area changes, so a filter that is too long leaves the previous
  // one as it was.
  if (length > sizeof a.filter_code) err_raise(ERR_LINE_TOO_LONG);
  std::memcpy(a.filter_code, begin, length);
  a.filter_active = 1;
}

void option_relation() { rel_set_relation(); }

void option_format() {
  expect_to();
  char name[FILE_NAME_SIZE];
  set_format_file(read_text(name, sizeof name) ? name : nullptr);
}

void option_procedure() {
  expect_to();
  char name[FILE_NAME_SIZE];
  if (read_text(name, sizeof name)) {
    prog_set_procedure(name);
    return;
  }
  // TO without a name closes the procedure file if one is open; a close that is refused is
  // reported as an error.
  if (procedure_file >= 0 && prog_close_procedure_file()) err_raise(ERR_FILE_ALREADY_OPEN);
}

struct OptionEntry {
  uint8_t code;
  OptionRunner run;
};

// Searched last by set_option, so a code also listed in ON_OFF_WORDS or NUMBER_WORDS would not get
// here.
const OptionEntry OPTIONS[] = {
    {KW_STATUS, option_status},
    {KW_SCOREBOARD, option_scoreboard},
    {KW_CENTURY, option_century},
    // clang-format off
    {KW_HISTORY, option_history},     {KW_DATE, option_date},
    {KW_DEFAULT, option_default},     {KW_PATH, option_path},
    {KW_ALTERNATE, option_alternate}, {KW_CATALOG, option_catalog},
    {KW_VIEW, option_view},           {KW_DELIMITERS, option_delimiters},
    {KW_FUNCTION, option_function},   {KW_FILTER, option_filter},
    {KW_RELATION, option_relation},   {KW_FORMAT, option_format},
    // clang-format on
    {KW_PROCEDURE, option_procedure},
};

// ---- the options of cmd_set -------------------------------------------------------

void set_printer_option() {
  // Done before the switch or the target changes, so output still waiting goes out under the old
  // setting.
  out_printer_flush();
  if (!code_take(KW_TO)) {
    set_printer = set_printer_saved = read_on();
    return;
  }
  char name[sizeof set_printer_to];
  // TO with nothing behind it returns to the standard printer device.
  if (code_peek() == CODE_LINE_END) {
    std::strcpy(name, "PRN:");
  } else {
    if (!read_text(name, sizeof name)) err_raise(ERR_SYNTAX);
    fname_normalize(name);
  }
  std::strcpy(set_printer_to, name);
  out_printer_reopen();
}

void set_device_option() {
  code_take(KW_TO);
  uint8_t b = code_peek();
  // The word is tested before it is stepped over, and its keyword code is itself the value stored
  // in set_device.
  if (b != KW_PRINTER && b != KW_SCREEN) err_raise(ERR_BAD_COMMAND_OPERAND);
  ++code_ptr;
  set_device = set_device_saved = b;
}

void set_fields_option() {
  if (code_take(KW_ON)) area_set_fields_mode(1);
  else if (code_take(KW_OFF)) area_set_fields_mode(0);
  else if (code_take(KW_TO)) area_set_fields_list();
  else err_raise(ERR_SYNTAX);
}

void set_index_option() {
  index_open_list();
  table_set_cache_mode(area_current);
  // Looked at after the list is opened, as that decides the controlling index; without one the
  // record position is not moved.
  if (area_current_ptr->controlling_index >= 0) area_go_top();
  area_show_position();
}

// ---- colours -------------------------------------------------------------------

int colour_value(char c) {
  // Digits and letters share the attribute values, blue 1, green 2, red 4 and white 7. Black is
  // not handled here: "0" and "N" have to clear bits, which the caller does, and -1 only means
  // that the character is no colour to add.
  switch (c) {
    // clang-format off
    case '1': case 'B': return 1;
    case '2': case 'G': return 2;
    // clang-format on
    case '3': return 3;
    case '4':
    case 'R': return 4;
    case '5': return 5;
    case '6': return 6;
    case '7':
    case 'W': return 7;
    default: return -1;
  }
}

void set_default_colours() {
  colour_standard = 0x07;
  colour_enhanced = 0x70;
  colour_border = 0;
  // Set here as well because set_color copies colour_standard to the window only when a colour
  // text was given.
  con_video.window_colour = 0x07;
}

}  // namespace

// ---- interfaces ---------------------------------------------------------------------

int set_compile_on_off(LexState& lex, uint8_t* out) {
  // Returns the number of bytes written, 0 or 1. The word is consumed only when it matches, and
  // out must have room for one byte.
  if (lex_peek(lex) != LEX_WORD || (lex.code != KW_ON && lex.code != KW_OFF)) return 0;
  lex_next(lex);
  *out = uint8_t(lex.code);
  return 1;
}

int set_compile_option(LexState& lex, uint8_t* out, int room) {
  // 0 tells the caller that the word is no SET option; the word has only been peeked at and is
  // still in the line.
  if (lex_peek(lex) != LEX_WORD || lex.code == 0 || !((lex.kw_class >> 8) & KIND_SET_OPTION)) return 0;
  Writer w{out, room};
  try {
    // Copied because compile_form reads further tokens, which replace lex.code.
    int code = lex.code;
    lex_next(lex);
    w.put(uint8_t(code));
    compile_form(form_of(code), lex, w);
  } catch (const SetCompileError& e) {
    return -e.number;
  }
  return w.n;
}

void cmd_set() {
  // Only peeked at: set_option reads the code again and steps over it itself, so each case handled
  // here must advance code_ptr on its own.
  uint8_t option = code_peek();
  if (option == CODE_LINE_END) {
    set_menu();
    // The menu can change any of these settings directly, so the second copies, the date picture
    // and the trace flags are brought up to date afterwards.
    set_console_saved = set_console;
    set_device_saved = set_device;
    set_printer_saved = set_printer;
    date_set_picture();
    set_recompute_trace_flags();
    return;
  }
  switch (option) {
    // clang-format off
    case KW_CARRY: case KW_DELETED: case KW_EXACT: case KW_EXCLUSIVE: case KW_INTENSITY:
    // clang-format on
    case KW_UNIQUE: {
      ++code_ptr;
      bool on = read_on();
      if (option == KW_CARRY) set_carry = on;
      else if (option == KW_DELETED) set_deleted = on;
      else if (option == KW_EXACT) set_exact = on;
      else if (option == KW_EXCLUSIVE) set_exclusive = on;
      else if (option == KW_INTENSITY) set_intensity = on;
      else set_unique = on;
      break;
    }
    case KW_CONSOLE:
      ++code_ptr;
      // Output still held is flushed while the old console setting applies.
      backend_flush();
      set_console = set_console_saved = read_on();
      break;
    case KW_ESCAPE:
      ++code_ptr;
      // Escape presses counted so far are dropped, so they do not carry over into the new setting.
      con_ring.esc_count = 0;
      set_escape = read_on();
      break;
    // clang-format off
    case KW_FIELDS: ++code_ptr; set_fields_option(); break;
    case KW_COLOR: ++code_ptr; set_color(); break;
    case KW_INDEXES: ++code_ptr; set_index_option(); break;
    case KW_PRINTER: ++code_ptr; set_printer_option(); break;
    case KW_DEVICE: ++code_ptr; set_device_option(); break;
    // clang-format on
    default: set_option(); break;
  }
  // set_option does not do this itself, although ECHO, STEP, HISTORY and DOHISTORY all feed the
  // flags.
  set_recompute_trace_flags();
}

void set_option() {
  uint8_t option = code_peek();
  ++code_ptr;
  // The tables are tried from the simplest kind of option to the most special, and the first one
  // holding the code ends the search.
  for (const OnOffWord& w : ON_OFF_WORDS) {
    if (w.code == option) {
      *w.word = read_on();
      return;
    }
  }
  for (const NumberWord& n : NUMBER_WORDS) {
    if (n.code == option) {
      expect_to();
      n.store(eval_int(n.min, n.max));
      return;
    }
  }
  for (const OptionEntry& o : OPTIONS) {
    if (o.code == option) {
      o.run();
      return;
    }
  }
  err_raise(ERR_SYNTAX);  // no SET option has this code
}

int set_display_type() {
  if (display_type >= 0) return display_type;
  // 0xB000 is the segment of monochrome text memory, giving type 0; any other gives 2. The result
  // is not stored, so it follows the segment.
  return con_video.segment == 0xB000 ? 0 : 2;
}

// Reads one colour up to a comma or the end and leaves p there. Colours are joined by OR: "RG" is
// 4 | 2 = 6, and "W+/B" goes 0x07, 0x0F, then 0x1F. Returns 0 at a character it does not know.
int set_parse_color_spec(const char*& p, const char* end, uint8_t& target) {
  bool mono = set_display_type() == 0;
  bool background = false, named = false, fixed = false;
  uint8_t result = 0;
  for (; p < end && *p != ','; ++p) {
    char c = *p;
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    // On a monochrome display every colour but black turns into white, as the colour bits would
    // mean something else there.
    if (mono && std::strchr("123456BRG", c)) c = '7';
    int value = colour_value(c);
    if (value >= 0) {
      if (!fixed) result |= uint8_t(background ? value << 4 : value);
      named = true;
      continue;
    }
    switch (c) {
      case '0':
      case 'N':
        // Black cannot be added by OR, so the three bits of the current half are cleared: 0x8F
        // drops the background, 0xF8 the foreground. Bright and blink stay.
        if (!fixed) result &= uint8_t(background ? 0x8F : 0xF8);
        named = true;
        break;
      case '/': background = true; break;
      // clang-format off
      case '*': result |= 0x80; target |= 0x80; break;
      // Set in target as well, because result is discarded when no colour is named: "+" alone
      // turns 0x07 into 0x0F.
      case '+': result |= 0x08; target |= 0x08; break;
      // clang-format on
      case 'I':
        if (mono) {
          // Inverse: 0x88 keeps blink and bright, the rest becomes black on white. fixed then
          // stops later colour letters from altering it.
          result = uint8_t((result & 0x88) | 0x70);
          fixed = named = true;
        }
        break;
      case 'U':
        if (mono) {
          // Foreground 1 is underlined text on a monochrome display; elsewhere the letter is
          // accepted without effect.
          result = uint8_t((result & 0x88) | 1);
          named = true;
        }
        break;
      case 'X':
        // Black on black, so text in this colour cannot be seen; fixed keeps later colour letters
        // out.
        result = 0;
        fixed = named = true;
        break;
      // clang-format off
      case ' ': case '8': case '9': break;
      // clang-format on
      default: return 0;
    }
  }
  // Without a named colour the old one stays, apart from a bright or blink bit already added.
  if (named) target = result;
  return 1;
}

void set_color() {
  if (code_peek() != KW_TO) {
    ++code_ptr;  // ON or OFF: nothing to do
    return;
  }
  ++code_ptr;
  char text[256];
  if (!read_text(text, sizeof text)) err_raise(ERR_SYNTAX);
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end) {
    set_default_colours();
  } else {
    // Given by position. In "W/B,,R" the empty second part leaves the enhanced colour alone and
    // the border becomes 4; parts missing at the end keep their values too.
    uint8_t* targets[] = {&colour_standard, &colour_enhanced, &colour_border};
    for (uint8_t* target : targets) {
      if (!set_parse_color_spec(p, end, *target)) err_raise(ERR_SYNTAX);
      if (p >= end) break;
      ++p;  // the comma
    }
    con_video.window_colour = colour_standard;
  }
  int type = set_display_type();
  // The border is sent only for types 1 and 2, not for the monochrome type 0.
  if (type == 1 || type == 2) bios_set_border(colour_border);
  con_set_attribute(colour_standard);
  status_redraw(STATUS_FULL);
}

// The layout switch: the window, the screen cleared, the status parts, the
// record field and the lock text redrawn (the cleared screen lost it too),
// the cursor home.
static void set_layout(int rows, int top) {
  // The new bounds must be in place before the clearing and redrawing below, which work on the new
  // layout.
  work_rows = rows;
  con_video.output_rows = uint8_t(rows);
  con_video.win_top = uint8_t(top);
  con_video.win_left = 0;
  // Rows count from 0: 25 rows end at row 24, and with three given to the status area the window
  // ends at 21.
  con_video.win_bottom = uint8_t(rows - 1);
  con_video.win_right = uint8_t(con_video.columns ? con_video.columns - 1 : BIOS_COLS - 1);
  con_clear_screen();
  status_redraw(STATUS_FULL);
  area_show_position();
  status_show_lock();
  con_set_cursor(0, 0);
}

// clang-format off
void set_status_area_off() { set_layout(con_video.screen_rows ? con_video.screen_rows : BIOS_ROWS, set_scoreboard ? 1 : 0); }
// clang-format on

void set_status_area_on() { set_layout((con_video.screen_rows ? con_video.screen_rows : BIOS_ROWS) - 3, 0); }

void set_recompute_trace_flags() {
  // Derived flags: after a change to any setting named here this must run again, or they keep the
  // old state. DOHISTORY counts only while HISTORY is on.
  trace_flag = set_echo || set_step || (set_history && set_dohistory);
  // A pending ON KEY text needs the key check even when SET ESCAPE is OFF.
  break_check_flag = set_escape || on_key_text[0] != 0;
}
