// READ and the engine that edits the GET list (cmd_read is declared in
// interp/handlers.h): each GET is edited with the field editor, checked
// (dates, RANGE, VALID, numeric overflow) and stored; the key that ended an
// edit moves to another GET or ends READ. The format runner and the
// record-entry screens run the same engine in their own modes. Also the
// input-error message that waits for SPACE.
#pragma once
#include <cstdint>

// The modes of read_gets (also the field editor's kind).
enum ReadMode : int {
  READ_PLAIN = 1,
  READ_INSERT_SCREEN = 2,
  READ_EDIT_SCREEN = 5,
  READ_APPEND_SCREEN = 6,
  READ_FORMAT = 8,
};

extern int read_resume_index;  // GETs the next READ skips before it edits
extern int read_exit_index;    // the GET (from 0) the last READ that edited ended on
extern int read_changed;       // the last READ changed data (record screens read it)

// Edits the GET list; returns the EditExit code of the last edit, 22 after
// a memo edit, or the key's mapped code when the list is empty. clear:
// empty the list at the end.
int read_gets(int clear, int mode);

enum ReadErrorKind : int {
  READ_ERROR_INVALID = 'V',
  READ_ERROR_OVERFLOW = 'O',
  READ_ERROR_DATE = 'D',
  READ_ERROR_NUMBER = 'N',
};
// Shows an input error on the status message row (or at row 0 from column
// 40 with the scoreboard only) and waits for SPACE; with neither shown it
// only rings the bell. A bound is present when its offset is non-zero; a
// date error without bounds is a bad date.
void read_show_error(uint16_t low_offset, double low, uint16_t high_offset, double high, int kind,
                     int decimals);
// The message read_show_error shows (READ_MESSAGE_SIZE bytes).
inline constexpr int READ_MESSAGE_SIZE = 160;
void read_error_message(char* out, uint16_t low_offset, double low, uint16_t high_offset, double high,
                        int kind, int decimals);
void read_clear_scoreboard_msg();
void read_clear_scoreboard();
void read_restore_color();
