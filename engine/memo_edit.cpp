// Memo editing: the text read from the memo file, edited by the external
// editor or the built-in one on a screen without the status area, and
// written back by the memo file's rules.
#include "engine/memo_edit.h"

#include <string>

#include "storage/locking.h"
#include "storage/memo_file.h"
#include "storage/workarea.h"
#include "interp/error.h"
#include "screen/external_editor.h"
#include "screen/text_editor.h"
#include "services/block_cache.h"

void (*memo_redraw_edit)() = nullptr;
void (*memo_redraw_browse)() = nullptr;
bool memo_text_changed = false;

namespace {

// The external editor's file: the text and its end mark, in a file named
// after the field. False when the editor left no file.
bool edit_outside(const char* command, const char* field_name, std::string& text, bool exists) {
  if (exists) text += char(MEMO_END_MARK);
  std::string name = std::string(field_name) + ".TXT";
  if (!edit_run_program(command, name.c_str(), text, exists)) return false;
  if (size_t end = text.find(char(MEMO_END_MARK)); end != std::string::npos) text.erase(end);
  return true;
}

}  // namespace

int32_t memo_edit(int area, int32_t block, const char* field_name, int redraw) {
  WorkArea& a = work_areas[size_t(area)];
  if (a.memo_file < 0) err_raise(ERR_FILE_OPEN);
  // Refused before anything is typed, not when the text is stored.
  if (!lock_record_held(a)) err_raise(ERR_RECORD_NOT_LOCKED);
  cache_release(a.memo_file);
  memo_text_changed = false;
  std::string text;
  memo_read(a.memo_file, block > 0 ? uint32_t(block) : 0, text, EDIT_TEXT_MAX);
  const std::string before = text;
  int32_t result = block;
  bool saved = false;
  const char* command = edit_memo_editor();
  if (command[0]) {
    saved = edit_outside(command, field_name, text, block > 0);
    if (!saved) result = 0;
    else result = memo_write(a, block, text);
  } else {
    int error = 0;
    {
      EditScreen screen;
      try {
        ErrorGuard guard;
        saved = edit_text(text, field_name, EDIT_TEXT_MEMO);
      } catch (const ErrorRaised& e) {
        error = e.number;
      }
    }
    if (error) err_raise(error);
    if (saved) result = memo_write(a, block, text);
  }
  memo_text_changed = result != block || (saved && text != before);
  if (redraw == MEMO_REDRAW_EDIT && memo_redraw_edit) memo_redraw_edit();
  if (redraw == MEMO_REDRAW_BROWSE && memo_redraw_browse) memo_redraw_browse();
  return result;
}
