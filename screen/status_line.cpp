// Status line drawing: row 22 field by field, the two message rows, the
// row-0 scoreboard, the key indicators and the lock text.
#include "screen/status_line.h"

#include <cstdio>
#include <cstring>

#include "storage/locking.h"
#include "storage/workarea.h"
#include "base/set_words.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "services/console.h"
#include "services/file_names.h"

// Holds the status area's texts and key bits in one global and paints them on the screen. Callers
// store their text pointers in it and then name the fields to redraw with a mask. The key
// indicators take another path: the wanted bits are compared with those last drawn and only the
// differences are painted. The painting moves the cursor and changes the colour, so the public
// drawing functions take a KeepCursor before they paint.
StatusLineState status_line = {};

namespace {

constexpr int STATUS_ROW = 22;
constexpr char SEPARATOR = char(0xBA);

// Cursor and colour as found, given back on every exit.
struct KeepCursor {
  int row, column;
  uint8_t attribute;
  bool keep_colour;
  explicit KeepCursor(bool colour) : attribute(con_video.attribute), keep_colour(colour) {
    con_get_cursor(&row, &column);
  }
  ~KeepCursor() {
    con_set_cursor(row, column);
    // Without keep_colour only the cursor goes back, so the colour_standard that status_redraw
    // sets at its end stays in force.
    if (keep_colour) con_set_attribute(attribute);
  }
};

void put(int row, int column, const char* text, uint8_t attribute) {
  con_set_cursor(row, column);
  con_set_attribute(attribute);
  con_write_text_attr(text);
}

// A field: the text left-aligned and cut to width, blanks when none.
void put_field(int column, const char* text, int width) {
  char buf[81];
  width = width < 80 ? width : 80;
  // A null text gives n = 0 and so a field of blanks, which wipes what stood there. A 7-character
  // file name in its 11 places gets 4 blanks behind it.
  int n = text ? int(strnlen(text, size_t(width))) : 0;
  std::memcpy(buf, text ? text : "", size_t(n));
  std::memset(buf + n, ' ', size_t(width - n));
  buf[width] = 0;
  put(STATUS_ROW, column, buf, colour_enhanced);
}

void put_message(int row, const char* text, uint8_t attribute) {
  char blanks[81];
  std::memset(blanks, ' ', 80);
  blanks[80] = 0;
  // The whole row is blanked first because the centred text covers only its own columns. A text of
  // 21 characters starts at (80 - 21) / 2 = 29.
  put(row, 0, blanks, attribute);
  if (!text) return;
  int length = int(strnlen(text, 80));
  char buf[81];
  std::memcpy(buf, text, size_t(length));
  buf[length] = 0;
  put(row, (80 - length) / 2, buf, attribute);
}

char drive_letter() {
  if (set_default_text[0]) return set_default_text[0];
  return char('A' + dos_get_drive());
}

void full_line() {
  char line[81];
  std::memset(line, ' ', 80);
  line[80] = 0;
  // The separators leave columns 0-11 for the mode, 13-16 drive, 18-28 file, 30-44 lock text,
  // 46-64 record, 66-71 Ins and Del, 73-79 Num and Caps. The columns in the other functions must
  // agree with these.
  for (int column : {12, 17, 29, 45, 65, 72}) line[column] = SEPARATOR;
  line[13] = '<';
  line[14] = drive_letter();
  line[15] = ':';
  line[16] = '>';
  put(STATUS_ROW, 0, line, colour_enhanced);
}

}  // namespace

void status_put_message(int row, const char* text) {
  KeepCursor keep(false);
  put_message(row, text, row == 23 ? uint8_t(colour_standard | 8) : colour_standard);
}

void status_redraw(int mask) {
  if (mask == 0) return;
  // A full redraw blanks the indicators, so none counts as drawn and the next
  // status_show_shift_state paints those that are on.
  if (mask & STATUS_FULL) status_line.shown = 0;
  if (!set_status && !set_scoreboard) return;
  KeepCursor keep(false);
  if (!set_status) {
    if ((mask & (STATUS_FULL | STATUS_DEL)) && status_line.del)
      put(0, 43, status_line.del, con_video.attribute);
    con_set_attribute(colour_standard);
    return;
  }
  if (mask & STATUS_FULL) {
    full_line();
    mask |= 0x3F;
  }
  if (mask & STATUS_MODE) put_field(0, status_line.mode, 12);
  if (mask & STATUS_FILE) put_field(18, status_line.file, 11);
  if (mask & STATUS_RECORD) put_field(46, status_line.record, 19);
  if (mask & STATUS_DEL) put_field(69, status_line.del, 3);
  if (mask & STATUS_ROW23) put_message(23, status_line.message23, uint8_t(colour_standard | 8));
  if (mask & STATUS_ROW24) put_message(24, status_line.message24, colour_standard);
  con_set_attribute(colour_standard);
}

// The bits in changed pick the places to paint, but state is stored whole, so it must carry all
// three indicators.
void status_show_key_indicators(uint16_t changed, uint16_t state, int row, int column) {
  KeepCursor keep(true);
  uint8_t attribute = row == STATUS_ROW ? colour_enhanced : colour_standard;
  if (changed & 0x20) put(row, column + 7, (state & 0x20) ? "Num" : "   ", attribute);
  if (changed & 0x40) put(row, column + 10, (state & 0x40) ? "Caps" : "    ", attribute);
  if (changed & 0x80) put(row, column, (state & 0x80) ? "Ins" : "   ", attribute);
  status_line.shown = state;
}

uint16_t status_shown_keys() { return status_line.shown; }

void status_show_shift_state() {
  // Ins follows the editor's own flag, not the BIOS state. With Num and Ins on the state is 0xA0;
  // if 0x20 was shown, the XOR leaves 0x80 and only Ins is painted.
  uint16_t state = uint16_t((bios_shift_state() & 0x60) | (get_insert_flag ? 0x80 : 0));
  uint16_t shown = status_shown_keys();
  if (state == shown) return;
  if (set_status) status_show_key_indicators(uint16_t(state ^ shown), state, 22, 66);
  else if (set_scoreboard) status_show_key_indicators(uint16_t(state ^ shown), state, 0, 40);
}

void status_show_deleted(int flag) {
  KeepCursor keep(true);
  // Blanks, not null, because the row-0 branch of status_redraw skips a null and the old mark
  // would stay.
  status_line.del = flag ? "Del" : "   ";
  status_redraw(STATUS_DEL);
}

const char* status_lock_text() {
  const WorkArea& a = *area_current_ptr;
  if (!(a.flags & AREA_OPEN)) return "";
  switch (a.lock_state) {
    case LOCK_FILE:
    case LOCK_APPEND_AUTO:
    case LOCK_FILE_AUTO: return "Файл занят "_cp;
    case LOCK_RECORD:
    // A record mode alone is not enough: without a held lock the record is reported as free.
    case LOCK_RECORD_AUTO: return lock_record_held(a) ? "Запись занята"_cp : "Запись свободна"_cp;
    case LOCK_EXCLUSIVE: return "Режим-Exc"_cp;
    default: return "Запись свободна"_cp;
  }
}

void status_show_lock() {
  if (!set_status && !set_scoreboard) return;
  KeepCursor keep(true);
  // The text left-aligned in 15 places, cut to them.
  char buf[16];
  const char* text = status_lock_text();
  size_t n = strnlen(text, 15);
  std::memcpy(buf, text, n);
  std::memset(buf + n, ' ', 15 - n);
  buf[15] = 0;
  if (set_status) put(STATUS_ROW, 30, buf, colour_enhanced);
  else put(0, 55, buf, keep.attribute);
}
