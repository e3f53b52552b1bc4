// Report forms: the report form image (fixed fields, the string pool of up to
// 55 zero-terminated strings, the column records, the group fields, and our
// page and column settings), the five routines that keep the pool tidy and
// split a heading into lines, and the report form file (.FRM) that holds the
// image byte for byte: read with every field checked, written whole.
#pragma once
#include <cstdint>

// clang-format off
inline constexpr int FRM_IMAGE_SIZE    = 1984;  // the image, and the file
inline constexpr int FRM_STRINGS       = 55;    // string numbers 0..54
inline constexpr int FRM_POOL_SIZE     = 1452;
inline constexpr int FRM_MAX_COLUMNS   = 23;    // column records end at byte 1960
inline constexpr int FRM_MAX_WIDTH     = 254;   // a column's width
inline constexpr int FRM_MAX_DECIMALS  = 15;
inline constexpr int FRM_MAX_PAGE      = 255;   // page width, lines per page
inline constexpr int FRM_TEXT_MAX      = 254;   // a string without its zero byte
inline constexpr int FRM_NO_STRING     = -1;

// Byte offsets in the image.
inline constexpr int FRM_MARK          = 0;     // FRM_FORMAT_MARK
inline constexpr int FRM_POOL_USED     = 2;
inline constexpr int FRM_LENGTHS       = 4;     // 55 words
inline constexpr int FRM_OFFSETS       = 114;   // 55 words
inline constexpr int FRM_POOL          = 224;
inline constexpr int FRM_PAGE_WIDTH    = 1676;
inline constexpr int FRM_LEFT_MARGIN   = 1678;
inline constexpr int FRM_PAGE_LINES    = 1680;
inline constexpr int FRM_PAGE_FLAGS    = 1682;
inline constexpr int FRM_COLUMNS       = 1684;
inline constexpr int FRM_COLUMN_SIZE   = 12;
inline constexpr int FRM_GROUP_FLAGS   = 1960;  // one byte per group level
inline constexpr int FRM_GROUPS        = 1964;  // five string numbers, FrmGroupString
inline constexpr int FRM_COLUMN_COUNT  = 1982;

// Inside a column record.
inline constexpr int FRM_COL_CONTENTS  = 0;     // string number
inline constexpr int FRM_COL_HEADING   = 2;     // string number
inline constexpr int FRM_COL_WIDTH     = 4;
inline constexpr int FRM_COL_DECIMALS  = 6;
inline constexpr int FRM_COL_FLAGS     = 8;     // byte: FRM_COLUMN_TOTALS
// clang-format on

inline constexpr uint16_t FRM_FORMAT_MARK = 0x4D46;  // "FM"

enum FrmGroupString : int {
  FRM_TITLE = 0,  // the page title, up to four lines split by ";"
  FRM_GROUP1_EXPR = 1,
  FRM_GROUP1_HEADING = 2,
  FRM_GROUP2_EXPR = 3,
  FRM_GROUP2_HEADING = 4,
};

enum FrmPageFlags : uint16_t {
  FRM_DOUBLE_SPACE = 1,
  FRM_EJECT_BEFORE = 2,
  FRM_EJECT_AFTER = 4,
  FRM_PLAIN = 8,
};
enum FrmGroupFlags : uint8_t {
  FRM_SUMMARY_ONLY = 1,  // no detail lines below this level
  FRM_GROUP_EJECT = 2,   // a new page after each group of this level
};
enum FrmColumnFlags : uint8_t { FRM_COLUMN_TOTALS = 1 };

struct ReportFormImage {
  uint8_t bytes[FRM_IMAGE_SIZE];
};

// Little-endian words of the image.
int frm_word(const ReportFormImage& image, int offset);
void frm_set_word(ReportFormImage& image, int offset, int value);
// A column record's word or a group string number, -1 for "none".
int frm_column_word(const ReportFormImage& image, int column, int field);
void frm_set_column_word(ReportFormImage& image, int column, int field, int value);
int frm_group_string(const ReportFormImage& image, int which);
void frm_set_group_string(ReportFormImage& image, int which, int n);

// The five routines. A string counts as used when n is not -1, it has a
// length and its first character is not zero.
int frm_string_used(int n, const ReportFormImage& image);
// Stores length + 1 bytes (text and a zero byte) as string n at the end of
// the pool: 1 stored, 0 no room (nothing changed). What n held before is
// not looked at: the caller deletes it first.
int frm_add_string(const char* text, int length, int n, ReportFormImage& image);
void frm_delete_string(int n, ReportFormImage& image);
// The first string number no column or group uses, -1 when every one is
// used; references to strings not in use become -1.
int frm_usage_map(ReportFormImage& image);
// Appends line 1..4 of the ";"-separated heading to line (which the caller
// zeroed). work needs room for the heading and two bytes. A heading of more
// than four lines is cut to four in place, with a message and a key.
void frm_split_heading(char* heading, char* line, char* work, int line_number);

// String n's text ("" when unused); the string the reference word at
// ref_offset names.
const char* frm_string(const ReportFormImage& image, int n);
const char* frm_string_at(const ReportFormImage& image, int ref_offset);
// Puts text into the string that *ref names (a free number when it is -1;
// an empty text deletes it and sets -1). 0 when the pool has no room for it
// (the old text stays).
int frm_put_string(ReportFormImage& image, int ref_offset, const char* text);

// Compiles a form's expression text into code (FRM_CODE_SIZE bytes): its
// length, or -n for error n (200 when the text is not one expression).
inline constexpr int FRM_CODE_SIZE = 256;
int frm_compile(const char* text, uint8_t* code);

// An empty form: 80 columns, no margin, 58 lines a page, no columns.
void frm_init(ReportFormImage& image);
// Checks an image read from outside: 0, or ERR_BAD_REPORT_FORM.
int frm_check(const uint8_t* bytes, long size);
// Reads the form file (default extension FRM, SET PATH searched); raises
// 120 when it is missing and ERR_BAD_REPORT_FORM when it is damaged.
void frm_load(char* name, ReportFormImage& image);
// Writes the image as the file name (completed already), under a work name
// first so that a failed write leaves the old form as it was.
void frm_save(const char* name, const ReportFormImage& image);
