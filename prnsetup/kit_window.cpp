// prnsetup screen kit: framed windows.
#include "prnsetup/kit_window.h"

// Opening copies the cells beneath into under row by row, and closing writes them back in the same
// order. The position and size must therefore stay unchanged while the window is open, and
// overlapping windows must be closed in reverse order of opening. Drawing saves nothing, so it has
// to come after opening.
void kit_window_open(KitWindow& w) {
  if (w.open) return;
  w.under.clear();
  for (int r = w.row; r < w.row + w.height; ++r)
    for (int c = w.col; c < w.col + w.width; ++c) w.under.push_back(kit_cell(c, r));
  w.open = true;
}

void kit_window_close(KitWindow& w) {
  if (!w.open) return;
  std::size_t i = 0;
  for (int r = w.row; r < w.row + w.height; ++r)
    for (int c = w.col; c < w.col + w.width; ++c) kit_cell(c, r) = w.under[i++];
  w.open = false;
}

void kit_window_draw(const KitWindow& w, const KitFrame& frame, unsigned char frame_attr,
                     unsigned char fill_attr, std::string_view header, unsigned char header_attr) {
  int right = w.col + w.width - 1, bottom = w.row + w.height - 1;
  kit_fill(w.col + 1, w.row + 1, w.width - 2, w.height - 2, ' ', fill_attr);
  kit_fill(w.col + 1, w.row, w.width - 2, 1, frame[KIT_HORIZ], frame_attr);
  kit_fill(w.col + 1, bottom, w.width - 2, 1, frame[KIT_HORIZ], frame_attr);
  kit_fill(w.col, w.row + 1, 1, w.height - 2, frame[KIT_VERT], frame_attr);
  kit_fill(right, w.row + 1, 1, w.height - 2, frame[KIT_VERT], frame_attr);
  kit_cell(w.col, w.row) = {frame[KIT_UL], frame_attr};
  kit_cell(w.col, bottom) = {frame[KIT_LL], frame_attr};
  kit_cell(right, w.row) = {frame[KIT_UR], frame_attr};
  kit_cell(right, bottom) = {frame[KIT_LR], frame_attr};
  // A header too wide for the space between the corners is left out, not cut. With width 20 and 5
  // characters it starts at w.col + 7, the odd spare cell falling on the right.
  if (!header.empty() && int(header.size()) <= w.width - 2)
    kit_put_text(w.col + (w.width - int(header.size())) / 2, w.row, header, header_attr);
}
