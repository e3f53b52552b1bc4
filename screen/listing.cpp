// DISPLAY and LIST: the dispatcher, the record listing (record number,
// delete mark, every visible field or an expression list in columns under
// a heading), the page pause with the heading repeated, and the helpers the
// keyword listings share.
#include "screen/listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "storage/field_codec.h"
#include "engine/scope.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/decompile.h"
#include "services/dictionary.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/history_list.h"
#include "interp/references.h"
#include "platform/cp866.h"
#include "screen/prompt_input.h"
#include "screen/value_output.h"
#include "services/console.h"
#include "engine/area_commands.h"
#include "base/set_words.h"

namespace {

// Runs DISPLAY and LIST from one dispatcher, with display as 1 or 0 telling them apart down to the
// page pause. For records, list_records reads the clauses, build_heading measures the columns into
// widths and prints the heading, and walk_records then prints the records against those same
// widths. Measuring a list moves the global code_ptr over the compiled elements, so it is saved
// and restored around that work. Heading and record code must agree on separators, padding and the
// 9 or 1 columns in front, or the columns drift apart.
constexpr int SCREEN_WIDTH = 80;

// Ignores zero and negative counts, so callers can pass width minus length unchecked; a negative
// value cast to size_t would ask for a huge string.
void append_blanks(std::string& s, int n) {
  if (n > 0) s.append(size_t(n), ' ');
}

// A column's heading: left-aligned and padded to the width, right-aligned
// for a number; the last one is not padded.
void append_heading(std::string& s, const char* text, int width, bool number, bool last) {
  int n = int(std::strlen(text));
  if (number) append_blanks(s, width - n);
  s += text;
  if (!number && !last) append_blanks(s, width - n);
}

bool field_hidden(const WorkArea& a, int i) { return set_fields && a.fields[i].out_of_list; }

// Finds the column that gets no trailing blanks; -1 when the field list hides all fields.
int last_visible_field(const WorkArea& a) {
  for (int i = a.field_count - 1; i >= 0; --i)
    if (!field_hidden(a, i)) return i;
  return -1;
}

// The all-fields heading; widths are per field index.
int fields_heading(WorkArea& a, uint16_t* widths, std::string& text) {
  int width = 0;
  int last = last_visible_field(a);
  for (int i = 0; i < a.field_count && i < LIST_MAX_COLUMNS; ++i) {
    if (field_hidden(a, i)) continue;
    // The separator depends on the field index, not on what was printed before, so a hidden first
    // field leaves a leading blank. record_fields uses the same test, which keeps both in step.
    if (i > 0) {
      text += ' ';
      ++width;
    }
    const FieldEntry& f = a.fields[i];
    char value[PRINT_LINE_SIZE];
    // The width is measured on the current record's text and widened to the name when headings are
    // on: a 3-character value under QUANTITY gets 8 columns.
    field_display_text(a, i, value, 0);
    char name[11];
    name_text(f.name, name);
    int name_length = set_headings ? int(std::strlen(name)) : 0;
    int w = std::max(int(std::strlen(value)), name_length);
    widths[i] = uint16_t(w);
    bool number = f.type == 'N';
    if (set_headings && i == last && !number) {
      text += name;
      width += name_length;
      continue;
    }
    if (set_headings) append_heading(text, name, w, number, false);
    width += w;
  }
  return width;
}

// Width, number flag and heading text of one list element at code_ptr;
// code_ptr moves behind it.
int element_heading(char* heading, bool* number) {
  const uint8_t* start = code_ptr;
  ValueSlot value{};
  if (*code_ptr == CODE_EXPR_BEGIN) {
    expr_eval_flags(value, EVAL_KEEP_INTEGERS | EVAL_FUNCTIONS);
    const uint8_t* after = code_ptr;
    code_ptr = start;
    decompile_expression(heading);
    code_ptr = after;
    *number = value.type == VT_NUMBER || value.type == VT_INTEGER;
    return print_value_width(value);
  }
  VariableRef ref{};
  var_parse_ref(ref, REF_MUST_RESOLVE);
  const uint8_t* after = code_ptr;
  code_ptr = start;
  decompile_reference(heading);
  code_ptr = after;
  if (ref.area > 0) {
    WorkArea& a = work_areas[size_t(ref.area)];
    // A field of another area is measured only after the relation hook, when one is set, has been
    // called for that area.
    if (ref.area != area_current && field_output_hooks.sync_relation)
      field_output_hooks.sync_relation(ref.area);
    const FieldEntry& f = a.fields[ref.field];
    *number = f.type == 'N';
    // A memo's width comes from its type alone; its text is not fetched.
    if (f.type == 'M') {
      value.type = VT_MEMO;
      return print_value_width(value);
    }
    char text[PRINT_LINE_SIZE];
    field_display_text(a, ref.field, text, 0);
    return int(std::strlen(text));
  }
  var_fetch_ref(value, ref);
  *number = value.type == VT_NUMBER || value.type == VT_INTEGER;
  return print_value_width(value);
}

// The expression-list heading; widths are per element.
int list_elements_heading(const uint8_t* list, uint16_t* widths, std::string& text) {
  const uint8_t* saved = code_ptr;
  code_ptr = list;
  int width = 0;
  int column = 0;
  for (;;) {
    if (code_peek() == CODE_LINE_END) break;
    if (code_take(KW_COMMA)) continue;
    // Checked before widths is written, since the array holds LIST_MAX_COLUMNS entries.
    if (column >= LIST_MAX_COLUMNS) err_raise(ERR_BAD_COMMAND_OPERAND);
    if (column > 0) {
      text += ' ';
      ++width;
    }
    char heading[512];
    bool number = false;
    int w = element_heading(heading, &number);
    if (set_headings) w = std::max(w, int(std::strlen(heading)));
    widths[column++] = uint16_t(w);
    width += w;
    // element_heading has left code_ptr behind the element, so a missing comma there marks the
    // last column, which is not padded.
    if (set_headings) append_heading(text, heading, w, number, code_peek() != KW_COMMA);
  }
  code_ptr = saved;
  return width;
}

// A new line with the record number (unless OFF) and the delete mark.
void record_start(const WorkArea& a, bool off, std::string& line) {
  // The newline comes first, so walk_records has to end the last line itself.
  line.assign(1, '\n');
  if (!off) {
    char number[16];
    // Seven digits, a blank and the delete mark make the 9 columns that build_heading reserves;
    // with OFF only the mark's 1 column remains.
    std::snprintf(number, sizeof number, "%7ld ", long(a.current_record));
    line += number;
  }
  line += a.record && a.record[0] == '*' ? '*' : ' ';
}

// One record's fields in the heading's columns, added to the line.
void record_fields(WorkArea& a, const uint16_t* widths, std::string& line) {
  int last = last_visible_field(a);
  for (int i = 0; i < a.field_count && i < LIST_MAX_COLUMNS; ++i) {
    if (field_hidden(a, i)) continue;
    if (i > 0) line += ' ';
    char text[PRINT_LINE_SIZE];
    field_display_text(a, i, text, 0);
    int n = int(std::strlen(text));
    if (n == 0) continue;
    if (a.fields[i].type == 'N') {
      // Numbers are padded in front so that their right edges line up with the heading.
      append_blanks(line, widths[i] - n);
      line += text;
    } else {
      line += text;
      if (i != last) append_blanks(line, widths[i] - n);
    }
  }
}

// The heading into text (printed under SET HEADINGS); its width.
int build_heading(WorkArea& a, const uint8_t* list, uint16_t* widths, bool off, std::string& text) {
  text = off ? "\n " : "\nЗапись#  "_cp;
  // Counts the columns without the leading newline. The text is built even with SET HEADINGS off,
  // as the width is needed either way.
  int width = off ? 1 : 9;
  width += list ? list_elements_heading(list, widths, text) : fields_heading(a, widths, text);
  if (set_headings) out_text(text.c_str());
  return width;
}

void walk_records(ScopeSpec& spec, int result, int display, bool off, const uint8_t* list) {
  WorkArea& a = *area_current_ptr;
  uint16_t widths[LIST_MAX_COLUMNS] = {};
  std::string heading, line;
  // Rows a record takes beyond its first, from the heading's width: 200 columns give 200 / 80 = 2.
  int rows = build_heading(a, list, widths, off, heading) / SCREEN_WIDTH;
  int counter = 0;
  for (; result == 0 && !break_flag; result = scope_next(spec)) {
    counter += rows;
    if (wait_page_pause(&counter, display)) break;
    // A counter still at 0 after wait_page_pause starts a new page: the heading is repeated and
    // counted as rows + 1 lines.
    if (display && counter == 0) {
      counter = rows + 1;
      if (set_headings) out_text(heading.c_str());
    }
    record_start(a, off, line);
    if (!list) {
      record_fields(a, widths, line);
      out_text(line.c_str());
      continue;
    }
    out_text(line.c_str());
    // The list is evaluated and printed anew for this record, starting behind the columns
    // record_start has filled; the result adds to the page's row count.
    int more = print_expr_list(list, off ? 1 : 9, widths);
    counter += more * (rows + 1);
  }
  out_char('\n');
  area_show_position(0, 0);
}

}  // namespace

// Prints the heading like the listing does and fills widths for the caller. all_fields overrides
// list, and a null list also means all fields.
int list_heading(int area, const uint8_t* list, uint16_t* widths, bool all_fields, bool off) {
  std::string text;
  return build_heading(work_areas[size_t(area)], all_fields ? nullptr : list, widths, off, text);
}

void list_records(int display) {
  area_require_table();
  prog_copy_line_to_command_area();
  ScopeSpec spec;
  // The clauses are taken in a fixed order: scope, OFF, TO PRINTER, FIELDS, list. Without a scope
  // LIST covers all records, as only it passes SCOPE_DEFAULT_ALL.
  int result = scope_parse(spec, display ? SCOPE_NO_LOCK : SCOPE_DEFAULT_ALL | SCOPE_NO_LOCK);
  bool off = code_take(KW_OFF);
  ListPrinter printer;
  list_read_to_printer();
  code_take(KW_FIELDS);
  // Points into the compiled line, which is read again for the heading and the records, so it must
  // stay in place until the walk ends.
  const uint8_t* list = code_peek() == CODE_LINE_END ? nullptr : code_ptr;
  list_guarded(printer, [&] { walk_records(spec, result, display, off, list); });
}

void list_dispatch(int display) {
  // code_peek leaves the keyword in place, so the branches that call a keyword listing step over
  // it first; the default leaves the code untouched for list_records to parse.
  switch (code_peek()) {
    // clang-format off
    case KW_FILES: ++code_ptr; list_files(display); return;
    case KW_MEMORY: ++code_ptr; list_memory(display); return;
    case KW_STATUS: ++code_ptr; list_status(display); return;
    case KW_STRUCTURE: ++code_ptr; list_structure(display); return;
    case KW_HISTORY: ++code_ptr; cmd_list_history(display); return;
    // clang-format on
    case KW_USERS: return;
    default: list_records(display); return;
  }
}

void cmd_display() { list_dispatch(1); }
void cmd_list() { list_dispatch(0); }

void list_read_to_printer() {
  // Without TO nothing changes; TO followed by anything but PRINTER is a syntax error.
  if (!code_take(KW_TO)) return;
  if (!code_take(KW_PRINTER)) err_raise(ERR_SYNTAX);
  set_printer = true;
}

bool list_line(ListPage& page, const char* text) {
  // Counts the extra rows of a wrapped line: 170 characters add 170 / 80 = 2. The pause comes
  // before the output, so false means the text was not printed and the caller should stop.
  page.counter += int(std::strlen(text)) / SCREEN_WIDTH;
  if (wait_page_pause(&page.counter, page.display)) return false;
  out_char('\n');
  out_text(text);
  return true;
}
