// CREATE: the dispatch of the command word (a new table, LABEL and REPORT,
// the objects the system does not have), the prompts for missing names and
// the checks of the new name, the structure screen with APPEND after it,
// and CREATE FROM a structure-extended table with the check of every
// described field. The screen state is as it was when the command ends, by
// an error too.
#include "engine/create.h"

#include <array>
#include <cstring>
#include <vector>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "engine/append.h"
#include "engine/area_commands.h"
#include "engine/copy.h"
#include "engine/new_file.h"
#include "interp/code.h"
#include "interp/loop.h"
#include "interp/set_command.h"
#include "platform/cp866.h"
#include "platform/bios.h"
#include "screen/dialogs.h"
#include "screen/label_designer.h"
#include "screen/status_line.h"
#include "screen/structure_editor.h"
#include "screen/report_designer.h"
#include "screen/tool_screen.h"
#include "services/console.h"
#include "services/dictionary.h"
#include "services/file_names.h"
#include "services/output.h"
#include "services/text_format.h"
#include "storage/field_codec.h"
#include "storage/table.h"
#include "storage/workarea.h"

namespace {

constexpr int EXTENDED_RECORD = 18;

struct CreateNames {
  char table[FILE_NAME_SIZE] = "";
  char source[FILE_NAME_SIZE] = "";
  bool from = false;
};

// FROM and the texts up to the line end; 0 or 219.
int read_names(CreateNames& n) {
  for (uint8_t code; (code = code_peek()) != CODE_LINE_END;) {
    if (code == KW_FROM) {
      ++code_ptr;
      n.from = true;
      continue;
    }
    char* into = n.from && !n.source[0] ? n.source : !n.table[0] ? n.table : nullptr;
    if (code != CODE_TEXT || !into) return ERR_BAD_COMMAND_OPERAND;
    if (code_take_text(into, FILE_NAME_SIZE) != 1) err_raise(ERR_FILE_CREATE);
  }
  return 0;
}

// Whether the base name of the table can serve as its alias.
bool usable_alias(const char* name) {
  int id = area_alias_from_file(name);
  char text[NAME_TEXT_LENGTH + 1];
  name_text(id, text);
  if (text[0] >= 'A' && text[0] <= 'J' && text[1] == 0) return false;
  return !(name_table[size_t(id)].flags & NAME_ALIAS_MASK);
}

int number_of(const uint8_t* p) {
  int32_t v = 0;
  field_text_to_long(reinterpret_cast<const char*>(p), 3, &v);
  return int(v);
}

// The description in one record of the source into f; the message that
// refuses it, or nullptr.
const char* check_field(const uint8_t* image, FieldDescription& f,
                        const std::array<bool, MAX_VARIABLE_NAMES>& used) {
  f.decimals = number_of(image + 15);
  f.length = number_of(image + 12);
  f.type = image[11] >= 'a' && image[11] <= 'z' ? uint8_t(image[11] - 32) : image[11];
  const char* message = table_check_field(f);
  int n = 0;
  for (; n < NAME_TEXT_LENGTH && image[1 + n] != ' ' && image[1 + n] != 0; ++n) {
    char c = char(image[1 + n]);
    f.name[n] = c >= 'a' && c <= 'z' ? char(c - 32) : c;
  }
  f.name[n] = 0;
  if (!table_field_name_valid(f.name)) message = TABLE_BAD_FIELD_NAME;
  int id = name_lookup(f.name, 0);
  if (id >= 0 && used[size_t(id)]) message = "Файл уже существует      "_cp;
  return message;
}

// The source in area 0 must be a structure-extended table.
bool extended_shape(const WorkArea& s) {
  static constexpr uint8_t TYPES[4] = {'C', 'C', 'N', 'N'};
  static constexpr uint8_t LENGTHS[4] = {10, 1, 3, 3};
  if (s.field_count < 4) return false;
  for (int i = 0; i < 4; ++i)
    if (s.fields[i].type != TYPES[i] || s.fields[i].length != LENGTHS[i]) return false;
  return true;
}

void report_field(const char* message, int record) {
  char text[128];
  fmt_format_to_buffer(text, "\n%s ... найдено в поле    %d"_cp, message, record);
  con_write_text(text);
}

// The fields the source describes, into the current area's field table;
// false when one was refused (with its message shown).
bool read_structure(int& count) {
  WorkArea& s = work_areas[0];
  int n = std::min<int32_t>(s.record_count, MAX_FIELDS);
  table_alloc_fields(*area_current_ptr, n);
  std::array<bool, MAX_VARIABLE_NAMES> used{};
  count = 0;
  for (int r = 1; r <= n; ++r) {
    table_goto(s, r);
    uint8_t image[EXTENDED_RECORD];
    std::memcpy(image, s.record, EXTENDED_RECORD);
    if (image[0] == 0x1A) break;
    FieldDescription d{};
    if (const char* message = check_field(image, d, used)) {
      report_field(message, r);
      return false;
    }
    int id = name_lookup(d.name, 1);  // may move blocks: the field table is fetched after it
    used[size_t(id)] = true;
    WorkArea& a = *area_current_ptr;
    a.fields[count] = FieldEntry{uint16_t(id), 0, d.type, uint8_t(d.length), uint8_t(d.decimals), 0, 0};
    a.field_count = uint16_t(++count);
  }
  return true;
}

// The table of the fields in the closed current area's field table,
// created under a work name, put in place and opened in the current area: 0
// or the open's error.
int create_table(const char* table) {
  bool memo = false;
  WorkArea& a = *area_current_ptr;
  for (int i = 0; i < a.field_count; ++i) memo |= a.fields[i].type == 'M';
  if (fname_in_use(table)) return ERR_FILE_ALREADY_OPEN;
  {
    NewFile out;
    new_file_begin(out, table, memo);
    table_create(area_current, out.work);
    table_finish_output(area_current);
    table_close(area_current);
    new_file_place(out, memo);
  }
  char name[FILE_NAME_SIZE];
  std::strcpy(name, table);
  int file = fname_open(name, "DBF", uint16_t((set_exclusive ? FILE_EXCLUSIVE : 0) | FILE_QUIET));
  if (file < 0) return ERR_FILE_OPEN;
  return area_open_named(name, file, nullptr);
}

// The table described by the source, made and opened in the current area:
// 0 or the error.
int create_from(const CreateNames& n) {
  {
    ScratchArea scratch;
    char source[FILE_NAME_SIZE];
    std::strcpy(source, n.source);
    int file = fname_open(source, "DBF", FILE_READ_ONLY | FILE_QUIET);
    if (file < 0) return ERR_FILE_NOT_FOUND;
    table_open(0, source, 0, file, FILE_READ_ONLY);
    if (!extended_shape(work_areas[0])) return ERR_NOT_STRUCTURE_FILE;
    int count = 0;
    if (!read_structure(count)) {
      area_release_fields(area_current);
      name_collect_garbage();
      return 0;
    }
  }
  return create_table(n.table);
}

// The structure typed on the structure screen into the closed current
// area's field table.
void define_fields(const std::vector<FieldDescription>& fields) {
  table_alloc_fields(*area_current_ptr, int(fields.size()));
  for (const FieldDescription& f : fields) {
    int id = name_lookup(f.name, 1);  // may move blocks: the field table is fetched after it
    WorkArea& a = *area_current_ptr;
    a.fields[a.field_count++] =
        FieldEntry{uint16_t(id), 0, f.type, uint8_t(f.length), uint8_t(f.decimals), 0, 0};
  }
}

// CREATE without FROM: the structure screen, the table, and on request
// APPEND run on the CREATE line (`line` at its command code).
int create_interactive(const char* table, const uint8_t* line) {
  tool_screen_enter("CREATE", table);
  StructDraft draft;
  fname_split(table, draft.title, nullptr, nullptr, nullptr);
  if (!struct_editor(draft)) return 0;
  define_fields(draft.fields);
  if (int r = create_table(table)) return r;
  const char* question = "Будете вводить данные ? (Y/N) "_cp;
  status_line.message23 = question;
  status_line.message24 = "";
  int length = int(std::strlen(question));
  con_set_cursor(work_rows + 1, length + (BIOS_COLS - length) / 2);
  status_redraw(STATUS_ROW23 | STATUS_ROW24);
  if (!out_ask_yes_no()) return 0;
  status_line.message23 = nullptr;
  status_redraw(STATUS_ROW23);
  if (line && *line == CMD_CREATE) {
    code_ptr = line;
    cmd_append();
  }
  return 0;
}

// The field table given to the closed current area goes back on every exit.
struct NewFields {
  NewFields() = default;
  NewFields(const NewFields&) = delete;
  NewFields& operator=(const NewFields&) = delete;
  ~NewFields() { area_release_fields(area_current); }
};

}  // namespace

const char* const TABLE_BAD_FIELD_NAME = "Имя поля неверно  "_cp;

const char* table_check_field(FieldDescription& f) {
  if (f.type != 'N') f.decimals = 0;
  switch (f.type) {
    case 'C':
    case 'N': {
      int most = f.type == 'C' ? TABLE_MAX_CHAR_LENGTH : TABLE_MAX_NUMBER_LENGTH;
      if (f.length < 1 || f.length > most) return "Длина поля неверна  "_cp;
      if (f.decimals < 0 || f.decimals > table_most_decimals(f.length)) return "Точность числа неверна"_cp;
      return nullptr;
    }
    case 'D': f.length = 8; return nullptr;
    case 'L': f.length = 1; return nullptr;
    case 'M': f.length = 10; return nullptr;
    default: return "Тип поля неверен  "_cp;
  }
}

int table_most_decimals(int length) {
  // A number keeps a digit and its point beside the decimals; one of a
  // single digit has none.
  return length >= 2 ? std::min(TABLE_MAX_DECIMALS, length - 2) : 0;
}

bool table_field_name_valid(const char* name) {
  // A field must begin with a Latin letter, or the table would end its field
  // list there when it is opened; the rest must read as a name.
  auto letter = [](uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0x80 && c <= 0xAF) ||
           (c >= 0xE0 && c <= 0xF1);
  };
  uint8_t first = uint8_t(name[0]);
  if (!(first >= 'A' && first <= 'Z')) return false;
  for (const char* p = name + 1; *p; ++p) {
    uint8_t c = uint8_t(*p);
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
  }
  return true;
}

int table_create_from(const uint8_t* line) {
  NewFields release;
  CreateNames n;
  if (int r = read_names(n)) return r;
  if (n.from && !n.source[0] && !dlg_prompt_line("\nИсходный файл ?     "_cp, n.source)) return 0;
  if (!n.table[0] && !dlg_prompt_line("\nИмя нового файла ?            "_cp, n.table)) return 0;
  area_close(area_current);
  name_collect_garbage();
  if (!fname_resolve(n.table, "DBF", 1)) return ERR_FILE_CREATE;
  if (!usable_alias(n.table)) return ERR_BAD_ALIAS;
  char memo[FILE_NAME_SIZE];
  if (!dlg_confirm_overwrite(n.table, "DBF", 1)) return 0;
  // The memo file by the table's own rule (TBK beside a table not named DBF).
  if (table_memo_name(memo, n.table) && !dlg_confirm_overwrite(memo, "", 1)) return 0;
  if (!n.from) return create_interactive(n.table, line);
  return create_from(n);
}

void cmd_create() {
  const uint8_t* line = code_ptr - 1;
  tool_screen_run(false, [line] {
    switch (code_peek()) {
      case KW_SCREEN:
      case KW_QUERY:
      case KW_VIEW: return int(ERR_UNAVAILABLE);
      case KW_LABEL:
        area_require_table();
        ++code_ptr;
        tool_screen_enter("CREATE LABEL", nullptr);
        return label_designer();
      case KW_REPORT:
        area_require_table();
        ++code_ptr;
        tool_screen_enter("CREATE REPORT", nullptr);
        return report_designer();
      case KW_FROM:
      case CODE_TEXT:
      case CODE_LINE_END: return table_create_from(line);
      default: return int(ERR_BAD_COMMAND_OPERAND);
    }
  });
}
