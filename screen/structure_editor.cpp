// The structure editor. The grid on rows 0 to 5 shows the page of 16
// fields that holds the field being edited, the cursor stands in one of
// its four parts (name, type, length, decimals), and rows 7 to 21 say where
// it is and which keys do what. A part is checked when the cursor leaves
// it: a refused value gets its message and the cursor stays. A field without
// a name is dropped when the cursor leaves it for another field.
#include "screen/structure_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/guards.h"
#include "base/set_words.h"
#include "engine/create.h"
#include "interp/loop.h"
#include "interp/set_command.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "screen/box.h"
#include "screen/dialogs.h"
#include "screen/get_editor.h"
#include "screen/picture.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "storage/field_codec.h"
#include "storage/workarea.h"

namespace {

constexpr int GRID_FIELDS = 16;
constexpr int INFO_ROW = 7;
constexpr int PROMPT_STRUCTURE_KEYS = 3;  // the first of its four key-help texts

enum Part : int { PART_NAME, PART_TYPE, PART_LENGTH, PART_DECIMALS };

struct PartCell {
  int offset, width;
  const char* picture;
  uint16_t type_class;
};

// Where each part stands in a grid cell ("NAME       C  10  0").
constexpr PartCell PARTS[4] = {
    {0, NAME_TEXT_LENGTH, "!!!!!!!!!!", PICT_CHAR},
    {11, 1, "!", PICT_CHAR},
    {13, 3, "999", PICT_NUMBER},
    {17, 2, "99", PICT_NUMBER},
};

const char* part_help(int part) {
  switch (part) {
    case PART_NAME: return "Имя поля: латинская буква, затем буквы, цифры или _"_cp;
    case PART_TYPE: return "Тип поля: C, N, D, L или M"_cp;
    case PART_LENGTH: return "Длина поля"_cp;
    default: return "Число знаков после точки"_cp;
  }
}

struct Editor {
  StructDraft& d;
  int field = 0;
  int part = PART_NAME;
  bool changed = false;
  bool from_behind = false;  // the next edit starts at the part's last position
};

FieldDescription blank_field() { return FieldDescription{"", 'C', 10, 0}; }

bool unnamed(const FieldDescription& f) { return f.name[0] == 0; }

// The parts a field of that type has.
int last_part(const FieldDescription& f) {
  if (f.type == 'N') return PART_DECIMALS;
  if (f.type == 'C') return PART_LENGTH;
  return PART_TYPE;
}

int record_length(const StructDraft& d) {
  int n = 1;
  for (const FieldDescription& f : d.fields)
    if (!unnamed(f)) n += f.length;
  return n;
}

// ---- the screen -------------------------------------------------------------------

void put_text(int row, int column, const char* text) {
  con_set_cursor(row, column);
  con_write_text_attr(text);
}

void draw_info(const Editor& e) {
  box_scroll_rows(INFO_ROW, work_rows - 1);
  char line[BIOS_COLS + 1];
  std::snprintf(line, sizeof line, " Поле %3d из %3d"_cp, e.field + 1, int(e.d.fields.size()));
  put_text(INFO_ROW, 0, line);
  std::snprintf(line, sizeof line, "Длина записи %5d"_cp, record_length(e.d));
  put_text(INFO_ROW, 58, line);
  for (int i = 0; i < 4; ++i) {
    con_set_cursor(INFO_ROW + 2 + i + (i == 3), 1);
    screen_show_message(PROMPT_STRUCTURE_KEYS + i);
  }
}

void draw(const Editor& e) {
  int first = e.field / GRID_FIELDS * GRID_FIELDS;
  int count = std::min(GRID_FIELDS, int(e.d.fields.size()) - first);
  dlg_draw_structure(e.d.title, e.d.fields.data() + first, count);
  draw_info(e);
  status_line.message23 = part_help(e.part);
  status_redraw(STATUS_ROW23);
}

void refuse(const char* message) {
  dlg_press_any_key(message);
  status_redraw(STATUS_ROW23);
}

// ---- taking what was typed ----------------------------------------------------------

uint8_t name_upper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return uint8_t(c - 32);
  if (c >= 0xA0 && c <= 0xAF) return uint8_t(c - 0x20);  // а..п
  if (c >= 0xE0 && c <= 0xEF) return uint8_t(c - 0x50);  // р..я
  if (c == 0xF1) return 0xF0;                            // ё
  return c;
}

void take_name(FieldDescription& f, const char* typed) {
  char name[NAME_TEXT_LENGTH + 1] = "";
  int n = 0;
  while (*typed == ' ') ++typed;
  for (; n < NAME_TEXT_LENGTH && typed[n] && typed[n] != ' '; ++n)
    name[n] = char(name_upper(uint8_t(typed[n])));
  name[n] = 0;
  std::memcpy(f.name, name, sizeof name);
}

// A new type keeps the length where it can.
void take_type(FieldDescription& f, uint8_t type) {
  if (type == f.type) return;
  bool was_fixed = f.type == 'D' || f.type == 'L' || f.type == 'M';
  f.type = type;
  if (type == 'C' && (was_fixed && f.length < 2)) f.length = 10;
  if (type == 'N' && (f.length > TABLE_MAX_NUMBER_LENGTH || (was_fixed && f.length < 2))) f.length = 10;
  FieldDescription check = f;
  table_check_field(check);  // D, L and M take their lengths, all but N no decimals
  f.length = check.length;
  f.decimals = check.decimals;
}

int number_of(const char* text) {
  double v = field_text_to_double(text, int(std::strlen(text)));
  return int(std::clamp(v, -1.0, 999.0));
}

bool name_taken(const Editor& e, const char* name) {
  for (int i = 0; i < int(e.d.fields.size()); ++i)
    if (i != e.field && std::strcmp(e.d.fields[size_t(i)].name, name) == 0) return true;
  return false;
}

// The part's value as typed, checked; the message that refuses it, or nullptr.
const char* take_part(Editor& e, const char* typed) {
  FieldDescription f = e.d.fields[size_t(e.field)];
  const char* message = nullptr;
  switch (e.part) {
    case PART_NAME:
      take_name(f, typed);
      if (unnamed(f)) break;
      if (!table_field_name_valid(f.name)) message = TABLE_BAD_FIELD_NAME;
      else if (name_taken(e, f.name)) message = "Поле с таким именем уже есть  "_cp;
      break;
    case PART_TYPE: {
      uint8_t type = uint8_t(typed[0]);
      if (!type || !std::strchr("CNDLM", type)) return "Тип поля неверен  "_cp;
      take_type(f, type);
      break;
    }
    case PART_LENGTH: {
      f.length = number_of(typed);
      FieldDescription check = f;
      check.decimals = 0;
      message = table_check_field(check);
      break;
    }
    default: {
      f.decimals = number_of(typed);
      FieldDescription check = f;
      message = table_check_field(check);
      break;
    }
  }
  if (message) return message;
  FieldDescription& old = e.d.fields[size_t(e.field)];
  if (!(old == f)) {
    old = f;
    e.changed = true;
  }
  return nullptr;
}

// The whole field before the cursor leaves it for another: false (with the
// message shown and the cursor on the part at fault) when it is refused.
bool field_complete(Editor& e) {
  FieldDescription f = e.d.fields[size_t(e.field)];
  if (unnamed(f)) return true;
  const char* message = table_check_field(f);
  if (!message) return true;
  e.part =
      f.type == 'N' && f.length >= 1 && f.length <= TABLE_MAX_NUMBER_LENGTH ? PART_DECIMALS : PART_LENGTH;
  refuse(message);
  return false;
}

// ---- moving -------------------------------------------------------------------------

// Leaves the current field for field `to` (a new blank one past the end);
// an unnamed field is dropped on the way. False when the move is refused.
bool go_to_field(Editor& e, int to, int part) {
  if (!field_complete(e)) return false;
  int count = int(e.d.fields.size());
  if (to >= count) {
    if (unnamed(e.d.fields[size_t(e.field)])) return true;
    if (count >= MAX_FIELDS) {
      refuse("Больше 128 полей нельзя  "_cp);
      return false;
    }
    e.d.fields.push_back(blank_field());
    to = count;
  }
  if (to < 0) to = 0;
  if (unnamed(e.d.fields[size_t(e.field)]) && to != e.field) {
    e.d.fields.erase(e.d.fields.begin() + e.field);
    if (to > e.field) --to;
  }
  if (e.d.fields.empty()) e.d.fields.push_back(blank_field());
  e.field = std::clamp(to, 0, int(e.d.fields.size()) - 1);
  e.part = std::min(part, last_part(e.d.fields[size_t(e.field)]));
  return true;
}

void next_part(Editor& e) {
  if (e.part < last_part(e.d.fields[size_t(e.field)])) {
    ++e.part;
    return;
  }
  go_to_field(e, e.field + 1, PART_NAME);
}

void previous_part(Editor& e) {
  if (e.part > PART_NAME) {
    --e.part;
    e.from_behind = true;
    return;
  }
  if (e.field == 0) return;
  if (go_to_field(e, e.field - 1, PART_DECIMALS)) e.from_behind = true;
}

void insert_field(Editor& e) {
  if (int(e.d.fields.size()) >= MAX_FIELDS) {
    refuse("Больше 128 полей нельзя  "_cp);
    return;
  }
  if (unnamed(e.d.fields[size_t(e.field)])) return;
  if (!field_complete(e)) return;
  e.d.fields.insert(e.d.fields.begin() + e.field, blank_field());
  e.part = PART_NAME;
}

void delete_field(Editor& e) {
  if (!unnamed(e.d.fields[size_t(e.field)])) e.changed = true;
  e.d.fields.erase(e.d.fields.begin() + e.field);
  if (e.d.fields.empty()) e.d.fields.push_back(blank_field());
  e.field = std::min(e.field, int(e.d.fields.size()) - 1);
  e.part = PART_NAME;
}

// Ctrl-W: the draft as it will be kept; false while a field is refused.
bool finish(Editor& e) {
  if (!field_complete(e)) return false;
  std::vector<FieldDescription>& fields = e.d.fields;
  std::erase_if(fields, unnamed);
  return true;
}

// ---- one edit -----------------------------------------------------------------------

// Edits the current part in its cell; the exit code, the text typed in `typed`.
int edit_part(Editor& e, char* typed) {
  const FieldDescription& f = e.d.fields[size_t(e.field)];
  const PartCell& p = PARTS[e.part];
  char text[16], picture[16];
  switch (e.part) {
    case PART_NAME: std::snprintf(text, sizeof text, "%-10s", f.name); break;
    case PART_TYPE: std::snprintf(text, sizeof text, "%c", f.type); break;
    case PART_LENGTH: std::snprintf(text, sizeof text, "%3d", f.length % 1000); break;
    default: std::snprintf(text, sizeof text, "%2d", f.decimals % 100); break;
  }
  std::strcpy(picture, p.picture);
  std::strcpy(typed, text);
  int n = e.field % GRID_FIELDS;
  GetFieldEdit g{picture,      text, typed, int16_t(n % 4 + 1), int16_t(n / 4 * 20 + p.offset),
                 p.type_class, -1,   0};
  picture_functions.s = 0;
  get_field_shown = 1;
  get_start_position = e.from_behind ? GET_START_LAST : 0;
  e.from_behind = false;
  con_cursor_on();
  int exit = get_edit_field(g, EDIT_KIND_DIALOG);
  con_cursor_off();
  return exit;
}

enum Outcome : int { GO_ON, SAVED, LEFT };

// Esc: leaves at once when nothing changed (nor was typed in the part just
// left), else after the question.
Outcome abandon(const Editor& e) {
  if (!e.changed && !get_changed) return LEFT;
  const char* saved23 = status_line.message23;
  const char* saved24 = status_line.message24;
  int yes = dlg_confirm_stop();
  status_line.message23 = saved23;
  status_line.message24 = saved24;
  status_redraw(STATUS_ROW23 | STATUS_ROW24);
  return yes ? LEFT : GO_ON;
}

Outcome after_edit(Editor& e, int exit, const char* typed) {
  if (get_last_key == KEY_NONE) return LEFT;  // input has ended
  if (exit == EDIT_ABANDON) return abandon(e);
  if (exit == EDIT_DELETE_MARK) {
    delete_field(e);
    return GO_ON;
  }
  if (const char* message = take_part(e, typed)) {
    refuse(message);
    return GO_ON;
  }
  const FieldDescription& f = e.d.fields[size_t(e.field)];
  bool last = e.field == int(e.d.fields.size()) - 1;
  switch (exit) {
    case EDIT_ENTER:
    case EDIT_FORWARD:
      // Enter on the name of an unnamed last field ends the structure.
      if (e.part == PART_NAME && unnamed(f)) {
        if (last && exit == EDIT_ENTER) return finish(e) ? SAVED : GO_ON;
        refuse(TABLE_BAD_FIELD_NAME);
        return GO_ON;
      }
      next_part(e);
      return GO_ON;
    case EDIT_BACKWARD: previous_part(e); return GO_ON;
    case EDIT_UP:
    case EDIT_PREVIOUS: go_to_field(e, e.field - 1, e.part); return GO_ON;
    case EDIT_DOWN:
    case EDIT_NEXT: go_to_field(e, e.field + 1, e.part); return GO_ON;
    case EDIT_PAGE_UP: go_to_field(e, std::max(e.field - GRID_FIELDS, 0), e.part); return GO_ON;
    case EDIT_PAGE_DOWN:
      go_to_field(e, std::min(e.field + GRID_FIELDS, int(e.d.fields.size()) - 1), e.part);
      return GO_ON;
    case EDIT_NEW_RECORD: insert_field(e); return GO_ON;
    case EDIT_SAVE: return finish(e) ? SAVED : GO_ON;
    default: return GO_ON;
  }
}

}  // namespace

int struct_editor(StructDraft& draft) {
  ScopedValue<int> no_delimiters(set_delimiters, 0);
  ScopedValue<bool> no_confirm(set_confirm, false);
  AtExit cursor{[] { con_cursor_on(); }};
  if (draft.fields.empty()) draft.fields.push_back(blank_field());
  Editor e{draft};
  for (;;) {
    draw(e);
    char typed[GET_DISPLAY_SIZE];
    int exit = edit_part(e, typed);
    Outcome o = after_edit(e, exit, typed);
    if (o == LEFT) return 0;
    if (o == SAVED) return draft.fields.empty() ? 0 : 1;
  }
}
