// LABEL FORM: labels printed from the records of a scope, side by side as
// the form lays them out; SAMPLE rows of "X" first, for lining up the sheet.
#include "screen/label_command.h"

#include <array>
#include <cstring>
#include <string>

#include "base/guards.h"
#include "base/set_words.h"
#include "engine/area_commands.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/program_store.h"
#include "platform/cp866.h"
#include "screen/dialogs.h"
#include "screen/label_form.h"
#include "screen/print_to.h"
#include "screen/value_output.h"
#include "services/file_table.h"
#include "services/output.h"

int label_compile_line(const char* text, uint8_t* out, int room) {
  LexState lex;
  lex_init(lex, text);
  int n = compile_expr(lex, out, room);
  if (n > 0 && lex_peek(lex) != LEX_END) return -ERR_SYNTAX;
  return n;
}

namespace {

using LabelLines = std::array<std::string, LABEL_LINES>;

struct LabelCode {
  std::array<std::array<uint8_t, CODE_LINE_MAX>, LABEL_LINES> code{};
  std::array<int, LABEL_LINES> length{};  // 0: an empty content line
};

void compile_form(const LabelForm& form, LabelCode& c) {
  for (int k = 0; k < form.height; ++k) {
    int n = label_compile_line(form.lines[k], c.code[size_t(k)].data(), CODE_LINE_MAX);
    if (n < 0) err_raise(-n);
    c.length[size_t(k)] = n;
  }
}

// One content line's value as text, cut to the label's width.
std::string line_text(const LabelCode& c, int k, int width) {
  CodeScope keep;
  const uint8_t* p = c.code[size_t(k)].data();
  code_set(p, p, p + c.length[size_t(k)]);
  ValueSlot v{};
  v.type = VT_NONE;
  expr_eval_flags(v, EVAL_FUNCTIONS);
  char text[PRINT_LINE_SIZE];
  print_value_text(v, text);
  std::string s(text, strnlen(text, size_t(width)));
  return s;
}

bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// The current record's label: its lines with the blank ones closed up.
LabelLines record_label(const LabelForm& form, const LabelCode& c) {
  LabelLines label;
  size_t used = 0;
  for (int k = 0; k < form.height; ++k) {
    if (c.length[size_t(k)] == 0) continue;
    std::string s = line_text(c, k, form.width);
    if (!blank(s)) label[used++] = s;
  }
  return label;
}

// A row of labels side by side, each line with the margin in front and the
// blanks at its end dropped; then the lines between rows.
void print_row(const LabelForm& form, const LabelLines* labels, int count) {
  for (int line = 0; line < form.height; ++line) {
    std::string text(size_t(form.margin), ' ');
    for (int i = 0; i < count; ++i) {
      if (i > 0) text.append(size_t(form.gap_spaces), ' ');
      std::string s = labels[i][size_t(line)];
      s.resize(size_t(form.width), ' ');
      text += s;
    }
    text.erase(text.find_last_not_of(' ') + 1);
    out_char('\n');
    out_text(text.c_str());
  }
  for (int i = 0; i < form.gap_lines; ++i) out_char('\n');
}

// Rows of "X" as wide and tall as the labels, until the user wants no more.
// The question goes to the screen only.
void print_samples(const LabelForm& form) {
  std::array<LabelLines, LABEL_ACROSS_MAX> sample;
  for (LabelLines& label : sample)
    for (int line = 0; line < form.height; ++line) label[size_t(line)].assign(size_t(form.width), 'X');
  for (;;) {
    print_row(form, sample.data(), form.across);
    if (set_printer) out_printer_flush();
    ScopedValue printer(set_printer, false);
    ScopedValue alternate(set_alternate, false);
    out_text("\nЕщё образец ? (Y/N) "_cp);
    if (!out_ask_yes_no()) return;
  }
}

void print_labels(const LabelForm& form, const LabelCode& c, ScopeSpec& spec, int result) {
  std::array<LabelLines, LABEL_ACROSS_MAX> row;
  int count = 0;
  for (; result == 0; result = scope_next(spec)) {
    row[size_t(count++)] = record_label(form, c);
    if (count == form.across) {
      print_row(form, row.data(), count);
      count = 0;
    }
  }
  if (count > 0) print_row(form, row.data(), count);
}

// The form named on the line, else one typed at a prompt; false when none.
bool form_name(char* name) {
  if (code_take(KW_FORMAT)) {
    if (code_take_text(name, FILE_NAME_SIZE) != 1) err_raise(ERR_SYNTAX);
    return true;
  }
  return dlg_prompt_line("\nФайл этикеток ?     "_cp, name) != 0;
}

}  // namespace

void cmd_label() {
  area_require_table();
  prog_copy_line_to_command_area();
  char name[FILE_NAME_SIZE];
  if (!form_name(name)) return;
  LabelForm form;
  if (int e = label_read(name, form)) err_raise(e);
  LabelCode code;
  compile_form(form, code);
  bool sample = code_take(KW_SAMPLE);
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_DEFAULT_ALL | SCOPE_NO_LOCK);
  sample = code_take(KW_SAMPLE) || sample;
  PrintTo target;
  if (!print_to_begin(target)) return;
  print_to_guarded(target, [&] {
    if (sample) print_samples(form);
    print_labels(form, code, spec, result);
  });
  area_show_position(0, 0);
}
