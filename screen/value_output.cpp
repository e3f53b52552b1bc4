// ? and ?? and value output: list printing on every output channel, value
// texts by type, memo columns wrapped over continuation lines.
#include "screen/value_output.h"

#include <exception>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interp/code.h"
#include "services/dates.h"
#include "base/error_raise.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "services/number_format.h"
#include "interp/references.h"
#include "base/set_words.h"
#include "services/block_cache.h"
#include "services/console.h"
#include "services/output.h"

FieldOutputHooks field_output_hooks = {};

namespace {

constexpr int MEMO_WINDOW = 512;

// Lines are built in 256-byte buffers.
int memo_width() { return std::clamp(set_memowidth, 0, PRINT_LINE_SIZE - 2); }

struct MemoColumn {
  int file;
  uint32_t position;  // next line's file position, 0 = no more text
};

// Restores code_ptr when the listing ends normally; a jump out of it (an
// error answered with I, a RETURN into a waiting caller) has placed code_ptr
// where the loop must go on.
struct CodePosition {
  const uint8_t* saved = code_ptr;
  int unwinding = std::uncaught_exceptions();
  ~CodePosition() {
    if (std::uncaught_exceptions() == unwinding) code_ptr = saved;
  }
};

void out_blanks(int n) {
  for (int i = 0; i < n; ++i) out_char(' ');
}

void number_text(double x, int width, int decimals, char* buffer) {
  if (set_fixed) {
    int had = decimals;
    if (set_decimals > 0) width = width - had + set_decimals + (had == 0 ? 1 : 0);
    else width = width - had - (had > 0 ? 1 : 0);
    decimals = set_decimals;
    width = std::max(width, 1);
  }
  num_format(buffer, x, std::clamp(width, 1, PRINT_LINE_SIZE - 1), decimals, 0);
}

// The first or next line of a memo column.
void memo_line(MemoColumn& column, char* text) {
  file_seek(column.file, column.position);
  int used = print_memo_wrapped(column.file, text);
  column.position = used ? column.position + static_cast<uint32_t>(used) : 0;
}

struct Element {
  char text[PRINT_LINE_SIZE];
  int width;
  bool number;
  int memo = -1;  // index into the memo columns
};

void value_element(Element& e, const ValueSlot& value) {
  print_value_text(value, e.text);
  e.width = print_value_width(value);
  e.number = value.type == VT_NUMBER || value.type == VT_INTEGER;
}

// Bytes of a lone reference item at p (a name, or a name behind an area or
// alias prefix), 0 for anything else.
int lone_reference_length(const uint8_t* p) {
  switch (p[0]) {
    case CODE_NAME: return 3;
    case CODE_AREA_REF: return p[2] == CODE_NAME ? 5 : 0;
    case CODE_ALIAS_REF: return p[3] == CODE_NAME ? 6 : 0;
    default: return 0;
  }
}

// A reference element: a memo field becomes a memo column, another field
// its display text, a variable its value's text.
void reference_element(Element& e, MemoColumn* memos, int& memo_count, bool* synced) {
  VariableRef ref;
  var_parse_ref(ref, REF_MUST_RESOLVE);
  if (ref.area > 0 && field_output_hooks.field_text) {
    if (!synced[ref.area]) {
      synced[ref.area] = true;
      if (field_output_hooks.sync_relation) field_output_hooks.sync_relation(ref.area);
    }
    uint32_t block = 0;
    int file = -1;
    char type = field_output_hooks.field_text(ref.area, ref.field, e.text, &block, &file);
    if (type != 'M') {
      e.number = type == 'N';
      e.width = static_cast<int>(std::strlen(e.text));
      return;
    }
    if (file < 0) err_raise(ERR_INVALID_OPERATION);
    if (memo_count >= PRINT_MAX_COLUMNS) err_raise(ERR_INVALID_OPERATION);
    e.width = memo_width();
    MemoColumn& column = memos[memo_count];
    column = {file, block * 512u};
    if (column.position == 0) {
      std::memset(e.text, ' ', static_cast<size_t>(e.width));
      e.text[e.width] = 0;
    } else {
      memo_line(column, e.text);
    }
    e.memo = memo_count++;
    return;
  }
  ValueSlot value{};
  var_fetch_ref(value, ref);
  if (value.type == VT_MEMO) err_raise(ERR_INVALID_OPERATION);
  value_element(e, value);
}

// Reads and formats one element of the list at code_ptr.
void read_element(Element& e, MemoColumn* memos, int& memo_count, bool* synced) {
  e.text[0] = 0;
  e.number = false;
  e.memo = -1;
  if (*code_ptr != CODE_EXPR_BEGIN) {
    reference_element(e, memos, memo_count, synced);
    return;
  }
  const uint8_t* start = code_ptr;
  ValueSlot value{};
  expr_eval_flags(value, EVAL_KEEP_INTEGERS | EVAL_FUNCTIONS);
  if (value.type != VT_MEMO) {
    value_element(e, value);
    return;
  }
  // A memo field written alone is printed as a memo column, as its
  // reference element would be; any other memo value is refused.
  int n = lone_reference_length(start + 1);
  if (n == 0 || start[1 + n] != CODE_EXPR_END) err_raise(ERR_INVALID_OPERATION);
  const uint8_t* after = code_ptr;
  code_ptr = start + 1;
  reference_element(e, memos, memo_count, synced);
  code_ptr = after;
}

void write_element(const Element& e, int width, bool last) {
  int length = static_cast<int>(std::strlen(e.text));
  if (e.number) {
    out_blanks(width - length);
    out_text(e.text);
  } else {
    out_text(e.text);
    if (!last) out_blanks(width - length);
  }
}

}  // namespace

void print_value_text(const ValueSlot& value, char* buffer) {
  buffer[0] = 0;
  switch (value.type) {
    case VT_CHAR: {
      int n = std::min<int>(value.info, PRINT_LINE_SIZE - 1);
      std::memcpy(buffer, value.text, static_cast<size_t>(n));
      buffer[n] = 0;
      break;
    }
    case VT_DATE: date_to_text(buffer, value.real); break;
    case VT_NUMBER: number_text(value.real, value.width, value.info, buffer); break;
    case VT_INTEGER:
      if (set_fixed) number_text(value.integer, value.width, 0, buffer);
      else num_format_long(buffer, value.integer, std::clamp<int>(value.width, 1, PRINT_LINE_SIZE - 1), 0);
      break;
    case VT_LOGICAL: std::strcpy(buffer, value.info ? ".T." : ".F."); break;
    default: break;
  }
}

void print_value_line(const ValueSlot& value) {
  char buffer[PRINT_LINE_SIZE];
  print_value_text(value, buffer);
  out_text(buffer);
}

int print_value_width(const ValueSlot& value) {
  switch (value.type) {
    case VT_CHAR: return value.info;
    case VT_DATE: return set_century ? 10 : 8;
    case VT_NUMBER:
    case VT_INTEGER: return value.width;
    case VT_LOGICAL: return 3;
    case VT_MEMO: return memo_width();
    default: return 0;
  }
}

int print_memo_wrapped(int memo_file, char* buffer) {
  int w = memo_width();
  buffer[0] = 0;
  if (w == 0) return 0;
  uint8_t window[MEMO_WINDOW];
  int got = static_cast<int>(file_read(memo_file, window, MEMO_WINDOW));
  int out = 0;          // characters in the line
  int i = 0;            // bytes consumed
  int word_start = -1;  // line position of the last word begun after a blank
  int word_bytes = 0;   // bytes consumed before that word
  bool after_blank = false;
  bool ended = false, memo_end = false;
  while (i < got && out <= w) {
    uint8_t c = window[i];
    if (c == 0x0A) {
      ++i;
      continue;
    }
    if (c == 0x0D) {
      ++i;
      ended = true;
      // Line ends right before the end mark: the memo ends with this line.
      int k = i;
      while (k < got && window[k] == 0x0A) ++k;
      if (k < got && window[k] == 0x1A) memo_end = true;
      break;
    }
    if (c == 0x1A) {
      ended = memo_end = true;
      break;
    }
    if (c == ' ') {
      after_blank = true;
    } else {
      if (after_blank && out > 0) {
        word_start = out;
        word_bytes = i;
      }
      after_blank = false;
    }
    buffer[out++] = static_cast<char>(c);
    ++i;
  }
  if (!ended && out > w) {
    if (buffer[out - 1] == ' ') {
      --out;  // the blank is consumed but not shown
    } else if (word_start > 0) {
      out = word_start;
      i = word_bytes;
    } else {
      --out;  // one long word: its last character starts the next line
      --i;
    }
  }
  buffer[out] = 0;
  // The file's end counts as the end mark.
  if (memo_end || got == 0 || (got < MEMO_WINDOW && i >= got)) return 0;
  return i;
}

int print_expr_list(const uint8_t* list, int start_column, const uint16_t* widths) {
  CodePosition restore;
  code_ptr = list;
  bool synced[11] = {};
  if (field_output_hooks.field_text && field_hooks.current_area) {
    int current = field_hooks.current_area();
    if (current >= 0 && current <= 10) synced[current] = true;
  }
  MemoColumn memos[PRINT_MAX_COLUMNS];
  int memo_of[PRINT_MAX_COLUMNS];
  int width_of[PRINT_MAX_COLUMNS];
  int memo_count = 0;
  int columns = 0;
  Element e;
  for (;;) {
    code_need(1);
    if (*code_ptr == CODE_LINE_END) break;
    if (*code_ptr == KW_COMMA) {
      ++code_ptr;
      continue;
    }
    if (columns >= PRINT_MAX_COLUMNS) err_raise(ERR_INVALID_OPERATION);
    if (columns > 0) out_char(' ');
    read_element(e, memos, memo_count, synced);
    int width = widths && widths[columns] ? widths[columns] : static_cast<int>(std::strlen(e.text));
    if (e.memo >= 0) width = memo_width();
    code_need(1);
    bool last = *code_ptr != KW_COMMA;
    write_element(e, width, last);
    memo_of[columns] = e.memo;
    width_of[columns] = width;
    ++columns;
  }
  int lines = 0;
  auto pending = [&] {
    for (int k = 0; k < memo_count; ++k)
      if (memos[k].position) return true;
    return false;
  };
  char text[PRINT_LINE_SIZE];
  while (pending()) {
    out_char(10);
    out_blanks(start_column);
    for (int c = 0; c < columns; ++c) {
      bool last = c == columns - 1;
      if (c > 0) out_char(' ');
      int m = memo_of[c];
      if (m >= 0 && memos[m].position) {
        memo_line(memos[m], text);
        out_text(text);
        if (!last) out_blanks(memo_width() - static_cast<int>(std::strlen(text)));
      } else if (!last) {
        out_blanks(width_of[c]);
      }
    }
    ++lines;
  }
  return lines;
}

void cmd_question() {
  out_char(10);
  cmd_double_question();
}

void cmd_double_question() {
  prog_copy_line_to_command_area();
  code_need(1);
  if (*code_ptr != CODE_LINE_END) {
    int column;
    if (set_console) {
      int row = 0;
      con_get_cursor(&row, &column);
    } else if (set_printer) {
      column = out_channels.pcol;
    } else if (set_alternate) {
      column = out_channels.alt_column;
    } else {
      return;
    }
    print_expr_list(code_ptr, column, nullptr);
  }
  if (set_printer) out_printer_flush();
}
