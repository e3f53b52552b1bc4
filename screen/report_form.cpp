// The report form image and its file. The string routines keep the pool
// packed from its start with zeroes behind the last string; the reader
// checks every number it will later index with, so nothing built on the
// image reads or writes outside it.
#include "screen/report_form.h"

#include <algorithm>
#include <cstring>

#include "base/error_raise.h"
#include "base/guards.h"
#include "engine/new_file.h"
#include "interp/compiler.h"
#include "platform/cp866.h"
#include "screen/dialogs.h"
#include "services/file_names.h"
#include "services/file_table.h"

namespace {

int length_of(const ReportFormImage& image, int n) { return frm_word(image, FRM_LENGTHS + 2 * n); }
int offset_of(const ReportFormImage& image, int n) { return frm_word(image, FRM_OFFSETS + 2 * n); }
int column_count(const ReportFormImage& image) { return frm_word(image, FRM_COLUMN_COUNT); }

int signed_word(int w) { return w >= 0x8000 ? w - 0x10000 : w; }

bool valid_number(int n) { return n >= FRM_NO_STRING && n < FRM_STRINGS; }

// Marks a string reference as used, or clears it when its string is not.
void mark_reference(ReportFormImage& image, int offset, char* map) {
  int n = signed_word(frm_word(image, offset));
  if (frm_string_used(n, image)) map[n] = 'Y';
  else frm_set_word(image, offset, 0xFFFF);
}

// Closes a file on every way out; a failure while an error unwinds is dropped.
struct FileCloser {
  int index;
  ~FileCloser() {
    if (index >= 0) run_dropping_errors([this] { file_close(index); });
  }
};

// The strings: lengths within the pool, each ending in its zero byte.
bool strings_sound(const uint8_t* b, int used) {
  for (int n = 0; n < FRM_STRINGS; ++n) {
    int length = b[FRM_LENGTHS + 2 * n] | b[FRM_LENGTHS + 2 * n + 1] << 8;
    int offset = b[FRM_OFFSETS + 2 * n] | b[FRM_OFFSETS + 2 * n + 1] << 8;
    if (length == 0) continue;
    if (length > FRM_TEXT_MAX + 1 || offset + length > used) return false;
    if (b[FRM_POOL + offset + length - 1] != 0) return false;
  }
  return true;
}

int word_at(const uint8_t* b, int offset) { return b[offset] | b[offset + 1] << 8; }

bool columns_sound(const uint8_t* b, int count, int page_width) {
  for (int c = 0; c < count; ++c) {
    const uint8_t* r = b + FRM_COLUMNS + c * FRM_COLUMN_SIZE;
    if (!valid_number(signed_word(word_at(r, FRM_COL_CONTENTS)))) return false;
    if (!valid_number(signed_word(word_at(r, FRM_COL_HEADING)))) return false;
    int width = word_at(r, FRM_COL_WIDTH), decimals = word_at(r, FRM_COL_DECIMALS);
    if (width < 1 || width > std::min(FRM_MAX_WIDTH, page_width) || decimals > FRM_MAX_DECIMALS) return false;
  }
  return true;
}

}  // namespace

int frm_word(const ReportFormImage& image, int offset) {
  return image.bytes[offset] | image.bytes[offset + 1] << 8;
}

void frm_set_word(ReportFormImage& image, int offset, int value) {
  image.bytes[offset] = uint8_t(value);
  image.bytes[offset + 1] = uint8_t(value >> 8);
}

int frm_column_word(const ReportFormImage& image, int column, int field) {
  int w = frm_word(image, FRM_COLUMNS + column * FRM_COLUMN_SIZE + field);
  return field == FRM_COL_CONTENTS || field == FRM_COL_HEADING ? signed_word(w) : w;
}

void frm_set_column_word(ReportFormImage& image, int column, int field, int value) {
  frm_set_word(image, FRM_COLUMNS + column * FRM_COLUMN_SIZE + field, value);
}

int frm_group_string(const ReportFormImage& image, int which) {
  return signed_word(frm_word(image, FRM_GROUPS + 2 * which));
}

void frm_set_group_string(ReportFormImage& image, int which, int n) {
  frm_set_word(image, FRM_GROUPS + 2 * which, n);
}

// ---- the five routines ----------------------------------------------------------

int frm_string_used(int n, const ReportFormImage& image) {
  if (n < 0 || n >= FRM_STRINGS || length_of(image, n) == 0) return 0;
  return image.bytes[FRM_POOL + offset_of(image, n)] != 0;
}

int frm_add_string(const char* text, int length, int n, ReportFormImage& image) {
  int used = frm_word(image, FRM_POOL_USED);
  int size = length + 1;
  if (n < 0 || n >= FRM_STRINGS || length < 0 || used + size > FRM_POOL_SIZE) return 0;
  frm_set_word(image, FRM_LENGTHS + 2 * n, size);
  frm_set_word(image, FRM_OFFSETS + 2 * n, used);
  std::memcpy(image.bytes + FRM_POOL + used, text, size_t(length));
  image.bytes[FRM_POOL + used + length] = 0;
  frm_set_word(image, FRM_POOL_USED, used + size);
  return 1;
}

void frm_delete_string(int n, ReportFormImage& image) {
  if (n < 0 || n >= FRM_STRINGS) return;
  int length = length_of(image, n);
  if (length == 0) return;
  int offset = offset_of(image, n);
  uint8_t* pool = image.bytes + FRM_POOL;
  std::memmove(pool + offset, pool + offset + length, size_t(FRM_POOL_SIZE - offset - length));
  for (int k = 0; k < FRM_STRINGS; ++k)
    if (offset_of(image, k) > offset) frm_set_word(image, FRM_OFFSETS + 2 * k, offset_of(image, k) - length);
  frm_set_word(image, FRM_LENGTHS + 2 * n, 0);
  frm_set_word(image, FRM_OFFSETS + 2 * n, 0);
  int used = frm_word(image, FRM_POOL_USED) - length;
  frm_set_word(image, FRM_POOL_USED, used);
  std::memset(pool + used, 0, size_t(FRM_POOL_SIZE - used));
}

int frm_usage_map(ReportFormImage& image) {
  char map[FRM_STRINGS];
  std::memset(map, 'N', sizeof map);
  int columns = std::min(column_count(image), FRM_MAX_COLUMNS);
  for (int c = 0; c < columns; ++c) {
    int record = FRM_COLUMNS + c * FRM_COLUMN_SIZE;
    mark_reference(image, record + FRM_COL_CONTENTS, map);
    mark_reference(image, record + FRM_COL_HEADING, map);
  }
  for (int g = 0; g < 5; ++g) mark_reference(image, FRM_GROUPS + 2 * g, map);
  const char* free = static_cast<const char*>(std::memchr(map, 'N', sizeof map));
  return free ? int(free - map) : -1;
}

void frm_split_heading(char* heading, char* line, char* work, int line_number) {
  size_t n = std::strlen(heading);
  work[0] = ';';
  std::memcpy(work + 1, heading, n);
  work[n + 1] = ';';
  work[n + 2] = 0;
  char* out = line + std::strlen(line);
  int count = 0;
  for (char* p = work; *p; ++p) {
    if (*p != ';') {
      if (count == line_number) *out++ = *p;
      continue;
    }
    ++count;
    // A fifth line with text on it (not just the closing ";") is cut
    // before its ";", so the heading keeps exactly four lines.
    if (count == 5 && p[1] != 0 && !(p[1] == ';' && p[2] == 0)) {
      *p = 0;
      std::strcpy(heading, work + 1);
      dlg_press_any_key("Лишние строки потеряны   "_cp);
      break;
    }
  }
  *out = 0;
}

// ---- helpers of the designer and the report --------------------------------------

const char* frm_string(const ReportFormImage& image, int n) {
  if (!frm_string_used(n, image)) return "";
  return reinterpret_cast<const char*>(image.bytes + FRM_POOL + offset_of(image, n));
}

const char* frm_string_at(const ReportFormImage& image, int ref_offset) {
  return frm_string(image, signed_word(frm_word(image, ref_offset)));
}

int frm_put_string(ReportFormImage& image, int ref_offset, const char* text) {
  int n = signed_word(frm_word(image, ref_offset));
  if (!valid_number(n)) n = FRM_NO_STRING;
  int length = int(std::min(std::strlen(text), size_t(FRM_TEXT_MAX)));
  int old = n >= 0 ? length_of(image, n) : 0;
  if (length > 0 && frm_word(image, FRM_POOL_USED) - old + length + 1 > FRM_POOL_SIZE) return 0;
  if (n >= 0) frm_delete_string(n, image);
  if (length == 0) {
    frm_set_word(image, ref_offset, 0xFFFF);
    return 1;
  }
  if (n < 0) {
    frm_set_word(image, ref_offset, 0xFFFF);
    n = frm_usage_map(image);
    if (n < 0) return 0;
    frm_delete_string(n, image);  // a string no holder names any more
  }
  frm_add_string(text, length, n, image);
  frm_set_word(image, ref_offset, n);
  return 1;
}

int frm_compile(const char* text, uint8_t* code) {
  LexState lex;
  lex_init(lex, text);
  int n = compile_expr(lex, code, FRM_CODE_SIZE - 1);
  if (n < 0) return n;
  if (n == 0 || lex_peek(lex) != LEX_END) return -ERR_SYNTAX;
  return n;
}

void frm_init(ReportFormImage& image) {
  std::memset(image.bytes, 0, sizeof image.bytes);
  frm_set_word(image, FRM_MARK, FRM_FORMAT_MARK);
  frm_set_word(image, FRM_PAGE_WIDTH, 80);
  frm_set_word(image, FRM_PAGE_LINES, 58);
  for (int c = 0; c < FRM_MAX_COLUMNS; ++c) {
    frm_set_column_word(image, c, FRM_COL_CONTENTS, 0xFFFF);
    frm_set_column_word(image, c, FRM_COL_HEADING, 0xFFFF);
  }
  for (int g = 0; g < 5; ++g) frm_set_group_string(image, g, 0xFFFF);
}

// The file is the image itself, FRM_IMAGE_SIZE bytes. Beside the fixed
// fields of the pool and the references, ours are: the word at 0, the mark
// 0x4D46; 1676 page width (1..255), 1678 left margin (below the width), 1680
// lines per page (1..255), 1682 page flags (FrmPageFlags); in each 12-byte
// column record after its two string numbers the width (1..254, at most the
// page width), the decimals (0..15) and a flags byte (FrmColumnFlags), three
// zero bytes; 1960 and 1961 the flags of group levels 1 and 2
// (FrmGroupFlags); the five string numbers at 1964 are the title and the two
// levels' expressions and headings (FrmGroupString). Bytes 1962, 1963 and
// 1974 to 1981 are zero. Column records past the count are not looked at.
int frm_check(const uint8_t* b, long size) {
  if (size != FRM_IMAGE_SIZE || word_at(b, FRM_MARK) != FRM_FORMAT_MARK) return ERR_BAD_REPORT_FORM;
  int used = word_at(b, FRM_POOL_USED);
  int count = word_at(b, FRM_COLUMN_COUNT);
  int page_width = word_at(b, FRM_PAGE_WIDTH), margin = word_at(b, FRM_LEFT_MARGIN);
  int lines = word_at(b, FRM_PAGE_LINES);
  if (used > FRM_POOL_SIZE || count > FRM_MAX_COLUMNS) return ERR_BAD_REPORT_FORM;
  if (page_width < 1 || page_width > FRM_MAX_PAGE || margin >= page_width) return ERR_BAD_REPORT_FORM;
  if (lines < 1 || lines > FRM_MAX_PAGE) return ERR_BAD_REPORT_FORM;
  for (int g = 0; g < 5; ++g)
    if (!valid_number(signed_word(word_at(b, FRM_GROUPS + 2 * g)))) return ERR_BAD_REPORT_FORM;
  if (!strings_sound(b, used) || !columns_sound(b, count, page_width)) return ERR_BAD_REPORT_FORM;
  return 0;
}

void frm_load(char* name, ReportFormImage& image) {
  int index = fname_open(name, "FRM", FILE_READ_ONLY | FILE_QUIET);
  if (index < 0) err_raise(ERR_FILE_NOT_FOUND);
  if (fname_open_hit) err_raise(ERR_FILE_ALREADY_OPEN);
  FileCloser closer{index};
  uint32_t size = file_size(index);
  if (size != FRM_IMAGE_SIZE) err_raise(ERR_BAD_REPORT_FORM);
  uint8_t bytes[FRM_IMAGE_SIZE];
  file_seek_direct(index, 0, 0);
  if (file_read_direct(index, bytes, FRM_IMAGE_SIZE) != FRM_IMAGE_SIZE) err_raise(ERR_BAD_REPORT_FORM);
  if (int error = frm_check(bytes, FRM_IMAGE_SIZE)) err_raise(error);
  std::memcpy(image.bytes, bytes, sizeof bytes);
}

void frm_save(const char* name, const ReportFormImage& image) {
  NewFile out;
  new_file_begin(out, name, false);
  new_file_check_target(out);
  {
    int index = file_open(out.work, FILE_CREATE | FILE_EXCLUSIVE | FILE_QUIET);
    if (index < 0) err_raise(ERR_FILE_CREATE);
    FileCloser closer{index};
    if (file_write_direct(index, image.bytes, FRM_IMAGE_SIZE) != FRM_IMAGE_SIZE) err_raise(ERR_FILE_WRITE);
    file_commit(index);
    closer.index = -1;
    file_close(index);
  }
  new_file_place(out, false);
}
