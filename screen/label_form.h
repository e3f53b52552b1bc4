// Label forms: the layout of a sheet of labels (label width and height, left
// margin, lines and spaces between labels, labels across) and up to 16
// content lines of expressions; the .LBL file that holds one, its reader
// (which refuses a damaged file and labels wider than the page) and writer.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int LABEL_LINES = 16;      // content lines, and the tallest label
inline constexpr int LABEL_EXPR_SIZE = 64;  // a content expression: 63 characters and the NUL
inline constexpr int LABEL_WIDTH_MAX = 120;
inline constexpr int LABEL_MARGIN_MAX = 120;
inline constexpr int LABEL_GAP_LINES_MAX = 16;
inline constexpr int LABEL_GAP_SPACES_MAX = 120;
inline constexpr int LABEL_ACROSS_MAX = 5;
// A row of labels with its margin fits a wide printer line.
inline constexpr int LABEL_PAGE_WIDTH = 132;
inline constexpr int LABEL_FILE_SIZE = 16 + LABEL_LINES * LABEL_EXPR_SIZE;

struct LabelForm {
  int width = 35;
  int height = 5;
  int margin = 0;
  int gap_lines = 1;
  int gap_spaces = 0;
  int across = 1;
  char lines[LABEL_LINES][LABEL_EXPR_SIZE] = {};
};

// The width a row of labels takes on the page, margin included.
int label_row_width(const LabelForm& form);
// 0 when the layout is usable, else the error number: 305 for a value out
// of its range, 166 for a row of labels wider than the page.
int label_check(const LabelForm& form);

// The file image of a form (LABEL_FILE_SIZE bytes).
void label_to_image(const LabelForm& form, uint8_t* image);
// A form from a file image: 0, or the error number (165 for a damaged or
// too short image, 166 for labels wider than the page).
int label_from_image(const uint8_t* image, size_t size, LabelForm& form);

// Reads the form file `name` (completed with LBL, searched along SET PATH):
// 0, 120 when it is not found, or the reader's error.
int label_read(char* name, LabelForm& form);
// Writes the form to the full name given: under a work name first, then in
// place of the old file. Raises on failure.
void label_write(const char* name, const LabelForm& form);
