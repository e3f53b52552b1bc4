// Editing a memo field: its text through the external editor of config.vn
// on a file of its own, or through the built-in full-screen editor, stored
// back into the memo file (in place or appended) for READ to keep the
// block number that results.
#pragma once
#include <cstdint>

enum MemoRedraw : int { MEMO_REDRAW_NONE = 0, MEMO_REDRAW_EDIT = 1, MEMO_REDRAW_BROWSE = 4 };

// The record-entry and browse screens repaint themselves after a memo edit
// through these, once they exist (nullptr: nothing to repaint).
extern void (*memo_redraw_edit)();
extern void (*memo_redraw_browse)();

// Edits the memo that `block` names (0: none yet) of a record of `area`
// under the field's name; returns the block the text is in afterwards (0 =
// no memo), which the caller stores into the field. Error 101 when the
// table has no memo file.
int32_t memo_edit(int area, int32_t block, const char* field_name, int redraw);
// Whether the last memo_edit left the field another text than it found.
extern bool memo_text_changed;
