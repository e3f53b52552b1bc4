// prnsetup screen kit: framed windows that keep the cells under them.
#pragma once
#include <array>
#include <string_view>
#include <vector>

#include "prnsetup/kit_screen.h"

// Frame characters in the order the program gives them: upper-left,
// lower-left, upper-right, lower-right, horizontal, vertical.
using KitFrame = std::array<unsigned char, 6>;
enum KitFramePart { KIT_UL, KIT_LL, KIT_UR, KIT_LR, KIT_HORIZ, KIT_VERT };

struct KitWindow {
  int col = 1, row = 1, width = 0, height = 0;  // (col,row): upper-left frame corner
  bool open = false;
  std::vector<KitCell> under;
};

// Saves the cells under the window (once; an open window is only redrawn).
void kit_window_open(KitWindow& w);
// Frame, header centred on the top line, inside blank in fill_attr.
void kit_window_draw(const KitWindow& w, const KitFrame& frame, unsigned char frame_attr,
                     unsigned char fill_attr, std::string_view header, unsigned char header_attr);
// Puts back what was under the window.
void kit_window_close(KitWindow& w);
