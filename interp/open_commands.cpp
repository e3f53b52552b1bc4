// RUN (and !), TYPE and DIR. Each reads the rest of its line as one text
// element: RUN hands it to the host shell, TYPE lists the text file it
// names through the output channels (TO PRINTER adds the printer), DIR lists
// the tables or the files that match a DOS wildcard (the listing that
// DISPLAY FILES and LIST FILES show too).
#include "interp/open_commands.h"

#include <cstdio>
#include <cstring>

#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/error.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "screen/prompt_input.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"
#include "services/text_stream.h"

namespace {

// The text element at code_ptr into out (NUL-terminated); "" when the line
// has none. The element is at most 255 bytes, so out holds 256.
void read_rest(char (&out)[256]) {
  out[0] = 0;
  code_need(1);
  if (*code_ptr != CODE_TEXT) return;
  code_need(2);
  int n = code_ptr[1];
  code_need(2 + n);
  std::memcpy(out, code_ptr + 2, std::size_t(n));
  out[n] = 0;
  code_ptr += 2 + n;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Cuts a trailing "TO PRINTER" (PRINTER abbreviated to four letters or more)
// off the text; true when there was one.
bool cut_to_printer(char* text) {
  std::size_t n = std::strlen(text);
  std::size_t word_end = n, word_begin = n;
  while (word_begin > 0 && text[word_begin - 1] != ' ') --word_begin;
  std::size_t len = word_end - word_begin;
  if (len < 4 || len > 7) return false;
  for (std::size_t i = 0; i < len; ++i)
    if (upper(text[word_begin + i]) != "PRINTER"[i]) return false;
  std::size_t to_end = word_begin;
  while (to_end > 0 && text[to_end - 1] == ' ') --to_end;
  if (to_end < 3 || to_end == word_begin || text[to_end - 3] != ' ' || upper(text[to_end - 2]) != 'T' ||
      upper(text[to_end - 1]) != 'O')
    return false;
  std::size_t name_end = to_end - 3;
  while (name_end > 0 && text[name_end - 1] == ' ') --name_end;
  text[name_end] = 0;
  return true;
}

// SET PRINTER and the open file as they were, on every way out.
struct TypeGuard {
  bool saved_printer = set_printer;
  int file = -1;
  ~TypeGuard() {
    if (file >= 0) file_close(file);
    set_printer = saved_printer;
  }
};

void out_format(const char* format, unsigned long a, unsigned long b = 0) {
  char line[96];
  std::snprintf(line, sizeof line, format, a, b);
  out_text(line);
}

// The directory part of a pattern ("C:\DATA\" of "C:\DATA\*.DBF").
std::size_t dir_prefix_length(const char* pattern) {
  std::size_t n = 0;
  for (std::size_t i = 0; pattern[i]; ++i)
    if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':') n = i + 1;
  return n;
}

// Record count and last update (YY MM DD) from a table's header; false when
// the file is too short to be one.
bool read_table_header(const char* name, uint32_t* records, uint8_t* date) {
  // A table in use may be held exclusively, and its header on disk may be
  // behind: its work area knows.
  if (int open = fname_open_index(name)) {
    for (int n = 1; n < MAX_WORK_AREAS; ++n) {
      const WorkArea& a = work_areas[size_t(n)];
      if (!(a.flags & AREA_OPEN) || a.table_file != open - 1) continue;
      *records = uint32_t(a.record_count);
      date[0] = a.year, date[1] = a.month, date[2] = a.day;
      return true;
    }
  }
  int handle = file_dos_open(name, 0);
  if (handle < 0) return false;
  uint8_t head[8];
  int64_t got = file_dos_read_far(handle, head, sizeof head);
  file_dos_close(handle);
  if (got != int64_t(sizeof head)) return false;
  std::memcpy(date, head + 1, 3);
  *records = uint32_t(head[4]) | uint32_t(head[5]) << 8 | uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
  return true;
}

// drive: 1 = A, 0 the current drive.
void dir_footer(unsigned long bytes, unsigned long files, int drive) {
  out_format("\n%10lu байт в %lu файлах"_cp, bytes, files);
  DosDiskFree disk{};
  if (dos_free_space(drive, &disk) == 0) {
    unsigned long free_bytes = static_cast<unsigned long>(disk.available_clusters) *
                               disk.sectors_per_cluster * disk.bytes_per_sector;
    out_format("\n%10lu байт свободно на диске"_cp, free_bytes);
  }
  out_text("\n");
}

// The page pause after each line; true when the listing is to stop.
bool dir_stop(int* counter, int pause) { return wait_page_pause(counter, pause) != 0; }

// One row per table: name, record count, last update, size.
void dir_tables(FindRecord& rec, std::size_t prefix, int pause, int drive) {
  out_text("\nФайл Бд           # Записей    Обновлено     Обьем"_cp);
  int counter = 0;
  unsigned long bytes = 0, files = 0;
  FindResult found{};
  char dir[FILE_NAME_SIZE];
  std::memcpy(dir, rec.name, prefix);
  for (int r = fname_find_first(&rec, &found); r == 0; r = fname_find_next(&rec, &found)) {
    char full[2 * FILE_NAME_SIZE];
    std::snprintf(full, sizeof full, "%.*s%s", int(prefix), dir, rec.name);
    uint32_t records = 0;
    uint8_t date[3] = {0, 1, 1};
    char line[200];
    if (read_table_header(full, &records, date))
      std::snprintf(line, sizeof line, "\n%-18s%9lu    %02u.%02u.%02u   %9lu", rec.name,
                    static_cast<unsigned long>(records), unsigned(date[2]), unsigned(date[1]),
                    unsigned(date[0] % 100), static_cast<unsigned long>(found.size));
    else
      std::snprintf(line, sizeof line, "\n%-18s%9s    %8s   %9lu", rec.name, "", "",
                    static_cast<unsigned long>(found.size));
    if (dir_stop(&counter, pause)) return;
    out_text(line);
    bytes += found.size;
    ++files;
  }
  dir_footer(bytes, files, drive);
}

// File names five to a line.
void dir_files(FindRecord& rec, int pause, int drive) {
  int counter = 0;
  unsigned long bytes = 0, files = 0;
  FindResult found{};
  for (int r = fname_find_first(&rec, &found); r == 0; r = fname_find_next(&rec, &found)) {
    if (files % 5 == 0) {
      if (dir_stop(&counter, pause)) return;
      out_text("\n");
    }
    char cell[FILE_NAME_SIZE + 4];
    std::snprintf(cell, sizeof cell, "%-16s", rec.name);
    out_text(cell);
    bytes += found.size;
    ++files;
  }
  dir_footer(bytes, files, drive);
}

// A pattern for tables, in any folder, gets the table listing.
bool is_table_pattern(const char* pattern) {
  std::size_t n = std::strlen(pattern);
  return n >= 4 && pattern[n - 4] == '.' && upper(pattern[n - 3]) == 'D' && upper(pattern[n - 2]) == 'B' &&
         upper(pattern[n - 1]) == 'F';
}

}  // namespace

void cmd_run() {
  char text[256];
  read_rest(text);
  if (text[0] == 0) err_raise(ERR_SYNTAX);
  // The program's output starts on a line of its own, not over the command.
  out_text("\n");
  dos_exec_shell(text);
}

void cmd_type() {
  char text[256];
  read_rest(text);
  TypeGuard guard;
  if (cut_to_printer(text)) set_printer = true;
  if (text[0] == 0) err_raise(ERR_SYNTAX);
  // Never cut a long name: a shorter one could be another file.
  if (std::strlen(text) >= FILE_NAME_SIZE) err_raise(ERR_FILE_NOT_FOUND);
  char name[FILE_NAME_SIZE];
  std::memcpy(name, text, std::strlen(text) + 1);
  guard.file = fname_open(name, "", uint16_t(FILE_READ_ONLY | FILE_QUIET));
  if (guard.file < 0) {
    if (file_open_reason) err_raise(file_open_reason);
    err_raise(ERR_FILE_NOT_FOUND);
  }
  static uint8_t buffer[512];
  TextStream stream;
  stream_init(&stream, guard.file, buffer, sizeof buffer);
  out_text("\n");
  char chunk[256];
  for (;;) {
    uint32_t n = stream_read(&stream, chunk, sizeof chunk);
    if (n == 0) break;
    for (uint32_t i = 0; i < n; ++i) {
      if (chunk[i] == char(STREAM_EOF_CHAR)) goto done;
      if (chunk[i] == '\r') continue;
      if (chunk[i] == '\n') {
        out_text("\n");
        con_check_break();
      } else {
        out_char(uint8_t(chunk[i]));
      }
    }
  }
done:
  out_text("\n");
  if (set_printer) out_printer_flush();
}

void cmd_dir() {
  char text[256];
  read_rest(text);
  dir_list(text, 0);
}

void dir_list(const char* pattern, int pause) {
  FindRecord rec{};
  // A drive or folder alone lists its tables, as no pattern does.
  char name[FILE_NAME_SIZE];
  std::size_t n = std::strlen(pattern);
  bool folder = n == 0 || pattern[n - 1] == ':' || pattern[n - 1] == '\\' || pattern[n - 1] == '/';
  int r = std::snprintf(name, sizeof name, "%s%s", pattern, folder ? "*.DBF" : "");
  bool tables = folder || is_table_pattern(pattern);
  // Through the name service like every file command: the SET DEFAULT text
  // in front, a bare drive by its current folder. A name too long for it
  // matches nothing.
  char given[FILE_NAME_SIZE];
  if (r < 0 || std::size_t(r) >= sizeof name || !fname_qualify(name, "", given) || !fname_expand_drive(name))
    name[0] = 0;
  std::memcpy(rec.name, name, std::strlen(name) + 1);
  std::size_t prefix = dir_prefix_length(rec.name);
  // The free space is that of the drive the pattern names.
  char letter = rec.name[1] == ':' ? upper(rec.name[0]) : 0;
  int drive = letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
  if (tables) dir_tables(rec, prefix, pause, drive);
  else dir_files(rec, pause, drive);
}
