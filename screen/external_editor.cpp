// The external editor: a private folder per edit (only this user may enter
// it, so nothing can be planted under the file's name), the text written
// there, the program run without a shell, the text read back.
#include "screen/external_editor.h"

#include <cstdio>

#include "interp/error.h"
#include "interp/startup.h"
#include "platform/dos.h"
#include "screen/text_editor.h"
#include "services/file_table.h"

namespace {

// The folder and its file go on every way out.
struct PrivateFolder {
  char dir[16] = "";
  std::string file;
  PrivateFolder() {
    if (dos_create_private_dir("", dir, sizeof dir) < 0) err_raise(ERR_TEMP_FILE);
  }
  ~PrivateFolder() {
    if (!file.empty()) dos_delete(file.c_str());
    dos_rmdir(dir);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
};

void write_file(const std::string& name, const std::string& text) {
  int h = file_dos_create(name.c_str(), DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
  if (h < 0) err_raise(ERR_TEMP_FILE);
  int64_t n = text.empty() ? 0 : file_dos_write_far(h, text.data(), uint32_t(text.size()));
  file_dos_close(h);
  if (n != int64_t(text.size())) err_raise(ERR_FILE_WRITE);
}

}  // namespace

bool edit_read_file(const char* name, std::string& text) {
  int h = file_dos_open(name, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE);
  if (h < 0) return false;
  text.clear();
  char piece[4096];
  int64_t n;
  while ((n = file_dos_read_far(h, piece, sizeof piece)) > 0) {
    if (text.size() + size_t(n) > EDIT_TEXT_MAX) {
      file_dos_close(h);
      err_raise(ERR_NO_MEMORY);
    }
    text.append(piece, size_t(n));
  }
  file_dos_close(h);
  if (n < 0) err_raise(ERR_FILE_READ);
  return true;
}

const char* edit_memo_editor() { return startup_config.wp[0] ? startup_config.wp : startup_config.tedit; }

const char* edit_file_editor() { return startup_config.tedit; }

bool edit_run_program(const char* command, const char* name, std::string& text, bool exists) {
  PrivateFolder folder;
  folder.file = std::string(folder.dir) + "\\" + name;
  if (exists) write_file(folder.file, text);
  if (dos_exec_editor(command, folder.file.c_str()) < 0) err_raise(ERR_FILE_NOT_FOUND);
  return edit_read_file(folder.file.c_str(), text);
}
