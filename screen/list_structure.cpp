// DISPLAY STRUCTURE and LIST STRUCTURE [TO PRINTER]: the current table's
// name, record count and last update, one line per field (number, the ">"
// of a field in the SET FIELDS list, name, type, width, decimals) and the
// record length.
#include <cstdio>

#include "storage/table.h"
#include "storage/workarea.h"
#include "services/dates.h"
#include "services/dictionary.h"
#include "platform/cp866.h"
#include "screen/listing.h"
#include "services/file_table.h"
#include "engine/area_commands.h"
#include "base/set_words.h"

namespace {

const char* type_name(uint8_t type) {
  switch (type) {
    case 'C': return "Символ   "_cp;
    case 'N': return "Число  "_cp;
    case 'D': return "Дата"_cp;
    case 'L': return "Логика "_cp;
    case 'M': return "Прим"_cp;
    default: return "<\?\?\?\?\?\?\?>";
  }
}

// The table's last update: the header counts years from 1900, and files
// that kept the year modulo 100 read below 80 as this century.
double last_update(const WorkArea& a) {
  int year = a.year < 80 ? 2000 + a.year : 1900 + a.year;
  return date_from_mdy(a.month, a.day, year);
}

bool field_line(ListPage& page, const WorkArea& a, int i) {
  const FieldEntry& f = a.fields[i];
  char name[11];
  name_text(f.name, name);
  bool marked = set_fields && !f.out_of_list;
  char line[96];
  int n = std::snprintf(line, sizeof line, marked ? "%5d >%-10s  %-9s  %5d" : "%5d  %-10s  %-9s  %5d", i + 1,
                        name, type_name(f.type), int(f.length));
  if (f.type == 'N' && n > 0) std::snprintf(line + n, sizeof line - size_t(n), "%7d", int(f.decimals));
  return list_line(page, line);
}

void structure_lines(int display) {
  WorkArea& a = area_require_table();
  ListPage page{display};
  char line[256];
  char name[FILE_NAME_SIZE];
  file_name(a.table_file, name);
  std::snprintf(line, sizeof line, "%s%s", "Структура базы данных:  "_cp, name);
  if (!list_line(page, line)) return;
  std::snprintf(line, sizeof line, "Число записей в файле: %8ld"_cp, long(table_record_count(a)));
  if (!list_line(page, line)) return;
  char date[16];
  date_to_text(date, last_update(a));
  std::snprintf(line, sizeof line, "%s%s", "Дата обновления файла:  "_cp, date);
  if (!list_line(page, line)) return;
  if (!list_line(page, "#Поля  Имя поля    Тип        Размер   Поз"_cp)) return;
  for (int i = 0; i < a.field_count; ++i)
    if (!field_line(page, a, i)) return;
  std::snprintf(line, sizeof line, "<< Итого >>                   %5d"_cp, int(a.record_length));
  list_line(page, line);
}

}  // namespace

void list_structure(int display) {
  ListPrinter printer;
  list_read_to_printer();
  list_guarded(printer, [&] {
    structure_lines(display);
    out_char('\n');
  });
}
