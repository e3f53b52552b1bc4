// The record-entry screen of EDIT, CHANGE, APPEND and INSERT: one record,
// the field names on the left and their GETs on the right, page by page
// when the fields do not fit the work rows, or the work area's format file
// (SET FORMAT TO) instead; READ edits it in the screen's mode.
//
// Keys (those of READ and the field editor): Up, Down and Enter move
// between fields, and past the first or last field of a page to the page
// before or after it; PgDn and PgUp go to the next or previous page, from
// the last or first page to the next or previous record; Ctrl-U marks or
// recalls an existing record (Del on the status line); Ctrl-W and Ctrl-End
// keep the record and leave; Esc leaves without keeping it; a memo field's
// memo is edited on the whole screen (F10, Ctrl-Home, Ctrl-PgDn) and the
// screen drawn again; F1 shows the keys.
#pragma once
#include <cstdint>

enum EditScreenMode : int {
  EDIT_MODE_RECORD = 1,  // an existing record (EDIT, CHANGE, APPEND going back)
  EDIT_MODE_APPEND = 2,  // the new record prepared at the end of the table
  EDIT_MODE_INSERT = 3,  // the new record INSERT puts in place
};

// How the screen was left.
enum EditScreenExit : int {
  EDIT_EXIT_SAVE = 2,      // Ctrl-W, Ctrl-End: keep the record and end
  EDIT_EXIT_PREVIOUS = 4,  // the previous record
  EDIT_EXIT_NEXT = 5,      // the next record
  EDIT_EXIT_ABANDON = 7,   // Esc (and Enter on the untouched first field of
                           // a new record): nothing is to be kept; end
};

// A command's run of record entry: created with the current area holding
// the table, it reads the field list at code_ptr (a FIELDS clause or
// nothing, see edit_setup) and shows mode_text as the status line's mode;
// on every way out the mode text comes back, the work rows are cleared and
// the status area is drawn again. Only one runs at a time (error 249).
struct EditSession {
  explicit EditSession(const char* mode_text);
  ~EditSession();
  EditSession(const EditSession&) = delete;
  EditSession& operator=(const EditSession&) = delete;
  const char* saved_mode;
  void (*saved_memo_redraw)();
  void (*saved_format_redraw)();
  uint16_t saved_f10_raw;
};

// Edits the record in area's buffer (an EditSession runs). In mode 1 on a
// shared table the record is locked first (the automatic record lock, which
// reads it again); a lock refused is shown and the fields are only shown.
// The caller keeps or drops the record by the exit state and releases the
// automatic lock. Modes 2 and 3 store into the buffer without writing it.
int edit_screen(int mode, int area);

// Set by edit_screen: the record was changed (a field, the delete mark, a
// memo).
extern int edit_record_changed;

// Draws the screen again (after a memo edit or a form): the fields of the
// page being edited with their values, the status area.
void edit_redraw();
