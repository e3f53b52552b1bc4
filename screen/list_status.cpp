// DISPLAY STATUS and LIST STATUS [TO PRINTER]: each open work area (table,
// alias, index files with their keys and the master index, memo file,
// relations, filter, lock state), then the file search path, the default
// drive, the printer destination, the SET switches, the function-key texts
// and the margin.
#include <cstdio>
#include <cstring>
#include <string>

#include "storage/index_file.h"
#include "engine/relations.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "services/dates.h"
#include "interp/decompile.h"
#include "services/dictionary.h"
#include "interp/set_command.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "screen/listing.h"
#include "services/block_cache.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "base/set_words.h"

namespace {

// Writes the status report as a run of text lines that go through list_line, which handles page
// pauses. list_status sets up printing and runs status_lines inside list_guarded; status_lines
// walks the open work areas first and then the global settings. A single ListPage carries the row
// counter through the whole report. The line helpers return false once list_line refuses a line,
// and their callers must then stop at once, so a stop at a pause ends the report from whatever
// depth it happens.
constexpr int LINE_SIZE = 512;

// Source text of compiled code at code (its 0xFC byte).
void code_text(const uint8_t* code, char* out) {
  const uint8_t* saved = code_ptr;
  code_ptr = code;
  decompile_expression(out);
  code_ptr = saved;
}

// The key expression as the index file's header holds it.
void index_key_text(int slot, char* out) {
  // The buffer is zeroed and one byte longer than the read, so a key that fills all INDEX_EXPR_MAX
  // bytes still ends in a NUL. The whole buffer is copied, so out needs INDEX_EXPR_MAX + 1 bytes.
  char text[INDEX_EXPR_MAX + 1] = {};
  file_read_at(index_file(slot), 16, text, INDEX_EXPR_MAX);
  std::memcpy(out, text, sizeof text);
}

// Follows the area's chain of index slots from first_index until a negative slot; an area without
// indexes prints nothing and still returns true.
bool index_lines(ListPage& page, const WorkArea& a) {
  for (int slot = a.first_index; slot >= 0; slot = index_next(slot)) {
    char name[FILE_NAME_SIZE], key[INDEX_EXPR_MAX + 1];
    file_name(index_file(slot), name);
    index_key_text(slot, key);
    const char* title = slot == a.controlling_index ? "    Главный индекс: "_cp : "    Индекс: "_cp;
    char line[LINE_SIZE];
    std::snprintf(line, sizeof line, "%s%s  %s%s", title, name, "Ключ: "_cp, key);
    if (!list_line(page, line)) return false;
  }
  return true;
}

// Relations are kept in one table for all areas, so the whole table is scanned for entries in use
// whose parent is this area.
bool relation_lines(ListPage& page, int area) {
  for (const RelationEntry& e : relation_table) {
    if (!e.in_use || e.parent != area) continue;
    char alias[11], expr[LINE_SIZE];
    name_text(work_areas[e.child].alias, alias);
    code_text(e.expression, expr);
    char line[LINE_SIZE + 64];
    std::snprintf(line, sizeof line, "%s%s: %s", "    Связь с областью "_cp, alias, expr);
    if (!list_line(page, line)) return false;
  }
  return true;
}

// Returns either a fixed text or buffer itself, so the caller's buffer has to live as long as the
// result is used. Only the record lock writes to it.
const char* lock_text(const WorkArea& a, char* buffer, std::size_t size) {
  switch (a.lock_state) {
    case LOCK_EXCLUSIVE: return "монопольное использование"_cp;
    case LOCK_FILE:
    case LOCK_FILE_AUTO: return "файл"_cp;
    case LOCK_APPEND_AUTO: return "добавление записей"_cp;
    case LOCK_RECORD:
    case LOCK_RECORD_AUTO: {
      // Turns the locked file offset back into a record number counted from 1: offset 290 with a
      // header of 130 and records of 40 bytes gives 160 / 40 + 1 = 5. A record length of 0 is
      // replaced by 1 to avoid dividing by zero.
      long record = (long(a.locked_offset) - a.header_length) / (a.record_length ? a.record_length : 1) + 1;
      std::snprintf(buffer, size, "%s%ld", "запись "_cp, record);
      return buffer;
    }
    default: return "нет"_cp;
  }
}

bool area_lines(ListPage& page, int n) {
  const WorkArea& a = work_areas[size_t(n)];
  char line[LINE_SIZE + 64], name[FILE_NAME_SIZE], alias[11];
  file_name(a.table_file, name);
  name_text(a.alias, alias);
  std::snprintf(line, sizeof line, "%s%2d%s%s  %s%s", "Рабочая область "_cp, n,
                n == area_current ? " (текущая): "_cp : ": ", name, "Псевдоним: "_cp, alias);
  if (!list_line(page, line) || !index_lines(page, a)) return false;
  if (a.memo_file >= 0) {
    file_name(a.memo_file, name);
    std::snprintf(line, sizeof line, "%s%s", "    Файл примечаний: "_cp, name);
    if (!list_line(page, line)) return false;
  }
  if (!relation_lines(page, n)) return false;
  if (a.filter_active) {
    char expr[LINE_SIZE];
    code_text(a.filter_code, expr);
    std::snprintf(line, sizeof line, "%s%s", "    Фильтр: "_cp, expr);
    if (!list_line(page, line)) return false;
  }
  char buffer[40];
  std::snprintf(line, sizeof line, "%s%s", "    Блокировка: "_cp, lock_text(a, buffer, sizeof buffer));
  return list_line(page, line);
}

// The drive files go to when the name does not give one.
void default_drive(char* out) {
  // SET DEFAULT counts only as a bare drive letter or a letter with a colon, "C" or "C:";
  // otherwise the current DOS drive is used, where 0 is A and 2 is C. out needs three bytes.
  const char* d = set_default_text;
  if (d[0] && (d[1] == ':' || d[1] == 0)) {
    out[0] = d[0];
  } else {
    out[0] = char('A' + dos_get_drive());
  }
  out[1] = ':';
  out[2] = 0;
}

struct Switch {
  const char* name;
  bool on;
};

// The printer state comes in as a parameter because TO PRINTER has already changed set_printer by
// the time this runs.
bool switch_lines(ListPage& page, bool printer) {
  const Switch switches[] = {
      // clang-format off
      {"ALTERNATE", set_alternate}, {"BELL", set_bell},         {"CARRY", set_carry},
      {"CATALOG", set_catalog},     {"CENTURY", set_century},   {"CLEAR", set_clear},
      {"CONFIRM", set_confirm},     {"CONSOLE", set_console},   {"DEBUG", set_debug},
      {"DELETED", set_deleted},     {"DELIMITERS", set_delimiters != 0}, {"DOHISTORY", set_dohistory},
      {"ECHO", set_echo},           {"ENCRYPTION", set_encryption}, {"ESCAPE", set_escape},
      {"EXACT", set_exact != 0},    {"EXCLUSIVE", set_exclusive}, {"FIELDS", set_fields},
      {"FIXED", set_fixed},         {"HEADINGS", set_headings}, {"HELP", set_help},
      {"HISTORY", set_history},     {"INTENSITY", set_intensity}, {"MENUS", set_menus},
      {"PRINTER", printer},         {"SAFETY", set_safety},     {"SCOREBOARD", set_scoreboard},
      {"STATUS", set_status},       {"STEP", set_step},         {"TALK", set_talk},
      {"TITLE", set_title},         {"UNIQUE", set_unique},
      // clang-format on
  };
  std::string line;
  int in_line = 0;
  for (const Switch& s : switches) {
    char cell[32];
    std::snprintf(cell, sizeof cell, "%-10s - %-3s   ", s.name, s.on ? "ON" : "OFF");
    line += cell;
    // A cell takes 10 + 3 + 3 + 3 = 19 characters, so four make 76 and stay within an 80-column
    // row. Names longer than 10 characters would push the columns out of line.
    if (++in_line == 4) {
      line.erase(line.find_last_not_of(' ') + 1);
      if (!list_line(page, line.c_str())) return false;
      line.clear();
      in_line = 0;
    }
  }
  // Prints a last row of fewer than four cells; it matters as soon as the number of switches is
  // not a multiple of four.
  if (in_line) {
    line.erase(line.find_last_not_of(' ') + 1);
    return list_line(page, line.c_str());
  }
  return true;
}

bool function_key_lines(ListPage& page) {
  if (!list_line(page, "Функциональные клавиши:"_cp)) return false;
  for (int k = 0; k < FKEY_COUNT; ++k) {
    // A null handle means the key has no text of its own and shows its default. The format cuts
    // the text at 250 characters, which keeps it well inside line.
    MemHandle user = con_fkeys.user[size_t(k)];
    const char* text = user ? reinterpret_cast<const char*>(mem_deref(user)) : con_fkey_defaults[k];
    char line[LINE_SIZE];
    std::snprintf(line, sizeof line, "F%-2d - %.250s", k + 1, text);
    if (!list_line(page, line)) return false;
  }
  return true;
}

void status_lines(int display, bool printer) {
  ListPage page{display};
  for (int n = 1; n < MAX_WORK_AREAS; ++n)
    if (area_is_open(n) && !area_lines(page, n)) return;
  char line[LINE_SIZE];
  std::snprintf(line, sizeof line, "%s%d", "Текущая рабочая область: "_cp, area_current);
  if (!list_line(page, line)) return;
  // Built as a std::string, so the search path is not cut at LINE_SIZE.
  std::string path = "Путь поиска файлов: "_cp;
  path += set_path_list;
  if (!list_line(page, path.c_str())) return;
  char drive[4];
  default_drive(drive);
  std::snprintf(line, sizeof line, "%s%s", "Диск по умолчанию: "_cp, drive);
  if (!list_line(page, line)) return;
  std::snprintf(line, sizeof line, "%s%s", "Вывод на печать: "_cp, set_printer_to);
  if (!list_line(page, line)) return;
  if (!list_line(page, "Переключатели SET:"_cp) || !switch_lines(page, printer)) return;
  if (!function_key_lines(page)) return;
  std::snprintf(line, sizeof line, "%s%d", "Левое поле печати: "_cp, set_margin);
  list_line(page, line);
}

}  // namespace

void list_status(int display) {
  // The ListPrinter must exist before list_read_to_printer, which may turn set_printer on;
  // printer.saved is what the PRINTER switch then shows.
  ListPrinter printer;
  list_read_to_printer();
  list_guarded(printer, [&] {
    status_lines(display, printer.saved);
    // list_line puts its newline before the text, so the last line still has to be ended here.
    out_char('\n');
  });
}
