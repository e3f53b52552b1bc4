// prnsetup: the printer set-up program for the "СМ 6337" printer: its
// settings, its menu and its main block.
#pragma once
#include <cstdint>

#include "prnsetup/kit_menu.h"
#include "prnsetup/printer_port.h"

// The key each menu item carries; 14 is not used.
enum PrinterMenuKey : uint32_t {
  PRN_KEY_FONT = 1,
  PRN_KEY_SPACING = 2,
  PRN_KEY_FORMAT = 3,
  PRN_KEY_TEST = 4,
  PRN_KEY_EXIT = 5,
  PRN_KEY_PICA = 6,
  PRN_KEY_PICA_NLQ = 7,
  PRN_KEY_PICA_DOUBLE = 8,
  PRN_KEY_ELITE = 9,
  PRN_KEY_ELITE_NLQ = 10,
  PRN_KEY_ELITE_DOUBLE = 11,
  PRN_KEY_CONDENSED = 12,
  PRN_KEY_CONDENSED_DOUBLE = 13,
  PRN_KEY_SPACING_1 = 15,
  PRN_KEY_SPACING_15 = 16,
  PRN_KEY_SPACING_FREE = 17,
  PRN_KEY_LEFT_MARGIN = 18,
  PRN_KEY_RIGHT_MARGIN = 19,
  PRN_KEY_ALT_TABLE = 20,
  PRN_KEY_INITIAL = 21,
};

struct PrinterSettings {
  PrinterPort PrinterFile{};
  int16_t LeftMargin = 0;     // 0 .. 250
  int16_t RightMargin = 255;  // 1 .. 255
  double LineInterval = 1.0;  // 0.5 .. 7.0, in single spacings
  int16_t LinesPerSheet = 0;
  bool abandoned = false;  // set by the entries; nobody looks at it
};

// Exit status of prn_main when the keyboard input ended before "Выход".
inline constexpr int PRN_STATUS_NO_INPUT = 1;

// Runs the program on the installed kit backend and `s.PrinterFile`; 0 after
// "Выход", PRN_STATUS_NO_INPUT when the input ended.
int prn_main(PrinterSettings& s);
void prn_build_menu(KitMenu& m);
// Acts on a chosen key: the entry it needs, then its sequence to the printer.
void prn_act(PrinterSettings& s, uint32_t key);
