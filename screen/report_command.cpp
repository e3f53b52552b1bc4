// REPORT FORM: a report form's columns printed for the records of a scope,
// under page headings (page number, date, the HEADING text, the form's
// title) and column headings, with group headings, subtotals at each group
// change and totals at the end for the numeric columns that ask for them.
// Long texts and memo fields wrap within their column. Pages break at the
// form's length (a form feed to the printer and the file); PLAIN prints the
// headings once and never breaks. Everything is compiled and laid out once:
// a record costs its evaluations and one line buffer.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/area_commands.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "platform/cp866.h"
#include "screen/print_to.h"
#include "screen/report_form.h"
#include "screen/value_output.h"
#include "services/console.h"
#include "base/set_words.h"
#include "services/dates.h"
#include "services/file_table.h"
#include "services/number_format.h"
#include "services/output.h"
#include "storage/memo_file.h"
#include "storage/workarea.h"

namespace {

constexpr int LINE_SIZE = 1024;  // margin and columns of a line of 255 characters
constexpr int HEADING_LINES = 4;
constexpr int LEVELS = 2;

struct Column {
  uint8_t code[FRM_CODE_SIZE];
  int code_length;
  int width, decimals;
  bool totals;
  bool number;  // the last value was numeric
  char heading[HEADING_LINES][FRM_TEXT_MAX + 1];
  double total, subtotal[LEVELS];
  // The value of the current record as text, and how much of it is out.
  double raw;
  char text[NUM_TEXT_SIZE + FRM_MAX_WIDTH];
  std::string memo;
  const char* value;
  int length, done;
  bool single;  // the whole value fits on the column's line
};

struct Level {
  bool used;
  uint8_t code[FRM_CODE_SIZE];
  int code_length;
  char heading[FRM_TEXT_MAX + 1];
  uint8_t flags;
  char value[PRINT_LINE_SIZE];  // of the group being printed
  bool shown;                   // its heading and subtotals are printed
};

struct Report {
  Column columns[FRM_MAX_COLUMNS];
  int column_count;
  Level levels[LEVELS];
  char title[HEADING_LINES][FRM_TEXT_MAX + 1];
  int title_lines;
  int heading_lines;  // column heading lines in use
  char page_heading[PRINT_LINE_SIZE];
  int page_width, margin, page_lines;
  bool plain, summary, details, double_space, eject_before, eject_after, totals;
  int page, line;   // page number, lines printed on it
  int heading_end;  // lines its headings took
  bool any_record;
  char out[LINE_SIZE];
};

// ---- preparing --------------------------------------------------------------------

void compile_into(const char* text, uint8_t* code, int* length) {
  int n = frm_compile(text, code);
  if (n < 0) err_raise(-n);
  *length = n;
}

// Splits a heading into its lines; returns how many hold text.
int split_lines(const char* text, char (*lines)[FRM_TEXT_MAX + 1]) {
  char heading[FRM_TEXT_MAX + 2], work[FRM_TEXT_MAX + 4];
  std::snprintf(heading, sizeof heading, "%s", text);
  int used = 0;
  for (int k = 0; k < HEADING_LINES; ++k) {
    lines[k][0] = 0;
    frm_split_heading(heading, lines[k], work, k + 1);
    if (lines[k][0]) used = k + 1;
  }
  return used;
}

void prepare(Report& r, const ReportFormImage& im) {
  r.column_count = frm_word(im, FRM_COLUMN_COUNT);
  r.page_width = frm_word(im, FRM_PAGE_WIDTH);
  r.margin = frm_word(im, FRM_LEFT_MARGIN);
  r.page_lines = frm_word(im, FRM_PAGE_LINES);
  int flags = frm_word(im, FRM_PAGE_FLAGS);
  r.double_space = flags & FRM_DOUBLE_SPACE;
  r.eject_before = flags & FRM_EJECT_BEFORE;
  r.eject_after = flags & FRM_EJECT_AFTER;
  r.plain = flags & FRM_PLAIN;
  r.title_lines = split_lines(frm_string(im, frm_group_string(im, FRM_TITLE)), r.title);
  r.heading_lines = 0;
  r.totals = false;
  for (int c = 0; c < r.column_count; ++c) {
    Column& col = r.columns[c];
    compile_into(frm_string(im, frm_column_word(im, c, FRM_COL_CONTENTS)), col.code, &col.code_length);
    col.width = frm_column_word(im, c, FRM_COL_WIDTH);
    col.decimals = frm_column_word(im, c, FRM_COL_DECIMALS);
    col.totals = im.bytes[FRM_COLUMNS + c * FRM_COLUMN_SIZE + FRM_COL_FLAGS] & FRM_COLUMN_TOTALS;
    col.number = false;
    col.total = col.subtotal[0] = col.subtotal[1] = 0;
    r.heading_lines = std::max(
        r.heading_lines, split_lines(frm_string(im, frm_column_word(im, c, FRM_COL_HEADING)), col.heading));
    r.totals |= col.totals;
  }
  const int expr[LEVELS] = {FRM_GROUP1_EXPR, FRM_GROUP2_EXPR};
  const int heading[LEVELS] = {FRM_GROUP1_HEADING, FRM_GROUP2_HEADING};
  bool summary_above = false;
  for (int k = 0; k < LEVELS; ++k) {
    Level& l = r.levels[k];
    const char* text = frm_string(im, frm_group_string(im, expr[k]));
    l.used = text[0] != 0;
    l.flags = im.bytes[FRM_GROUP_FLAGS + k];
    std::snprintf(l.heading, sizeof l.heading, "%s", frm_string(im, frm_group_string(im, heading[k])));
    l.shown = l.used && !summary_above;
    if (l.used) {
      compile_into(text, l.code, &l.code_length);
      summary_above |= (l.flags & FRM_SUMMARY_ONLY) != 0;
    }
  }
  r.details = !summary_above;
}

// ---- values -------------------------------------------------------------------------

void evaluate(const uint8_t* code, int length, ValueSlot& value) {
  CodeScope keep;
  code_set(code, code, code + length);
  expr_eval_flags(value, EVAL_KEEP_INTEGERS | EVAL_FUNCTIONS);
}

double number_of(const ValueSlot& v) { return v.type == VT_INTEGER ? double(v.integer) : v.real; }

// The column's value on the current record, ready to be cut into lines.
void read_value(Column& c) {
  ValueSlot v{};
  evaluate(c.code, c.code_length, v);
  c.done = 0;
  c.number = v.type == VT_NUMBER || v.type == VT_INTEGER;
  if (c.number) {
    c.raw = number_of(v);
    num_format(c.text, c.raw, c.width, c.decimals, 1);
    c.value = c.text;
    c.length = c.width;
    return;
  }
  if (v.type == VT_MEMO) {
    const WorkArea& a = work_areas[size_t(v.info)];
    c.memo.clear();
    if (a.memo_file >= 0 && v.real > 0) memo_read(a.memo_file, uint32_t(v.real), c.memo);
    c.value = c.memo.data();
    c.length = int(c.memo.size());
    return;
  }
  print_value_text(v, c.text);
  c.value = c.text;
  c.length = int(std::strlen(c.text));
}

void take_value(Column& c) {
  read_value(c);
  c.single = c.length <= c.width && !std::memchr(c.value, '\r', size_t(c.length)) &&
             !std::memchr(c.value, '\n', size_t(c.length));
}

bool is_break(char ch) { return ch == '\r' || ch == '\n'; }
bool is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == char(0x8D); }

// Where the line of the value that starts at i ends, and where the next
// one starts: at most the width, broken after a word where it can be and
// at the text's own line ends.
int piece_end(const Column& c, int i, int* next) {
  const char* v = c.value;
  int n = c.length, w = c.width;
  int end = i, cut = -1;
  while (end < n && end - i < w && !is_break(v[end])) {
    if (is_blank(v[end])) cut = end;
    ++end;
  }
  int after = end;
  if (end < n && end - i == w && !is_break(v[end]) && !is_blank(v[end]) && cut > i) {
    end = cut;  // the word that does not fit goes to the next line
    after = cut;
  }
  if (after < n && v[after] == '\r') ++after;
  if (after < n && v[after] == '\n') ++after;
  else
    while (after < n && is_blank(v[after])) ++after;
  *next = after;
  return end;
}

// The next line of the column's value, blank-padded to its width.
void next_piece(Column& c, char* out) {
  int next = c.length;
  int end = c.single ? c.length : piece_end(c, c.done, &next);
  int k = 0;
  for (int p = c.done; p < end; ++p) out[k++] = is_blank(c.value[p]) || c.value[p] == 0 ? ' ' : c.value[p];
  while (k < c.width) out[k++] = ' ';
  c.done = next;
}

int line_count(const Column& c) {
  if (c.single) return 1;
  int lines = 1;
  for (int i = 0, next = 0; piece_end(c, i, &next), next < c.length; i = next) ++lines;
  return lines;
}

bool has_more(const Column& c) { return c.done < c.length; }

// ---- lines --------------------------------------------------------------------------

void eject() {
  if (set_printer) {
    out_printer_char('\f');
    out_channels.prow = 0;
  }
  if (set_alternate && out_channels.alt_file >= 0) out_alt_char('\f');
}

// One line of the report: margin, cut at the page width, trailing blanks off.
void put_line(Report& r, const char* text) {
  int n = std::clamp(int(std::strlen(text)), 0, std::max(r.page_width - r.margin, 0));
  while (n > 0 && text[n - 1] == ' ') --n;
  std::memset(r.out, ' ', size_t(r.margin));
  std::memcpy(r.out + r.margin, text, size_t(n));
  int length = n ? r.margin + n : 0;
  r.out[length] = 0;
  out_text(r.out);
  out_char('\n');
  ++r.line;
}

void put_centred(Report& r, const char* text) {
  char line[LINE_SIZE];
  int room = r.page_width - r.margin;
  int n = int(std::strlen(text));
  int lead = std::max((room - n) / 2, 0);
  std::snprintf(line, sizeof line, "%*s%s", lead, "", text);
  put_line(r, line);
}

// Lays pieces side by side: each column's text (width + 1 cells apart).
struct Row {
  char cells[LINE_SIZE];
  int length = 0;
  void add(const char* text, int width) {
    if (length) cells[length++] = ' ';
    int n = std::min(width, LINE_SIZE - 1 - length);
    if (n <= 0) return;
    std::memcpy(cells + length, text, size_t(n));
    length += n;
  }
  const char* text() {
    cells[length] = 0;
    return cells;
  }
};

void put_column_headings(Report& r) {
  for (int k = 0; k < r.heading_lines; ++k) {
    Row row;
    for (int c = 0; c < r.column_count; ++c) {
      const Column& col = r.columns[c];
      char cell[FRM_MAX_WIDTH + 1];
      int n = std::min(int(std::strlen(col.heading[k])), col.width);
      // A numeric column's heading stands over its digits, at the right.
      int lead = col.number ? col.width - n : 0;
      std::memset(cell, ' ', size_t(col.width));
      std::memcpy(cell + lead, col.heading[k], size_t(n));
      row.add(cell, col.width);
    }
    put_line(r, row.text());
  }
}

void put_page_heading(Report& r) {
  ++r.page;
  r.line = 0;
  if (!r.plain) {
    char text[64];
    std::snprintf(text, sizeof text, "Стр. %5d"_cp, r.page);
    put_line(r, text);
    int y, m, d;
    date_dos_today(y, m, d);
    date_to_text(text, date_from_mdy(m, d, y));
    put_line(r, text);
    put_line(r, "");
  }
  if (r.page_heading[0]) put_centred(r, r.page_heading);
  for (int k = 0; k < r.title_lines; ++k) put_centred(r, r.title[k]);
  if (r.page_heading[0] || r.title_lines) put_line(r, "");
  if (r.heading_lines) {
    put_column_headings(r);
    put_line(r, "");
  }
  r.heading_end = r.line;
}

// Room for `lines` more on this page, or a new page. A page that holds
// nothing but its headings takes whatever comes.
void need(Report& r, int lines) {
  if (r.plain || r.line + lines <= r.page_lines || r.line <= r.heading_end) return;
  eject();
  put_page_heading(r);
}

void new_page(Report& r) {
  if (r.plain) return;
  eject();
  put_page_heading(r);
}

// The totals of one level (or the grand totals, level -1) under their mark.
void put_totals(Report& r, int level, const char* mark) {
  if (!r.totals) return;
  need(r, 2);
  put_line(r, mark);
  Row row;
  for (int c = 0; c < r.column_count; ++c) {
    Column& col = r.columns[c];
    char cell[NUM_TEXT_SIZE + FRM_MAX_WIDTH];
    double& sum = level < 0 ? col.total : col.subtotal[level];
    if (col.totals && col.number) num_format(cell, sum, col.width, col.decimals, 1);
    else std::memset(cell, ' ', size_t(col.width));
    if (level >= 0) sum = 0;
    row.add(cell, col.width);
  }
  put_line(r, row.text());
}

void put_group_heading(Report& r, int level) {
  const Level& l = r.levels[level];
  const char* value = l.value;
  while (*value == ' ') ++value;  // a number's leading blanks
  char text[LINE_SIZE];
  std::snprintf(text, sizeof text, "%s %s%s%s", level == 0 ? "**" : "*", l.heading, l.heading[0] ? " " : "",
                value);
  need(r, 2);
  put_line(r, text);
}

// One record's columns, as many lines as its longest wrapped value takes.
void put_record(Report& r) {
  int lines = 1;
  for (int c = 0; c < r.column_count; ++c) lines = std::max(lines, line_count(r.columns[c]));
  need(r, lines + (r.double_space ? 1 : 0));
  do {
    Row row;
    for (int c = 0; c < r.column_count; ++c) {
      Column& col = r.columns[c];
      char piece[FRM_MAX_WIDTH + 1];
      next_piece(col, piece);
      row.add(piece, col.width);
    }
    put_line(r, row.text());
  } while (std::any_of(r.columns, r.columns + r.column_count, has_more));
  if (r.double_space) put_line(r, "");
}

// ---- the walk -------------------------------------------------------------------

// The innermost level whose value changed (checked from the outside in:
// an outer change closes the inner groups too), or LEVELS when none did.
int changed_level(Report& r, char (*values)[PRINT_LINE_SIZE]) {
  int changed = LEVELS;
  for (int k = 0; k < LEVELS; ++k) {
    Level& l = r.levels[k];
    if (!l.used) continue;
    ValueSlot v{};
    evaluate(l.code, l.code_length, v);
    print_value_text(v, values[k]);
    if (changed == LEVELS && (!r.any_record || std::strcmp(values[k], l.value) != 0)) changed = k;
  }
  return changed;
}

const char* const SUBTOTAL_MARKS[LEVELS] = {"** Подытог **"_cp, "* Подытог *"_cp};

void close_groups(Report& r, int from) {
  for (int k = LEVELS - 1; k >= from; --k)
    if (r.levels[k].shown) put_totals(r, k, SUBTOTAL_MARKS[k]);
}

void add_totals(Report& r) {
  for (int c = 0; c < r.column_count; ++c) {
    Column& col = r.columns[c];
    if (!col.totals || !col.number) continue;
    col.total += col.raw;
    for (double& sum : col.subtotal) sum += col.raw;
  }
}

void walk(Report& r, ScopeSpec& spec, int result) {
  char values[LEVELS][PRINT_LINE_SIZE];
  // The first record (or the blank one at the end of the table) decides
  // which columns are numeric, for the headings and the totals.
  for (int c = 0; c < r.column_count; ++c) take_value(r.columns[c]);
  // Off the command line on the screen; the printer and the file start at
  // the report's first line.
  if (set_console) con_write_char('\n');
  if (r.eject_before) eject();
  put_page_heading(r);
  for (; result == 0; result = scope_next(spec)) {
    // The scope polls only over records it passes by: each one printed is
    // a point where Esc stops the report.
    if (set_escape && (break_flag || con_take_escape())) {
      break_flag = true;
      break;
    }
    int changed = changed_level(r, values);
    if (changed < LEVELS) {
      if (r.any_record) {
        close_groups(r, changed);
        for (int k = changed; k < LEVELS; ++k)
          if (r.levels[k].used && (r.levels[k].flags & FRM_GROUP_EJECT)) {
            new_page(r);
            break;
          }
      }
      for (int k = changed; k < LEVELS; ++k) {
        if (!r.levels[k].used) continue;
        std::strcpy(r.levels[k].value, values[k]);
        if (r.levels[k].shown) put_group_heading(r, k);
      }
    }
    r.any_record = true;
    for (int c = 0; c < r.column_count; ++c) take_value(r.columns[c]);
    add_totals(r);
    if (r.details && !r.summary) put_record(r);
  }
  if (break_flag) return;
  if (r.any_record) close_groups(r, 0);
  put_totals(r, -1, "*** Итого ***"_cp);
  if (r.eject_after) eject();
}

}  // namespace

void cmd_report() {
  area_require_table();
  prog_copy_line_to_command_area();
  char name[FILE_NAME_SIZE];
  if (!code_take(KW_FORMAT) || code_take_text(name, sizeof name) != 1) err_raise(ERR_SYNTAX);
  ReportFormImage image;
  frm_load(name, image);
  Report r{};
  prepare(r, image);
  ScopeSpec spec;
  int result = scope_parse(spec, SCOPE_DEFAULT_ALL | SCOPE_NO_LOCK);
  if (code_take(KW_HEADINGS)) {
    ValueSlot v{};
    expr_eval_flags(v, EVAL_FUNCTIONS);
    print_value_text(v, r.page_heading);
  }
  bool noeject = code_take(KW_NOEJECT);
  if (code_take(KW_PLAIN)) r.plain = true;
  r.summary = code_take(KW_SUMMARY);
  if (noeject) r.eject_before = false;
  PrintTo target;
  if (!print_to_begin(target)) return;
  print_to_guarded(target, [&] { walk(r, spec, result); });
  area_show_position(0, 0);
}
