// The @ command and the @ position. The clauses are read in whatever order
// the compiled line holds them: FUNCTION and PICTURE give the same picture
// in either order, RANGE and VALID likewise.
#include "screen/at_command.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "interp/code.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/references.h"
#include "interp/set_command.h"
#include "interp/startup.h"
#include "screen/box.h"
#include "screen/get_editor.h"
#include "screen/get_list.h"
#include "screen/menu.h"
#include "screen/picture.h"
#include "services/console.h"
#include "services/output.h"

// Executes one compiled @ line: cmd_at reads the position, looks at the next word and hands over
// to clearing, box drawing, SAY, GET or PROMPT, which take their own clauses from the code stream.
// say_row and say_column hold the position on the screen; for the printer, screen_goto works from
// the head position in out_channels instead. GET and PROMPT build a block of bytes, a header
// followed by the data it points to by offset, and add it to a list or pool. The code counts on
// err_raise not returning.
int say_row = 0, say_column = 0;

namespace {

constexpr int PRINTER_COLUMN_MAX = 256;

bool on_printer() { return set_device == SET_DEVICE_PRINTER; }

void need_expression() {
  if (code_peek() != CODE_EXPR_BEGIN) err_raise(ERR_SYNTAX);
}

// A coordinate: an integer as it is, a number truncated toward zero.
int eval_coordinate() {
  need_expression();
  ValueSlot v{};
  expr_eval_flags(v, EVAL_KEEP_INTEGERS);
  if (v.type == VT_INTEGER) return v.integer;
  if (v.type != VT_NUMBER) err_raise(ERR_SYNTAX);
  // Clamping before the conversion keeps a huge number within int: 1e12 becomes 100000, which the
  // screen check in cmd_at then refuses. Truncation turns 3.9 into 3 and -0.5 into 0.
  return int(std::clamp(std::trunc(v.real), -100000.0, 100000.0));
}

void eval_position(int* row, int* column) {
  *row = eval_coordinate();
  if (!code_take(KW_COMMA)) err_raise(ERR_SYNTAX);
  *column = eval_coordinate();
}

// A character clause value into out (at least 256 bytes).
void eval_text(char* out) {
  need_expression();
  ValueSlot v{};
  expr_eval(v);
  if (v.type != VT_CHAR) err_raise(ERR_SYNTAX);
  std::memcpy(out, v.text, v.info);
  out[v.info] = 0;
}

// FUNCTION and PICTURE, in either order.
struct PictureClauses {
  // Set even when the clause text is empty, so at_say can tell an empty PICTURE from no clause at
  // all.
  bool given = false;
  bool function = false;
  bool picture = false;
  char function_text[256] = "";
  char picture_text[256] = "";

  // Takes at most one clause and returns false without consuming anything when the next word is
  // neither, so callers loop on it. A repeated clause replaces the earlier text.
  bool take() {
    if (code_take(KW_FUNCTION)) {
      eval_text(function_text);
      function = given = true;
    } else if (code_take(KW_PICTURE)) {
      eval_text(picture_text);
      picture = given = true;
    } else {
      return false;
    }
    return true;
  }

  // "@" and the function letters, a blank, then the template.
  void build(char* out) const {
    out[0] = 0;
    if (function) {
      out[0] = '@';
      std::strcpy(out + 1, function_text);
    }
    if (picture) {
      if (out[0]) std::strcat(out, " ");
      std::strcat(out, picture_text);
    }
  }
};

// ---- clearing and boxes ----------------------------------------------------------

void clear_region(int row, int column, int bottom, int right) {
  // Each corner is packed with the row in the high byte and the column in the low byte: row 24,
  // column 79 becomes 0x184F.
  con_scroll(0, 0, uint16_t(row << 8 | column), uint16_t(bottom << 8 | right));
}

// Clears a rectangle down to the bottom right, so cells left of the column stay on the lower rows
// too. The forced moves act on the screen even when the printer is the current device.
void at_clear_to_end(int row, int column) {
  screen_goto(row, column, 1);
  clear_region(row, column, AT_SCREEN_ROWS - 1, AT_SCREEN_COLUMNS - 1);
  screen_goto(row, column, 1);
}

// CLEAR TO and TO: the rectangle from the position to a corner.
void at_rectangle(int row, int column, bool clear) {
  int bottom, right;
  eval_position(&bottom, &right);
  bottom = std::min(bottom, AT_SCREEN_ROWS - 1);
  right = std::min(right, AT_SCREEN_COLUMNS - 1);
  // The far corner is clipped first, so 30,100 becomes 24,79. As cmd_at has made row and column at
  // least 0, this test also refuses a negative corner.
  if (row > bottom || column > right) err_raise(ERR_OUT_OF_RANGE);
  screen_goto(row, column, 1);
  if (clear) {
    clear_region(row, column, bottom, right);
  } else {
    int style = 0;
    char text[256] = "";
    if (code_take(KW_DOUBLE)) {
      // BOX without a text keeps the single line of style 0, whereas BOX with an empty text counts
      // as custom and blanks the rectangle.
      style = BOX_DOUBLE;
    } else if (code_take(KW_BOX) && code_peek() == CODE_EXPR_BEGIN) {
      eval_text(text);
      style = BOX_CUSTOM;
    }
    box_draw(row, column, bottom, right, style, text);
  }
  screen_goto(bottom, right + 1, 1);
}

// ---- SAY ---------------------------------------------------------------------------

void at_say(int row, int column) {
  need_expression();
  ValueSlot value{};
  expr_eval(value);
  PictureClauses clauses;
  while (clauses.take()) {
  }
  char output[PICT_BUFFER_SIZE];
  if (!clauses.given && value.type == VT_CHAR) {
    std::memcpy(output, value.text, value.info);
    output[value.info] = 0;
  } else {
    char picture[PICT_BUFFER_SIZE];
    clauses.build(picture);
    pict_format(value, picture, output, PICT_SAY);
    // pict_format leaves the width of the S function in picture_functions.s: with 10, an output of
    // 25 characters is cut to 10. Zero means no cut.
    if (picture_functions.s && std::strlen(output) > picture_functions.s) output[picture_functions.s] = 0;
  }
  screen_say_text(output, row, column, 0);
}

// ---- GET ---------------------------------------------------------------------------

// An entry under construction: the header, then the texts behind it.
struct EntryBuilder {
  std::array<uint8_t, GET_ENTRY_SIZE> bytes{};
  uint16_t length = sizeof(GetEntryHeader);

  // Returns the offset of the copied data from the start of the entry. Since the header comes
  // first, no offset is 0, which leaves 0 free in the header to mean absent.
  uint16_t append(const void* data, size_t n) {
    if (length + n > bytes.size()) err_raise(ERR_GET_LIST_FULL);
    uint16_t at = length;
    std::memcpy(bytes.data() + at, data, n);
    length = uint16_t(length + n);
    return at;
  }
};

struct RangeClause {
  bool given = false;
  bool has_low = false, has_high = false;
  ValueSlot low{}, high{};
};

// Either bound may be left out: "5" or "5," sets the low one, ",10" the high one. A clause with
// neither is accepted here and refused by store_range.
void read_range(RangeClause& range) {
  range.given = true;
  if (code_peek() == CODE_EXPR_BEGIN) {
    expr_eval(range.low);
    range.has_low = true;
  }
  if (code_take(KW_COMMA) && code_peek() == CODE_EXPR_BEGIN) {
    expr_eval(range.high);
    range.has_high = true;
  }
}

double bound_value(const ValueSlot& bound, uint8_t type) {
  if (bound.type != type) err_raise(ERR_SYNTAX);
  return bound.real;
}

// Checks wait until the variable's type is known, since RANGE bounds must have that type. Equal
// bounds pass; a missing bound keeps its offset at 0 and is not compared.
void store_range(EntryBuilder& b, GetEntryHeader& h, const RangeClause& range, uint8_t type) {
  if (!range.given) return;
  if (type != VT_DATE && type != VT_NUMBER) err_raise(ERR_SYNTAX);
  if (!range.has_low && !range.has_high) err_raise(ERR_SYNTAX);
  double low = range.has_low ? bound_value(range.low, type) : 0;
  double high = range.has_high ? bound_value(range.high, type) : 0;
  if (range.has_low && range.has_high && low > high) err_raise(ERR_SYNTAX);
  if (range.has_low) h.low = b.append(&low, sizeof low);
  if (range.has_high) h.high = b.append(&high, sizeof high);
}

// The GET variable with the must-exist rule; a by-reference variable is
// followed to the one that holds the value.
void read_get_variable(VariableRef& ref, ValueSlot& value) {
  var_parse_ref(ref, REF_MUST_RESOLVE);
  if (ref.area < 0) var_follow_reference(ref);
  var_fetch_ref(value, ref);
}

void show_new_get(char* picture, char* display, int row, int column, uint16_t type_class) {
  char result[GET_DISPLAY_SIZE] = "";
  GetFieldEdit field{picture, display, result, int16_t(row), int16_t(column), type_class, -1, 0};
  int s = picture_functions.s;
  // With an S window the cursor goes to its last character, so a width of 10 gives 9; otherwise it
  // goes behind the displayed text, moved by set_delimiters.
  int cursor = s ? s - 1 : int(std::strlen(display)) + set_delimiters;
  get_show_field(field, cursor, 1);
}

void at_get(int row, int column, bool after_say) {
  if (read_active) err_raise(ERR_DURING_READ);
  // One blank separates the SAY text from the field. For @ 5,10 SAY "Name" GET x, the text ends in
  // column 13, the blank takes 14 and the field starts at 15.
  if (after_say) {
    char blank[2] = " ";
    screen_say_text(blank, say_row, say_column, 0);
    if (!on_printer()) con_get_cursor(&say_row, &say_column);
  }
  int field_row = on_printer() ? row : say_row;
  int field_column = on_printer() ? column : say_column;
  // The unsigned comparison refuses negative positions as well. On the printer device cmd_at sets
  // no screen limit, so this is where a row past 24 is caught for GET.
  if (unsigned(field_row) >= unsigned(AT_SCREEN_ROWS) ||
      unsigned(field_column) >= unsigned(AT_SCREEN_COLUMNS - set_delimiters))
    err_raise(ERR_OFF_SCREEN);

  EntryBuilder b;
  GetEntryHeader h{};
  ValueSlot value{};
  read_get_variable(h.ref, value);
  h.numeric = value.type == VT_NUMBER ? 1 : 0;

  PictureClauses clauses;
  RangeClause range;
  const uint8_t* valid_begin = nullptr;
  const uint8_t* valid_end = nullptr;
  for (;;) {
    if (clauses.take()) continue;
    if (code_take(KW_RANGE)) {
      read_range(range);
    } else if (code_take(KW_VALID)) {
      need_expression();
      // The expression is stepped over, not evaluated; its code bytes between the two pointers are
      // copied into the entry.
      valid_begin = code_ptr;
      code_skip_expression();
      valid_end = code_ptr;
    } else {
      break;
    }
  }
  // Checked before get_list_add, so a line with stray words after its clauses adds no entry.
  if (code_peek() != CODE_LINE_END) err_raise(ERR_SYNTAX);

  char picture[PICT_BUFFER_SIZE];
  clauses.build(picture);
  char saved[PICT_BUFFER_SIZE];
  std::strcpy(saved, picture);
  char display[PICT_BUFFER_SIZE];
  pict_format(value, picture, display, PICT_GET);
  // pict_format gets the picture as a writable buffer, and what it leaves there is stored in the
  // entry. With an S function the text as written is put back instead.
  if (picture_functions.s) std::strcpy(picture, saved);
  if (clauses.given) h.picture = b.append(picture, std::strlen(picture) + 1);

  h.row = int16_t(field_row);
  h.column = int16_t(field_column);
  store_range(b, h, range, value.type);
  if (valid_begin) h.valid = b.append(valid_begin, size_t(valid_end - valid_begin));
  // The header is copied last because its offsets are known only after the appends; the builder
  // kept its place free.
  std::memcpy(b.bytes.data(), &h, sizeof h);
  get_list_add(b.bytes.data(), b.length);
  show_new_get(picture, display, field_row, field_column, pict_type_class(value.type));
}

// ---- PROMPT ------------------------------------------------------------------------

void at_prompt(int row, int column) {
  std::array<uint8_t, MENU_ENTRY_SIZE> bytes{};
  MenuItemHeader h{int16_t(row), int16_t(column), sizeof(MenuItemHeader), 0};
  char text[256];
  eval_text(text);
  size_t n = sizeof h;
  size_t prompt_length = std::strlen(text) + 1;
  std::memcpy(bytes.data() + n, text, prompt_length);
  n += prompt_length;
  char shown[256];
  std::strcpy(shown, text);
  screen_goto(row, column, 1);
  screen_say_text(shown, row, column, 1);
  if (code_take(KW_MESSAGE)) {
    char message[256];
    eval_text(message);
    // Limits the message to MENU_MESSAGE_MAX characters before it is copied behind the prompt; a
    // shorter one ends at its own zero and is unchanged.
    message[MENU_MESSAGE_MAX] = 0;
    h.message = uint16_t(n);
    size_t m = std::strlen(message) + 1;
    std::memcpy(bytes.data() + n, message, m);
    n += m;
  }
  std::memcpy(bytes.data(), &h, sizeof h);
  if (!pool_add(menu_pool, bytes.data(), uint16_t(n))) err_raise(ERR_GET_LIST_FULL);
}

}  // namespace

void screen_get_say_position(int* row, int* column) {
  *row = say_row;
  *column = say_column;
}

void screen_goto(int row, int column, int force) {
  if (!on_printer() || force) {
    con_set_cursor(row, column);
    say_row = row;
    say_column = column;
    return;
  }
  // A reference, so the tests below see the head move as characters go out, including after the
  // eject.
  OutputChannels& c = out_channels;
  if (row < c.prow) cmd_eject();
  if (row == c.prow && column < c.pcol) out_device_char('\r');
  // Each character moves the head; a printer that fails stops the walk.
  while (on_printer() && c.prow < row)
    if (out_printer_char('\n')) return;
  while (on_printer() && c.pcol < column)
    if (out_printer_char(' ')) return;
}

void screen_say_text(char* text, int row, int column, int force) {
  if (on_printer() && !force) {
    out_device_text(text);
    return;
  }
  // Cells from the position to the bottom right corner: row 24, column 70 leaves 10, and row 0,
  // column 0 leaves 2000. A position beyond the screen gives a negative count, raised to 0 before
  // the unsigned comparison.
  int room = AT_SCREEN_COLUMNS * (AT_SCREEN_ROWS - row - 1) - column + AT_SCREEN_COLUMNS;
  size_t n = std::strlen(text);
  if (room < 0) room = 0;
  if (n > size_t(room)) {
    n = size_t(room);
    text[n] = 0;
  }
  con_write_text_attr(text);
  say_column = column + int(n);
  say_row = row;
  // Carries the column over into rows: column 70 plus 15 characters is 85, hence column 5 of the
  // next row. Filling the very last cell leaves row 25, column 0.
  while (say_column >= AT_SCREEN_COLUMNS) {
    say_column -= AT_SCREEN_COLUMNS;
    ++say_row;
  }
  con_set_cursor(say_row, say_column);
}

void cmd_at() {
  get_scroll_offset = 0;
  int row = say_row, column = say_column;
  eval_position(&row, &column);
  if (!on_printer()) {
    if (row < 0 || row >= AT_SCREEN_ROWS || column < 0 || column >= AT_SCREEN_COLUMNS)
      err_raise(ERR_OFF_SCREEN);
  } else {
    // The printer has no fixed page here, so positions are adjusted rather than refused: column
    // 300 becomes 256 and a negative row becomes 0.
    row = std::max(row, 0);
    column = std::clamp(column, 0, PRINTER_COLUMN_MAX);
  }

  uint8_t word = code_peek();
  if (word == CODE_LINE_END) {
    // A bare position moves and, on the screen, blanks the rest of that line; on the printer it
    // just moves the head.
    screen_goto(row, column, 0);
    if (!on_printer()) con_clear_to_eol();
    return;
  }
  if (word == KW_CLEAR) {
    ++code_ptr;
    if (code_take(KW_TO) || code_take(KW_COMMA)) at_rectangle(row, column, true);
    else at_clear_to_end(row, column);
    return;
  }
  if (word == KW_TO || word == KW_COMMA) {
    ++code_ptr;
    at_rectangle(row, column, false);
    return;
  }

  // PROMPT items belong to the screen, so their move is forced there; SAY and GET follow the
  // current device.
  screen_goto(row, column, word == KW_PROMPT ? 1 : 0);
  bool said = false;
  if (code_take(KW_SAY)) {
    at_say(row, column);
    said = true;
  }
  if (code_take(KW_GET)) {
    at_get(row, column, said);
  } else if (code_take(KW_PROMPT)) {
    // Reached when neither GET nor PROMPT follows: a SAY that ends the line is complete, while an
    // unknown word, with or without a SAY before it, is a syntax error.
    at_prompt(row, column);
  } else if (!said || code_peek() != CODE_LINE_END) {
    err_raise(ERR_SYNTAX);
  }
}
