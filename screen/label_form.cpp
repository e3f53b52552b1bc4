// Label forms and the .LBL file.
//
// The file is one fixed image of LABEL_FILE_SIZE (1040) bytes:
//
//   offset  size  contents
//   0       4     "VLBL"
//   4       1     layout version, 1
//   5       1     label width in characters, 1..120
//   6       1     label height in lines, 1..16
//   7       1     left margin, 0..120
//   8       1     blank lines between rows of labels, 0..16
//   9       1     spaces between labels side by side, 0..120
//   10      1     labels across, 1..5
//   11      5     zero
//   16      16*64 the content lines: an expression of up to 63 characters
//                 (CP866, no control codes), zero-padded; the lines behind
//                 the label's height are empty
//
// The reader takes nothing else: a shorter or longer file, another
// signature, a value out of its range, a line without its zero byte or with
// bytes behind it is a damaged file; a row of labels with its margin wider
// than LABEL_PAGE_WIDTH is refused as too wide.
#include "screen/label_form.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/error_raise.h"
#include "base/guards.h"
#include "engine/new_file.h"
#include "services/file_names.h"
#include "services/file_table.h"

namespace {

constexpr char SIGNATURE[4] = {'V', 'L', 'B', 'L'};
constexpr int VERSION = 1;
constexpr int CONTENTS_AT = 16;

struct Limit {
  int LabelForm::*value;
  int min, max;
};

constexpr Limit LIMITS[] = {
    {&LabelForm::width, 1, LABEL_WIDTH_MAX},           {&LabelForm::height, 1, LABEL_LINES},
    {&LabelForm::margin, 0, LABEL_MARGIN_MAX},         {&LabelForm::gap_lines, 0, LABEL_GAP_LINES_MAX},
    {&LabelForm::gap_spaces, 0, LABEL_GAP_SPACES_MAX}, {&LabelForm::across, 1, LABEL_ACROSS_MAX},
};

// A content line as stored: its text, a zero byte and zeros to the end.
bool line_sound(const uint8_t* p) {
  int n = 0;
  while (n < LABEL_EXPR_SIZE && p[n]) {
    if (p[n] < ' ') return false;
    ++n;
  }
  if (n == LABEL_EXPR_SIZE) return false;
  return std::all_of(p + n, p + LABEL_EXPR_SIZE, [](uint8_t b) { return b == 0; });
}

}  // namespace

int label_row_width(const LabelForm& form) {
  return form.margin + form.across * form.width + (form.across - 1) * form.gap_spaces;
}

int label_check(const LabelForm& form) {
  for (const Limit& l : LIMITS)
    if (form.*l.value < l.min || form.*l.value > l.max) return ERR_OUT_OF_RANGE;
  return label_row_width(form) > LABEL_PAGE_WIDTH ? ERR_LABEL_TOO_WIDE : 0;
}

void label_to_image(const LabelForm& form, uint8_t* image) {
  std::memset(image, 0, LABEL_FILE_SIZE);
  std::memcpy(image, SIGNATURE, sizeof SIGNATURE);
  image[4] = VERSION;
  int i = 5;
  for (const Limit& l : LIMITS) image[i++] = uint8_t(form.*l.value);
  for (int k = 0; k < form.height && k < LABEL_LINES; ++k) {
    size_t n = strnlen(form.lines[k], LABEL_EXPR_SIZE - 1);
    std::memcpy(image + CONTENTS_AT + k * LABEL_EXPR_SIZE, form.lines[k], n);
  }
}

int label_from_image(const uint8_t* image, size_t size, LabelForm& form) {
  if (size != size_t(LABEL_FILE_SIZE) || std::memcmp(image, SIGNATURE, sizeof SIGNATURE) != 0 ||
      image[4] != VERSION)
    return ERR_BAD_LABEL_FILE;
  if (!std::all_of(image + 11, image + CONTENTS_AT, [](uint8_t b) { return b == 0; }))
    return ERR_BAD_LABEL_FILE;
  LabelForm f;
  int i = 5;
  for (const Limit& l : LIMITS) f.*l.value = image[i++];
  for (const Limit& l : LIMITS)
    if (f.*l.value < l.min || f.*l.value > l.max) return ERR_BAD_LABEL_FILE;
  for (int k = 0; k < LABEL_LINES; ++k) {
    const uint8_t* p = image + CONTENTS_AT + k * LABEL_EXPR_SIZE;
    if (!line_sound(p) || (k >= f.height && p[0])) return ERR_BAD_LABEL_FILE;
    std::memcpy(f.lines[k], p, LABEL_EXPR_SIZE);
  }
  if (int e = label_check(f)) return e;
  form = f;
  return 0;
}

int label_read(char* name, LabelForm& form) {
  int file = fname_open(name, "LBL", FILE_READ_ONLY | FILE_QUIET);
  if (file < 0) return ERR_FILE_NOT_FOUND;
  bool shared = fname_open_hit != 0;  // a file the program holds open stays open
  AtExit close([&] {
    if (!shared) file_close(file);
  });
  // One byte more than a form shows a file that is too long.
  std::array<uint8_t, LABEL_FILE_SIZE + 1> image{};
  file_seek_direct(file, 0, 0);
  uint32_t n = file_read_direct(file, image.data(), uint32_t(image.size()));
  return label_from_image(image.data(), n, form);
}

void label_write(const char* name, const LabelForm& form) {
  std::array<uint8_t, LABEL_FILE_SIZE> image{};
  label_to_image(form, image.data());
  NewFile f;
  new_file_begin(f, name, false);
  new_file_check_target(f);
  {
    int file = file_open(f.work, FILE_CREATE | FILE_WRITE_ONLY | FILE_EXCLUSIVE);
    AtExit close([&] { file_close(file); });
    if (file_write_direct(file, image.data(), uint32_t(image.size())) != image.size())
      err_raise(ERR_FILE_WRITE);
    file_commit(file);
  }
  new_file_place(f, false);
}
