// The field editor: edits one field in place on the screen under the
// template of its picture and reports how the user left it. It serves READ's
// GETs, the dot-prompt command line, the dialogs' entry fields and the
// record-entry and browse screens; the kind switches a few keys. Also the
// display routines that draw a field (in its band: from its column to the
// right edge, continued on the following rows) and keep the screen in step
// with the edit buffer, and READKEY()'s value of the last key.
//
// A caller fills a GetFieldEdit, usually after pict_format (screen/picture.h)
// put the display text into the edit buffer and completed the picture; it
// sets picture_functions.s to the scrolling width it wants (the editor keeps
// that word through its own parse of the picture).
#pragma once
#include <cstdint>

struct GetFieldEdit {
  char* picture;        // function part and template; the editor stores template
                        // letters in upper case and drops a second "." in place
  char* text;           // edit buffer, display text; at least as long as the template
  char* result;         // receives the result text (the text's length + 1 bytes)
  int16_t row, column;  // the field's first cell (its opening delimiter, if any)
  uint16_t type_class;  // PictureClass of screen/picture.h
  int16_t point;        // set by the editor: the template's decimal point, -1 none
  uint16_t unchanged;   // set at the end: 1 when the edit changed nothing
};

// How the user left the field (get_edit_field's result).
enum EditExit : int {
  EDIT_ENTER = 0,           // Enter; "." where a numeric template has no point after it
  EDIT_ABANDON = 1,         // Esc, Ctrl-Q: the text is put back
  EDIT_SAVE = 2,            // Ctrl-W, Ctrl-End
  EDIT_UP = 3,              // Up, Ctrl-E, Ctrl-K
  EDIT_DOWN = 4,            // Down, Ctrl-X, Ctrl-J
  EDIT_PAGE_UP = 5,         // PgUp, Ctrl-R
  EDIT_PAGE_DOWN = 6,       // PgDn, Ctrl-C, key 0
  EDIT_DELETE_MARK = 8,     // Ctrl-U (not in READ nor on the command line)
  EDIT_NEW_RECORD = 9,      // Ctrl-N (dialogs)
  EDIT_NEXT = 10,           // Ctrl-B, Ctrl-Right (browse, dialogs)
  EDIT_PREVIOUS = 11,       // Ctrl-Z, Ctrl-Left (browse, dialogs)
  EDIT_MEMO = 12,           // F10, Ctrl-Home, key 29
  EDIT_HELP = 13,           // F1, key 28
  EDIT_FORWARD = 14,        // the cursor left the field forward
  EDIT_BACKWARD = 15,       // left backward: the next edit starts at its last position
  EDIT_MEMO_NEXT = 17,      // Ctrl-PgDn, key 30
  EDIT_MEMO_PREVIOUS = 18,  // Ctrl-PgUp, key 31
  EDIT_HOME = 19,           // Home, Ctrl-A (browse)
  EDIT_END = 20,            // End, Ctrl-F (browse)
  EDIT_LOCK = 21,           // Ctrl-O (record-entry screens, READ under a format file)
  EDIT_MEMO_DONE = 22,      // READ: after a memo edit
  EDIT_ON_KEY = 23,         // the ON KEY key (READ): the text is put back
};

// The kind that get_edit_field receives.
enum EditKind : int {
  EDIT_KIND_READ = 1,
  EDIT_KIND_INSERT_SCREEN = 2,
  EDIT_KIND_BROWSE = 3,       // Home and End leave the field
  EDIT_KIND_NO_ABANDON = 4,   // Esc and Ctrl-Q are ignored
  EDIT_KIND_EDIT_SCREEN = 5,  // also the command line (con_cmdline_active tells it apart)
  EDIT_KIND_APPEND_SCREEN = 6,
  EDIT_KIND_DIALOG = 7,
  EDIT_KIND_FORMAT_READ = 8,
};

inline constexpr int GET_START_LAST = 10000;  // start position: the field's last position
inline constexpr int GET_DISPLAY_SIZE = 512;  // longest edit text + 1

// State kept between and during edits.
extern uint16_t get_insert_flag;                 // 1 insert, 0 overwrite; persists, shown as Ins
extern uint16_t get_changed;                     // the current edit changed the text
extern uint16_t get_changed_copy;                // the flag before a numeric Enter counted (UPDATED())
extern int get_start_position;                   // where the next edit puts its cursor
extern uint16_t get_read_only;                   // READ: the field may not be changed
extern uint16_t get_field_shown;                 // 0: the field stands on the screen as drawn
extern char get_display_copy[GET_DISPLAY_SIZE];  // the text as last drawn
extern int get_scroll_offset;                    // first text position in an S window
extern uint16_t get_last_key;
extern int get_key_exit;   // the last key's exit code (READ without GETs)
extern int read_last_key;  // READKEY(); READ adds 256 when it changed data

int get_edit_field(GetFieldEdit& field, int kind);
// Builds the result text, sets unchanged, the next start position and
// READKEY, and leaves raw-key mode. filled: the last position when it was
// filled under SET CONFIRM, else -1.
int get_finish_edit(GetFieldEdit& field, int exit_code, int cursor, int filled);
// The result text of an edit left with exit_code into out (the text's
// length + 1 bytes); a numeric Enter with text before the cursor raises
// get_changed.
void get_build_result(const GetFieldEdit& field, int exit_code, int cursor, int filled, char* out);
void get_map_exit_key();
int get_is_logical_answer(uint16_t key);

// 1 when a redraw gave way to a waiting key. full 1 draws the whole field
// (delimiters included), 0 writes what differs from the display copy from
// one position before the cursor; both then place the cursor.
int get_show_field(GetFieldEdit& field, int cursor, int full);
void get_refresh_field(GetFieldEdit& field, int cursor);
void get_place_cursor(GetFieldEdit& field, int cursor);
// Moves the cursor within the field's band; error 312 (the GET list emptied
// first) when the band has no width.
void get_set_cursor(int row, int column);
void get_put_char(uint8_t ch);
void get_put_text(const char* text);

// Back to the state of a fresh start (tests).
void get_editor_reset();
