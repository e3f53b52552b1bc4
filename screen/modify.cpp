// MODIFY: the screen state around the tool it names (MODIFY STRUCTURE's is
// in engine/modify_structure.cpp), and MODIFY COMMAND and
// MODIFY FILE: the file read, edited (built-in editor or TEDIT), and written
// back with lines ended by CR LF, the old text kept under the extension BAK.
#include "screen/modify.h"

#include <cstring>
#include <string>

#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/program_store.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "screen/external_editor.h"
#include "screen/label_designer.h"
#include "screen/report_designer.h"
#include "screen/tool_screen.h"
#include "screen/text_editor.h"
#include "services/console.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"
#include "engine/area_commands.h"
#include "engine/modify_structure.h"

namespace {

// The file name of the line, else one typed at a prompt; false when none.
bool file_name_of_line(char* name) {
  name[0] = 0;
  if (code_peek() == CODE_TEXT) {
    code_need(2);
    int n = code_ptr[1];
    code_need(2 + n);
    n = std::min(n, int(FILE_NAME_SIZE) - 1);
    std::memcpy(name, code_ptr + 2, size_t(n));
    name[n] = 0;
    code_ptr += 2 + code_ptr[1];
  } else {
    out_text("\nИмя файла: "_cp);
    int key = out_read_line(name, int(FILE_NAME_SIZE));
    if (key == KEY_ESC) name[0] = 0;
    size_t n = std::strlen(name);
    while (n > 0 && (name[n - 1] == '\n' || name[n - 1] == '\r' || name[n - 1] == ' ')) name[--n] = 0;
  }
  return name[0] != 0;
}

// The new text goes into a file of its own beside the old one first, so a
// failed write never costs the old text; then the old one becomes X.BAK.
void write_back(const char* name, std::string text, bool existed) {
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  const char* slash = std::strrchr(name, '\\');
  std::string dir(name, slash ? size_t(slash - name) + 1 : 0);
  char unique[16];
  int h = dos_create_unique(dir.c_str(), unique, sizeof unique);
  if (h < 0) err_raise(ERR_FILE_CREATE);
  std::string work = dir + unique;
  int64_t n = text.empty() ? 0 : dos_write(h, text.data(), uint32_t(text.size()));
  bool written = dos_commit(h) == 0 && n == int64_t(text.size());
  dos_close(h);
  if (!written) {
    file_dos_delete(work.c_str());
    err_raise(ERR_FILE_WRITE);
  }
  char bak[FILE_NAME_SIZE];
  bool keep = existed && fname_replace_ext(bak, name, "BAK") && std::strcmp(bak, name) != 0;
  if (keep) {
    file_dos_delete(bak);
    if (file_dos_rename(name, bak) != 0) {
      file_dos_delete(work.c_str());
      err_raise(ERR_FILE_RENAME);
    }
  } else if (existed) {
    file_dos_delete(name);
  }
  if (file_dos_rename(work.c_str(), name) != 0) {
    if (keep) file_dos_rename(bak, name);
    file_dos_delete(work.c_str());
    err_raise(ERR_FILE_RENAME);
  }
}

// A program compiled from the old text is not run again: the store forgets
// it (at the prompt; inside a program CLEAR PROGRAM does that).
void forget_compiled(const char* name) {
  if (do_level < 0 && prog_find_loaded(name)) prog_store_reset();
}

}  // namespace

int modify_text_file(uint8_t keyword) {
  char name[FILE_NAME_SIZE];
  if (!file_name_of_line(name)) return 0;
  fname_resolve(name, keyword == KW_COMMAND ? "PRG" : "", 0);
  char bak[FILE_NAME_SIZE];
  if (file_find_open(name) || (fname_replace_ext(bak, name, "BAK") && file_find_open(bak)))
    return ERR_FILE_ALREADY_OPEN;
  std::string text;
  bool existed = edit_read_file(name, text);
  std::string old = text;
  bool saved;
  const char* command = edit_file_editor();
  if (command[0]) {
    char base[FILE_NAME_SIZE];
    fname_split(name, base, nullptr, nullptr, nullptr);
    saved = edit_run_program(command, base, text, existed) && text != old;
  } else {
    saved = edit_text(text, name, EDIT_TEXT_FILE);
  }
  if (!saved) return 0;
  write_back(name, text, existed);
  forget_compiled(name);
  return 0;
}

void cmd_modify() {
  uint8_t keyword = code_peek();
  ++code_ptr;
  switch (keyword) {
    case KW_SCREEN:
    case KW_QUERY:
    case KW_VIEW: err_raise(ERR_UNAVAILABLE);
    case KW_COMMAND:
    case KW_FILES: {
      // The tool's error is raised once the screen is back, or nobody sees it.
      int result;
      {
        EditScreen screen;
        try {
          ErrorGuard guard;
          result = modify_text_file(keyword);
        } catch (const ErrorRaised& e) {
          result = e.number;
        }
      }
      area_show_position(1, 0);
      if (result) err_raise(result);
      return;
    }
    case KW_STRUCTURE: table_modify_structure(); return;
    case KW_REPORT:
      area_require_table();
      tool_screen_run(true, [] {
        tool_screen_enter("MODIFY REPORT", nullptr);
        return report_designer();
      });
      return;
    case KW_LABEL:
      area_require_table();
      tool_screen_run(true, [] {
        tool_screen_enter("MODIFY LABEL", nullptr);
        return label_designer();
      });
      return;
    default: area_require_table(); err_raise(ERR_BAD_COMMAND_OPERAND);
  }
}
