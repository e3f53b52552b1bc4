// prnsetup: the program's main block, menu and actions.
#include "prnsetup/prnsetup.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "prnsetup/cp866.h"
#include "prnsetup/kit_edit.h"
#include "prnsetup/kit_screen.h"

using namespace std::literals;

// Builds a two-level menu from one flat table, runs it in a loop and turns the chosen key into
// bytes written to the printer port. prn_main sets the starting values, sends two start-up
// sequences, then alternates kit_menu_run and prn_act until the exit item is chosen or the input
// ends. prn_act looks the key up in PRN_ACTIONS, which gives either fixed bytes or an entry
// function that asks for a number and builds the sequence from it. PrinterSettings carries the
// port and the entered values through these calls.
static constexpr KitFrame DOUBLE_FRAME = {0xC9, 0xC8, 0xBB, 0xBC, 0xCD, 0xBA};
static constexpr KitFrame SUB_FRAME = {0xD5, 0xD4, 0xB8, 0xBE, 0xCD, 0xB3};
static constexpr KitColours BAR_COLOURS = {0x0E, 0x4E, 0x03, 0x1E, 0x0B, 0x0E, 0x19, 0x78};
static constexpr KitColours SUB_COLOURS = {0x0A, 0x2E, 0x03, 0x1E, 0x0B, 0x0E, 0x19, 0x78};

struct MenuRow {
  bool on_bar;
  std::string_view text;
  int position;
  PrinterMenuKey key;
  std::string_view help;
};

// Row order matters: a row with on_bar false goes into the sub menu of the nearest bar row above
// it. A bar position is the previous one plus the previous text's length plus 2: 1 + 5 + 2 = 8,
// then 8 + 8 + 2 = 18.
static constexpr MenuRow MENU_ROWS[] = {
    {true, "Шрифт"_cp866, 1, PRN_KEY_FONT, ""},
    {false, "Пика (шаг 2.54 мм)"_cp866, 1, PRN_KEY_PICA, ""},
    {false, "Пика + NLQ"_cp866, 2, PRN_KEY_PICA_NLQ, ""},
    {false, "Пика + Двойная печать"_cp866, 3, PRN_KEY_PICA_DOUBLE, ""},
    {false, "Элита (шаг 2.117 мм)"_cp866, 4, PRN_KEY_ELITE, ""},
    {false, "Элита + NLQ"_cp866, 5, PRN_KEY_ELITE_NLQ, ""},
    {false, "Элита + Двойная печать"_cp866, 6, PRN_KEY_ELITE_DOUBLE, ""},
    {false, "Уплотненная печать (шаг 1.454 мм)"_cp866, 7, PRN_KEY_CONDENSED, ""},
    {false, "Уплотненная + Двойная печать"_cp866, 8, PRN_KEY_CONDENSED_DOUBLE, ""},
    {false, "Альтернативная кодировка"_cp866, 9, PRN_KEY_ALT_TABLE, "Принята по умолчанию"_cp866},
    {false, "Исходное состояние"_cp866, 10, PRN_KEY_INITIAL, "Отмена альтернативной кодировки"_cp866},
    {true, "Интервал"_cp866, 8, PRN_KEY_SPACING, "Расстояние между строк"_cp866},
    {false, "1.0", 1, PRN_KEY_SPACING_1, "57 строк на лист"_cp866},
    {false, "1.5", 2, PRN_KEY_SPACING_15, "38 строк на лист"_cp866},
    {false, " ?", 3, PRN_KEY_SPACING_FREE, "Произвольный интервал (0.6 ... 7.0)"_cp866},
    {true, "Формат"_cp866, 18, PRN_KEY_FORMAT, "Левая и правая границы строки (к-во символов)"_cp866},
    {false, "Левая граница        "_cp866, 1, PRN_KEY_LEFT_MARGIN, ""},
    {false, "Правая граница"_cp866, 2, PRN_KEY_RIGHT_MARGIN, ""},
    {true, "Проба"_cp866, 26, PRN_KEY_TEST, "Распечатать пример выбранного шрифта"_cp866},
    {true, "Выход"_cp866, 33, PRN_KEY_EXIT, "Выход из программы"_cp866},
};

// Where each bar item's sub menu opens (column, row).
struct SubPlace {
  PrinterMenuKey owner;
  int col, row;
};
static constexpr SubPlace SUB_PLACES[] = {
    {PRN_KEY_FONT, 1, 5}, {PRN_KEY_SPACING, 24, 5}, {PRN_KEY_FORMAT, 27, 5}};

void prn_build_menu(KitMenu& m) {
  kit_menu_new(m);
  kit_menu_open_sub(m, KIT_HORIZONTAL, 16, 3, 1, DOUBLE_FRAME, BAR_COLOURS, "принтер СМ 6337"_cp866);
  bool sub_open = false;
  for (const MenuRow& r : MENU_ROWS) {
    // The open sub menu must be closed before the next bar item is added, or that item would land
    // inside it.
    if (r.on_bar && sub_open) {
      kit_menu_close_sub(m);
      sub_open = false;
    }
    kit_menu_add_item(m, r.text, r.position, 1, r.key, r.help);
    // A bar row without an entry in SUB_PLACES, such as the test and exit items, opens nothing and
    // leaves sub_open false.
    if (!r.on_bar) continue;
    for (const SubPlace& p : SUB_PLACES) {
      if (p.owner != r.key) continue;
      kit_menu_open_sub(m, KIT_VERTICAL, p.col, p.row, 1, SUB_FRAME, SUB_COLOURS, "");
      sub_open = true;
    }
  }
  // With the present table this does nothing, as the last two rows open no sub menu; it matters
  // once the table ends in sub menu rows. The call after it closes the bar.
  if (sub_open) kit_menu_close_sub(m);
  kit_menu_close_sub(m);
  kit_menu_reset(m);
}

// One write statement to the printer.
static bool prn_send(PrinterSettings& s, std::string_view bytes) {
  return s.PrinterFile.write(s.PrinterFile.ctx, bytes);
}

static constexpr unsigned char PRN_ENTRY_ATTR = 0xDF;

static void entry_free_spacing(PrinterSettings& s) {
  kit_cursor_show_normal();
  kit_edit_real({" ", 8, 25, 3, PRN_ENTRY_ATTR, PRN_ENTRY_ATTR}, 1, 0.5, 7.0, s.abandoned, s.LineInterval);
  kit_cursor_hide();
  // The last byte is the interval times 36, rounded: 1.0 gives 36 (0x24) and 1.5 gives 54 (0x36),
  // matching the fixed rows in PRN_ACTIONS. The upper bound of 7.0 gives 252, which still fits one
  // byte.
  const char seq[] = {0x1B, 0x33, char(std::lround(s.LineInterval * 36))};
  prn_send(s, {seq, sizeof seq});
  // 57 lines at single spacing is the base: 1.5 gives 38, 7.0 gives 8 and 0.5 gives 114, so three
  // digits are enough. The lower bound also keeps the divisor away from zero.
  s.LinesPerSheet = int16_t(std::lround(57 / s.LineInterval));
  kit_cursor_goto(1, 22);
  char count[8];
  std::snprintf(count, sizeof count, "%3d", s.LinesPerSheet);
  kit_console_write(count);
  kit_console_write(" строк на лист\r\n"_cp866);
}

// Shared by both margins, which differ in screen row, bounds and command byte. Bounds must stay
// within 0 to 255, because the value goes out as a single byte.
static void entry_margin(PrinterSettings& s, int row, int16_t lo, int16_t hi, int16_t& value, char command) {
  kit_cursor_show_normal();
  kit_edit_int({" ", row, 45, 3, PRN_ENTRY_ATTR, PRN_ENTRY_ATTR}, lo, hi, s.abandoned, value);
  kit_cursor_hide();
  const char seq[] = {0x1B, command, char(value & 0xFF)};
  prn_send(s, {seq, sizeof seq});
}

static void entry_left_margin(PrinterSettings& s) { entry_margin(s, 6, 0, 250, s.LeftMargin, 0x6C); }

static void entry_right_margin(PrinterSettings& s) { entry_margin(s, 7, 1, 255, s.RightMargin, 0x51); }

// A key's fixed sequence, or the entry that builds and sends one.
struct PrnAction {
  PrinterMenuKey key;
  std::string_view bytes;
  void (*entry)(PrinterSettings&);
};

// The sv suffix is needed because the sequences contain zero bytes; a length taken from a plain
// literal would stop at the first one. In the font rows the last byte adds up: 0x01 elite, 0x04
// condensed, 0x10 double, so elite with double is 0x11.
static constexpr PrnAction PRN_ACTIONS[] = {
    {PRN_KEY_TEST, "Proba Проба #1 \r\n"_cp866, nullptr},
    {PRN_KEY_PICA, "\x1B\x78\x00\x1B\x21\x00"sv, nullptr},
    {PRN_KEY_PICA_NLQ, "\x1B\x78\x01\x1B\x21\x00"sv, nullptr},
    {PRN_KEY_PICA_DOUBLE, "\x1B\x78\x00\x1B\x21\x10"sv, nullptr},
    {PRN_KEY_ELITE, "\x1B\x78\x00\x1B\x21\x01"sv, nullptr},
    {PRN_KEY_ELITE_NLQ, "\x1B\x78\x01\x1B\x21\x01"sv, nullptr},
    {PRN_KEY_ELITE_DOUBLE, "\x1B\x78\x00\x1B\x21\x11"sv, nullptr},
    {PRN_KEY_CONDENSED, "\x1B\x78\x00\x1B\x21\x04"sv, nullptr},
    {PRN_KEY_CONDENSED_DOUBLE, "\x1B\x78\x00\x1B\x21\x14"sv, nullptr},
    {PRN_KEY_SPACING_1, "\x1B\x33\x24"sv, nullptr},
    {PRN_KEY_SPACING_15, "\x1B\x33\x36"sv, nullptr},
    {PRN_KEY_SPACING_FREE, "", entry_free_spacing},
    {PRN_KEY_LEFT_MARGIN, "", entry_left_margin},
    {PRN_KEY_RIGHT_MARGIN, "", entry_right_margin},
    {PRN_KEY_ALT_TABLE, "\x1B\x52\x0F"sv, nullptr},
    {PRN_KEY_INITIAL, "\x1B\x40"sv, nullptr},
};

// Keys without a row, such as the bar items that own a sub menu and the exit item, do nothing
// here, so prn_main can pass on the exit key before testing it.
void prn_act(PrinterSettings& s, uint32_t key) {
  for (const PrnAction& a : PRN_ACTIONS) {
    if (a.key != key) continue;
    if (a.entry) a.entry(s);
    else prn_send(s, a.bytes);  // later write errors are not looked at
    return;
  }
}

// Warns until a key is waiting; the key is left for the menu. The end of the
// input also ends it, since no key can come any more.
static void warn_printer_off() {
  do {
    kit_console_write("Включите принтер !   "_cp866);
    kit_sound_on(1500);
    kit_delay_ms(500);
    kit_sound_off();
    kit_sound_on(220);
    kit_delay_ms(500);
    kit_sound_off();
  } while (!kit_key_waiting());
}

int prn_main(PrinterSettings& s) {
  s.LineInterval = 1.0;
  s.LeftMargin = 0;
  s.RightMargin = 255;
  // This first write doubles as the test whether the printer answers; a failure starts the
  // warning, and the program goes on afterwards.
  if (!prn_send(s, "\x1B\x40"sv)) warn_printer_off();
  // Must follow the reset above: those bytes are the same as for PRN_KEY_INITIAL, which cancels
  // the alternative table selected here.
  prn_send(s, "\x1B\x52\x0F"sv);
  kit_screen_clear();
  KitMenu menu;
  prn_build_menu(menu);
  uint32_t key = 0;
  do {
    unsigned char letter = 0;
    key = kit_menu_run(menu, &letter);
    if (key == KIT_MENU_EOF) {
      kit_menu_erase(menu);
      return PRN_STATUS_NO_INPUT;
    }
    prn_act(s, key);
  } while (key != PRN_KEY_EXIT);
  kit_menu_erase(menu);
  return 0;
}
