// CLOSE, ERASE and RENAME. Both ERASE and RENAME refuse a file the program
// holds open (132), under whatever form of its name it was opened.
#include "engine/file_commands.h"

#include <cstring>

#include "storage/workarea.h"
#include "interp/code.h"
#include "base/error_raise.h"
#include "interp/handlers.h"
#include "interp/program_files.h"
#include "interp/set_command.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"
#include "engine/area_commands.h"

namespace {

enum NameRead { NAME_NONE, NAME_READ, NAME_TOO_LONG };

// Reads the text element at code_ptr into out. A name too long for any
// DOS name is never cut: a shorter name could be another file.
NameRead read_name(char* out) {
  code_need(1);
  if (*code_ptr != CODE_TEXT) return NAME_NONE;
  code_need(2);
  std::size_t n = code_ptr[1];
  code_need(int(2 + n));
  code_ptr += 2 + n;
  if (n >= FILE_NAME_SIZE) return NAME_TOO_LONG;
  std::memcpy(out, code_ptr - n, n);
  out[n] = 0;
  return NAME_READ;
}

// Completes the name with SET DEFAULT and the extension, never along SET
// PATH: ERASE and RENAME act on the file the name points at. False when the
// completed name would not fit.
bool complete_name(char* name, const char* ext) { return fname_resolve(name, ext, 1) != 0; }

}  // namespace

void area_close_databases() {
  int failed = 0;
  for (int n = 0; n < MAX_WORK_AREAS; ++n) {
    try {
      ErrorGuard guard;
      area_close(n);
    } catch (const ErrorRaised& e) {
      failed = e.number;
    }
  }
  area_select(1);
  area_selected = 1;
  area_show_position(1, 0);
  if (failed) err_raise(failed);
}

void cmd_close() {
  code_need(1);
  uint8_t word = *code_ptr++;
  switch (word) {
    case KW_ALL:
    case KW_DATABASES:
      if (word == KW_ALL) {
        // The areas first; the procedure and alternate files close even when
        // an area failed, and that area's error is raised afterwards.
        int failed = 0;
        try {
          ErrorGuard guard;
          area_close_databases();
        } catch (const ErrorRaised& e) {
          failed = e.number;
        }
        prog_close_procedure_file();  // refused silently while a program from it runs
        out_alt_close();
        if (failed) err_raise(failed);
      } else {
        area_close_databases();
      }
      break;
    case KW_INDEXES: index_close_area(area_current); break;
    case KW_PROCEDURE:
      if (prog_close_procedure_file()) err_raise(ERR_FILE_ALREADY_OPEN);
      break;
    case KW_ALTERNATE: out_alt_close(); break;
    case KW_FORMAT: set_format_file(nullptr); break;
    default: err_raise(ERR_UNAVAILABLE);
  }
}

void cmd_erase() {
  char name[FILE_NAME_SIZE];
  NameRead got = read_name(name);
  if (got == NAME_NONE) err_raise(ERR_SYNTAX);
  int error = DOS_E_FILE_NOT_FOUND;  // also for a name no file can have
  if (got == NAME_READ && complete_name(name, "")) {
    if (fname_in_use(name)) err_raise(ERR_FILE_ALREADY_OPEN);
    error = file_dos_delete(name);
  }
  if (!set_talk) return;
  // Other failures (access denied, a directory) pass in silence: programs
  // rely on ERASE never stopping them.
  if (error == 0) out_text("\nФайл удален           "_cp);
  else if (error == DOS_E_FILE_NOT_FOUND) out_text("\nФайл отсутствует    "_cp);
}

void cmd_rename() {
  char from[FILE_NAME_SIZE], to[FILE_NAME_SIZE];
  NameRead got = read_name(from);
  if (got == NAME_NONE) err_raise(ERR_SYNTAX);
  if (got == NAME_TOO_LONG || !complete_name(from, "DBF")) err_raise(ERR_FILE_NOT_FOUND);
  if (fname_in_use(from)) err_raise(ERR_FILE_ALREADY_OPEN);
  code_need(1);
  if (*code_ptr != KW_TO) err_raise(ERR_SYNTAX);
  ++code_ptr;
  got = read_name(to);
  if (got == NAME_NONE) err_raise(ERR_SYNTAX);
  if (got == NAME_TOO_LONG || !complete_name(to, "DBF")) err_raise(ERR_FILE_RENAME);
  switch (file_dos_rename(from, to)) {
    case 0: return;
    case DOS_E_ACCESS_DENIED: err_raise(ERR_FILE_DENIED_OR_EXISTS);
    case DOS_E_FILE_NOT_FOUND: err_raise(ERR_FILE_NOT_FOUND);
    default: err_raise(ERR_FILE_RENAME);
  }
}
