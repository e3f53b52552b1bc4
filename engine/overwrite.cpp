// The overwrite check: the question " Файл имеется,перезаписывать ? (Y/N) "
// under SET SAFETY, and the delete of the old file when the answer is yes
// (or, for commands that write a replacement first, the question alone).
#include "engine/overwrite.h"

#include "base/error_raise.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "screen/dialogs.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"

namespace {

int ask(const char* name) {
  if (!set_safety || !file_exists(name)) return 1;
  out_line_feed();
  return dlg_ask_file_question(name, " Файл имеется,перезаписывать ? (Y/N) "_cp);
}

}  // namespace

int table_confirm_overwrite(const char* name) {
  if (file_find_open(name)) err_raise(ERR_FILE_ALREADY_OPEN);
  if (!set_safety || !file_exists(name)) return 1;
  if (!ask(name)) return 0;
  if (file_dos_delete(name) != 0) err_raise(ERR_FILE_NOT_FOUND);
  return 1;
}

int table_ask_overwrite(const char* name) {
  if (fname_in_use(name)) err_raise(ERR_FILE_ALREADY_OPEN);
  return ask(name);
}
