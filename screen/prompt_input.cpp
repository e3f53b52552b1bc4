// Line-mode input: ACCEPT reads a text into a memory variable, INPUT reads
// an expression and stores its value, WAIT waits for one key (the same read
// gives the listings their page pause), and TEXT prints the block of program
// lines that follows it up to ENDTEXT. KEYBOARD puts a text into the
// typeahead as if it were typed.
#include "screen/prompt_input.h"

#include <cstring>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/messages.h"
#include "interp/program_store.h"
#include "interp/references.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "services/console.h"
#include "services/output.h"

const char* const wait_default_prompt = "\nПродолжение-любая клавиша -\x10"_cp;

namespace {

constexpr int INPUT_LINE_SIZE = 256;  // at most 254 typed characters

// The optional prompt expression into text (254 characters at most); false
// when the command has none. It must give a text.
bool read_prompt(char* text) {
  code_need(1);
  if (*code_ptr != CODE_EXPR_BEGIN) return false;
  ValueSlot value{};
  expr_eval(value);
  if (value.type != VT_CHAR) err_raise(ERR_SYNTAX);
  std::memcpy(text, value.text, value.info);
  text[value.info] = 0;
  return true;
}

// TO and the target, which must be a memory variable.
void read_target(VariableRef& ref) {
  if (!code_take(KW_TO)) err_raise(ERR_SYNTAX);
  var_parse_ref(ref, REF_VAR_ONLY);
}

void set_text(ValueSlot& value, const char* text, int length) {
  value = ValueSlot{};
  value.type = VT_CHAR;
  value.info = uint16_t(length);
  std::memcpy(value.text, text, size_t(length));
  value.text[length] = 0;
}

// The typed line without its final "\n".
int read_line(char* line) {
  out_read_line(line, INPUT_LINE_SIZE);
  int n = int(std::strlen(line));
  if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
  return n;
}

void show_error(int number) {
  char message[512];
  message_text(number, message);
  out_char('\n');
  out_text(message);
}

// Puts code_ptr and its checked span back on every exit.
struct CodePlace {
  const uint8_t* code = code_ptr;
  const uint8_t* begin = code_span_begin;
  const uint8_t* end = code_span_end;
  ~CodePlace() { code_set(code, begin, end); }
};

// Compiles and evaluates one typed INPUT line: 0 with the value, -1 when
// nothing was typed, else the error to show.
int input_evaluate(const char* line, ValueSlot& value) {
  LexState lex;
  lex_init(lex, line);
  uint8_t code[CODE_LINE_MAX + 1];
  int n = compile_expr(lex, code, CODE_LINE_MAX);
  if (n == 0) return -1;
  if (n < 0) return -n;
  // Text behind a complete expression is not silently dropped.
  if (lex_peek(lex) != LEX_END) return ERR_SYNTAX;
  CodePlace place;
  code_set(code, code, code + n);
  int error = expr_eval_flags(value, EVAL_COLLECT_ERRORS);
  // A memo value is a block number of the table, not a text: a variable
  // cannot hold it (STORE refuses it the same way).
  if (!error && value.type == VT_MEMO) error = ERR_SYNTAX;
  return error;
}

}  // namespace

void cmd_accept() {
  out_char(10);
  char prompt[256];
  if (read_prompt(prompt)) out_text(prompt);
  VariableRef ref;
  read_target(ref);
  char line[INPUT_LINE_SIZE];
  int n = read_line(line);
  ValueSlot value;
  set_text(value, line, break_flag ? 0 : n);
  var_store_ref(value, ref);
}

void cmd_input() {
  char prompt[258] = "\n";
  read_prompt(prompt + 1);
  VariableRef ref;
  read_target(ref);
  for (;;) {
    out_text(prompt);
    char line[INPUT_LINE_SIZE];
    read_line(line);
    if (break_flag) return;
    ValueSlot value{};
    int error = input_evaluate(line, value);
    if (error < 0) continue;
    if (error > 0) {
      show_error(error);
      continue;
    }
    var_store_ref(value, ref);
    return;
  }
}

void cmd_keyboard() {
  ValueSlot value;
  expr_eval(value);
  if (value.type != 'C') err_raise(ERR_SYNTAX);
  con_stuff_keys(value.text);
}

void cmd_wait() {
  char prompt[256];
  bool has_prompt = read_prompt(prompt);
  // A wrong target fails before a key is taken.
  VariableRef ref;
  bool store = code_take(KW_TO);
  if (store) var_parse_ref(ref, REF_VAR_ONLY);
  uint16_t key = wait_read_key(has_prompt ? prompt : nullptr);
  char ch = char(key);
  ValueSlot value;
  bool printable = key >= 32 && key <= 255;
  set_text(value, &ch, printable ? 1 : 0);
  if (printable) out_char(key);
  if (store) var_store_ref(value, ref);
}

uint16_t wait_read_key(const char* prompt) {
  if (!prompt) {
    out_text(wait_default_prompt);
  } else if (*prompt) {
    out_char('\n');
    out_text(prompt);
  }
  uint16_t key = con_take_escape() ? uint16_t(KEY_ESC) : con_wait_key();
  if (key == KEY_ESC && set_escape) break_flag = true;
  if (key >= KEY_F1 && key <= KEY_F10) key = uint8_t(59 - (key - 256));
  return key;
}

int wait_page_pause(int* counter, int lines) {
  if (lines != 0) {
    *counter += lines;
    if (*counter > 20) {
      *counter = 0;
      wait_read_key(nullptr);
    }
  }
  if (set_escape && con_take_escape()) break_flag = true;
  return break_flag ? 1 : 0;
}

void cmd_text() {
  for (;;) {
    prog_next_line();
    int n = 0;
    const uint8_t* line = prog_line_bytes(&n);
    if (n < 2 || line[0] != CODE_TEXT) break;
    int length = line[1];
    if (length > n - 2) length = n - 2;
    char text[256];
    std::memcpy(text, line + 2, size_t(length));
    text[length] = 0;
    out_char('\n');
    out_text(text);
  }
  // ENDTEXT: the program goes on behind it. Anything else (the end of the
  // program) is run next, from where the block stopped.
  if (*code_ptr == CMD_ENDTEXT) return;
  err_jump_to_loop();
}

void cmd_endtext() { err_raise(ERR_ENDTEXT_WITHOUT_TEXT); }
