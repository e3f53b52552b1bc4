// The label designer: one screen with the six numbers of the sheet's layout
// at the top and the sixteen content lines below, each edited in place with
// the field editor. Enter, Down and Up move between the fields, PgUp and
// PgDn to the first and the last; a number out of its range and an
// expression that does not compile stay in their field with a message.
#include "screen/label_designer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "interp/code.h"
#include "interp/messages.h"
#include "interp/set_command.h"
#include "platform/cp866.h"
#include "screen/dialogs.h"
#include "screen/field_entry.h"
#include "screen/get_editor.h"
#include "screen/label_command.h"
#include "screen/label_form.h"
#include "screen/status_line.h"
#include "screen/tool_screen.h"
#include "services/console.h"
#include "services/file_names.h"

namespace {

struct NumberField {
  const char* label;
  int LabelForm::*value;
  int min, max;
  int row, column;
};

const NumberField NUMBERS[] = {
    {"Ширина этикетки .........."_cp, &LabelForm::width, 1, LABEL_WIDTH_MAX, 2, 2},
    {"Высота этикетки .........."_cp, &LabelForm::height, 1, LABEL_LINES, 3, 2},
    {"Этикеток поперек ........."_cp, &LabelForm::across, 1, LABEL_ACROSS_MAX, 4, 2},
    {"Отступ слева ............."_cp, &LabelForm::margin, 0, LABEL_MARGIN_MAX, 2, 42},
    {"Строк между этикетками ..."_cp, &LabelForm::gap_lines, 0, LABEL_GAP_LINES_MAX, 3, 42},
    {"Пробелов между этикетками "_cp, &LabelForm::gap_spaces, 0, LABEL_GAP_SPACES_MAX, 4, 42},
};
constexpr int NUMBER_COUNT = int(std::size(NUMBERS));
constexpr int FIELD_COUNT = NUMBER_COUNT + LABEL_LINES;
constexpr int NUMBER_WIDTH = 3;
constexpr int NUMBER_OFFSET = 27;  // the number behind its label
constexpr int LINE_TOP = 6;
constexpr int LINE_COLUMN = 5;
constexpr int LINE_WIDTH = LABEL_EXPR_SIZE - 1;

struct Designer {
  LabelForm form;
  char name[FILE_NAME_SIZE] = "";
  bool changed = false;
  int current = 0;
  char message[256] = "";  // row 24 while it stands there
};

void show_message(Designer& d, const char* text) {
  std::snprintf(d.message, sizeof d.message, "%s", text);
  status_line.message24 = d.message;
  status_redraw(STATUS_ROW24);
}

void refuse(Designer& d, const char* text) {
  show_message(d, text);
  con_bell();
}

void show_row_width(const Designer& d) {
  char text[80];
  std::snprintf(text, sizeof text, "%s%3d%s%d   ", "Ширина ряда этикеток: "_cp, label_row_width(d.form),
                " из "_cp, LABEL_PAGE_WIDTH);
  field_entry_put(1, 2, text);
}

void show_number(const Designer& d, int i) {
  const NumberField& f = NUMBERS[i];
  char text[16];
  std::snprintf(text, sizeof text, "%d", d.form.*f.value);
  field_entry_show(f.row, f.column + NUMBER_OFFSET, text, NUMBER_WIDTH);
}

void show_line(const Designer& d, int k) {
  char number[16];
  std::snprintf(number, sizeof number, "%2d:", k + 1);
  field_entry_put(LINE_TOP + k, 1, number);
  field_entry_show(LINE_TOP + k, LINE_COLUMN, d.form.lines[k], LINE_WIDTH);
}

void draw(Designer& d) {
  tool_screen_enter(status_line.mode, d.name);
  const char* slash = std::strrchr(d.name, '\\');
  // Built in two steps: clang 14 (the fuzzing build) crashes on the literal
  // converted inside the concatenation.
  std::string title = "Этикетка "_cp;
  title += slash ? slash + 1 : d.name;
  if (title.size() > 78) title.resize(78);
  field_entry_put(0, (80 - int(title.size())) / 2, title.c_str());
  show_row_width(d);
  for (int i = 0; i < NUMBER_COUNT; ++i) {
    field_entry_put(NUMBERS[i].row, NUMBERS[i].column, NUMBERS[i].label);
    show_number(d, i);
  }
  field_entry_put(LINE_TOP - 1, 1, "Содержимое этикетки (выражения):"_cp);
  for (int k = 0; k < LABEL_LINES; ++k) show_line(d, k);
  status_line.message23 = "Ctrl-W - записать   Esc - выйти   Enter, \x18\x19 - к другому полю"_cp;
  status_line.message24 = "";
  status_redraw(STATUS_ROW23 | STATUS_ROW24);
}

// Edits number field i until its value is in range or Esc; the exit key.
int edit_number(Designer& d, int i) {
  const NumberField& f = NUMBERS[i];
  char text[NUMBER_WIDTH + 1];
  std::snprintf(text, sizeof text, "%d", d.form.*f.value);
  for (;;) {
    int exit = field_entry_edit(f.row, f.column + NUMBER_OFFSET, text, NUMBER_WIDTH, '9');
    if (exit == EDIT_ABANDON) {
      show_number(d, i);
      return exit;
    }
    int value = std::atoi(text);
    if (text[0] && value >= f.min && value <= f.max) {
      if (value != d.form.*f.value) d.changed = true;
      d.form.*f.value = value;
      show_number(d, i);
      show_row_width(d);
      return exit;
    }
    char why[96];
    std::snprintf(why, sizeof why, "%s%d%s%d", "Допустимо от "_cp, f.min, " до "_cp, f.max);
    refuse(d, why);
  }
}

// The compiler's message when text is not an expression; false when it is.
bool expression_refused(Designer& d, const char* text) {
  std::array<uint8_t, CODE_LINE_MAX> code{};
  int n = label_compile_line(text, code.data(), int(code.size()));
  if (n >= 0) return false;
  char why[256];
  message_text(-n, why);
  refuse(d, why);
  return true;
}

// Edits content line k until it compiles or Esc; the exit key.
int edit_line(Designer& d, int k) {
  char text[LABEL_EXPR_SIZE];
  std::memcpy(text, d.form.lines[k], sizeof text);
  for (;;) {
    int exit = field_entry_edit(LINE_TOP + k, LINE_COLUMN, text, LINE_WIDTH, 'X');
    if (exit == EDIT_ABANDON) {
      show_line(d, k);
      return exit;
    }
    if (!expression_refused(d, text)) {
      if (std::strcmp(text, d.form.lines[k]) != 0) d.changed = true;
      std::memcpy(d.form.lines[k], text, sizeof text);
      return exit;
    }
  }
}

// The form as a whole, before it is written: the field to go back to and
// a message when something is wrong, else -1.
int form_fault(Designer& d) {
  if (int e = label_check(d.form)) {
    char why[256];
    message_text(e, why);
    refuse(d, why);
    return 0;
  }
  for (int k = d.form.height; k < LABEL_LINES; ++k) {
    if (!d.form.lines[k][0]) continue;
    char why[160];
    std::snprintf(why, sizeof why, "%s%d%s%d", "Строка "_cp, k + 1,
                  " ниже последней строки этикетки: высота "_cp, d.form.height);
    refuse(d, why);
    return NUMBER_COUNT + k;
  }
  return -1;
}

int next_field(int current, int exit) {
  switch (exit) {
    case EDIT_ENTER:
    case EDIT_DOWN:
    case EDIT_FORWARD:
    case EDIT_NEXT: return (current + 1) % FIELD_COUNT;
    case EDIT_UP:
    case EDIT_BACKWARD:
    case EDIT_PREVIOUS: return (current + FIELD_COUNT - 1) % FIELD_COUNT;
    case EDIT_PAGE_UP: return 0;
    case EDIT_PAGE_DOWN: return FIELD_COUNT - 1;
    default: return current;
  }
}

// Esc: leaves at once when nothing changed, else asks; true to leave.
bool leave(Designer& d) {
  if (!d.changed) return true;
  bool stop = dlg_confirm_stop() != 0;
  status_line.message23 = "Ctrl-W - записать   Esc - выйти   Enter, \x18\x19 - к другому полю"_cp;
  status_line.message24 = "";
  status_redraw(STATUS_ROW23 | STATUS_ROW24);
  return stop;
}

void edit(Designer& d) {
  for (;;) {
    int exit = d.current < NUMBER_COUNT ? edit_number(d, d.current) : edit_line(d, d.current - NUMBER_COUNT);
    if (d.message[0] && exit != EDIT_ABANDON) show_message(d, "");
    if (exit == EDIT_ABANDON) {
      if (leave(d)) return;
      continue;
    }
    if (exit == EDIT_SAVE) {
      int fault = form_fault(d);
      if (fault < 0) {
        label_write(d.name, d.form);
        return;
      }
      d.current = fault;
      continue;
    }
    d.current = next_field(d.current, exit);
  }
}

// The name on the line (its first word), else one typed at a prompt.
bool form_name(char* name) {
  char text[FILE_NAME_SIZE] = "";
  if (code_peek() == CODE_TEXT && code_take_text(text, sizeof text) != 1) return false;
  char* blank = std::strchr(text, ' ');
  if (blank) *blank = 0;
  if (text[0]) {
    std::strcpy(name, text);
    return true;
  }
  return dlg_prompt_line("\nФайл этикеток ?     "_cp, name) != 0;
}

int design() {
  Designer d;
  if (!form_name(d.name)) return 0;
  if (fname_resolve(d.name, "LBL", 0)) {
    if (int e = label_read(d.name, d.form)) return e;
  }
  draw(d);
  edit(d);
  return 0;
}

}  // namespace

int label_designer() {
  try {
    ErrorGuard guard;
    return design();
  } catch (const ErrorRaised& e) {
    return e.number;
  }
}
