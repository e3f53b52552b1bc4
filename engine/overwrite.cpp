// The overwrite check: the question " Файл имеется,перезаписывать ? (Y/N) "
// under SET SAFETY, and the delete of the old file when the answer is yes.
#include "engine/overwrite.h"

#include "base/error_raise.h"
#include "base/set_words.h"
#include "platform/cp866.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/output.h"

int table_confirm_overwrite(const char* name) {
  if (file_find_open(name)) err_raise(ERR_FILE_ALREADY_OPEN);
  if (!set_safety || !file_exists(name)) return 1;
  out_line_feed();
  out_message(name);
  out_message(" Файл имеется,перезаписывать ? (Y/N) "_cp);
  if (!out_ask_yes_no()) return 0;
  if (file_dos_delete(name) != 0) err_raise(ERR_FILE_NOT_FOUND);
  return 1;
}
