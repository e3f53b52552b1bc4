// prnsetup sessions on the virtual kit: what reaches the printer for every
// menu choice, the entries and their limits, the warning loop, the menu keys
// and the screen layout.
#include <gtest/gtest.h>

#include "tests/prnsetup/session.h"

namespace {

struct Case {
  const char* keys;
  const char* bytes;  // hex of what follows the start-up writes
  int status;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.keys; }

class Choice : public ::testing::TestWithParam<Case> {};

TEST_P(Choice, SendsExactlyItsSequence) {
  kit_virtual_start();
  script(GetParam().keys);
  Session s;
  run_session(s);
  ASSERT_GE(s.printer.writes.size(), 2u);
  EXPECT_EQ(hex(s.printer.writes[0]), "1B 40");
  EXPECT_EQ(hex(s.printer.writes[1]), "1B 52 0F");
  EXPECT_EQ(hex(s.after_start()), GetParam().bytes);
  EXPECT_EQ(s.status, GetParam().status);
}

// The Шрифт items by their row, then Интервал, Формат, Проба.
INSTANTIATE_TEST_SUITE_P(
    EveryItem, Choice,
    ::testing::Values(
        Case{"в", "", 0}, Case{"ш⏎в", "1B 78 00 1B 21 00", 0}, Case{"ш↓⏎в", "1B 78 01 1B 21 00", 0},
        Case{"ш↓↓⏎в", "1B 78 00 1B 21 10", 0}, Case{"ш↓↓↓⏎в", "1B 78 00 1B 21 01", 0},
        Case{"ш↓↓↓↓⏎в", "1B 78 01 1B 21 01", 0}, Case{"ш↓↓↓↓↓⏎в", "1B 78 00 1B 21 11", 0},
        Case{"ш↓↓↓↓↓↓⏎в", "1B 78 00 1B 21 04", 0}, Case{"ш↓↓↓↓↓↓↓⏎в", "1B 78 00 1B 21 14", 0},
        Case{"ш↓↓↓↓↓↓↓↓⏎в", "1B 52 0F", 0}, Case{"ш↓↓↓↓↓↓↓↓↓⏎в", "1B 40", 0}, Case{"и⏎в", "1B 33 24", 0},
        Case{"и↓⏎в", "1B 33 36", 0}, Case{"пв", "50 72 6F 62 61 20 8F E0 AE A1 A0 20 23 31 20 0D 0A", 0},
        // Each choice is one write; the menu resumes on the last item.
        Case{"ш↓⏎⎋пв", "1B 78 01 1B 21 00 50 72 6F 62 61 20 8F E0 AE A1 A0 20 23 31 20 0D 0A", 0},
        Case{"ш⏎⏎в", "1B 78 00 1B 21 00 1B 78 00 1B 21 00", 0}));

// Selection letters in either case, duplicates, arrows, Esc; only Выход ends.
INSTANTIATE_TEST_SUITE_P(
    MenuKeys, Choice,
    ::testing::Values(Case{"В", "", 0}, Case{"Ш⏎в", "1B 78 00 1B 21 00", 0}, Case{"И⏎В", "1B 33 24", 0},
                      Case{"Пв", "50 72 6F 62 61 20 8F E0 AE A1 A0 20 23 31 20 0D 0A", 0},
                      Case{"шп⏎в", "1B 78 01 1B 21 00", 0},  // shared letter moves on
                      Case{"шэээ⏎в", "1B 78 00 1B 21 11", 0},
                      Case{"шА", "1B 52 0F", 1},  // unique letter chooses
                      Case{"ши", "1B 40", 1},     // sub menu letter first
                      Case{"ш↑⏎в", "1B 40", 0},   // wraps to the last item
                      Case{"→→→⏎в", "50 72 6F 62 61 20 8F E0 AE A1 A0 20 23 31 20 0D 0A", 0},
                      Case{"←⏎", "", 0},              // wraps to Выход
                      Case{"ш→⏎в", "1B 33 24", 0},    // Right opens the next sub menu
                      Case{"ш⎋→⏎⏎в", "1B 33 24", 0},  // Esc goes back to the bar
                      Case{"→↓↓⏎в", "1B 33 36", 0},   // Down opens the sub menu
                      Case{"⎋\x03ш⎋⎋фф", "", 1},      // nothing else ends the program
                      Case{"ш", "", 1}));

struct EntryCase {
  const char* keys;
  const char* bytes;
  const char* row22;  // "" when nothing is written there
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.keys; }

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, SendsTheValueAndRefusesOutsideTheLimits) {
  kit_virtual_start();
  script(GetParam().keys);
  script("в");
  Session s;
  run_session(s);
  EXPECT_EQ(hex(s.after_start()), GetParam().bytes);
  EXPECT_EQ(screen_row(kit_screen, 22), GetParam().row22);
  EXPECT_EQ(s.status, 0);
}

// " ?" is the third spacing item; the blank is its selection letter.
INSTANTIATE_TEST_SUITE_P(
    FreeSpacing, Entry,
    ::testing::Values(EntryCase{"и 2.0⏎", "1B 33 48", " 29 строк на лист"},  // 28.5 rounds up
                      EntryCase{"и 0.5⏎", "1B 33 12", "114 строк на лист"},
                      EntryCase{"и 7.0⏎", "1B 33 FC", "  8 строк на лист"},
                      EntryCase{"и 6⏎", "1B 33 D8", " 10 строк на лист"},    // 9.5 rounds up
                      EntryCase{"и .55⏎", "1B 33 14", "104 строк на лист"},  // kept as typed
                      EntryCase{"и ⎋", "1B 33 24", " 57 строк на лист"},
                      EntryCase{"и 0.4⏎⎋", "1B 33 24", " 57 строк на лист"},
                      EntryCase{"и 7.1⏎⎋", "1B 33 24", " 57 строк на лист"},
                      EntryCase{"и ⌫⌫⌫⏎⎋", "1B 33 24", " 57 строк на лист"},  // empty refused
                      EntryCase{"и -.⏎⌫⌫5⏎", "1B 33 B4", " 11 строк на лист"},
                      // Fixed items leave the free value alone; a new entry starts from it.
                      EntryCase{"и 2.0⏎↑⏎↓⏎⎋", "1B 33 48 1B 33 36 1B 33 48", " 29 строк на лист"},
                      EntryCase{"и 2.0⏎ ⏎", "1B 33 48 1B 33 48", " 29 строк на лист"}));

INSTANTIATE_TEST_SUITE_P(
    Margins, Entry,
    ::testing::Values(EntryCase{"ф⏎250⏎", "1B 6C FA", ""}, EntryCase{"ф⏎0⏎", "1B 6C 00", ""},
                      EntryCase{"ф⏎251⏎⎋", "1B 6C 00", ""}, EntryCase{"ф⏎-1⏎⎋", "1B 6C 00", ""},
                      EntryCase{"ф⏎250⏎⏎⏎", "1B 6C FA 1B 6C FA", ""},  // starts from the last value
                      EntryCase{"ф↓⏎1⏎", "1B 51 01", ""}, EntryCase{"ф↓⏎255⏎", "1B 51 FF", ""},
                      EntryCase{"ф↓⏎0⏎⎋", "1B 51 FF", ""}, EntryCase{"ф↓⏎256⏎⎋", "1B 51 FF", ""},
                      EntryCase{"ф↓⏎⎋", "1B 51 FF", ""},
                      EntryCase{"ф⏎12x\x01⏎", "1B 6C 0C", ""}));  // other characters are ignored

TEST(Entry, RefusalBeepsAndSendsNothingUntilTheEntryEnds) {
  kit_virtual_start();
  kit_virtual.keep_screens = true;
  script("ф⏎251⏎");  // then the input ends inside the field
  Session s;
  run_session(s);
  ASSERT_FALSE(kit_virtual.sounds.empty());
  EXPECT_EQ(kit_virtual.sounds.front().hz, 880);
  // The refused text stays in the field while the editing goes on.
  std::string row = screen_row(entry_screen(6), 6);
  ASSERT_NE(row.find("251"), std::string::npos) << row;
  EXPECT_EQ(row.substr(row.find("251")), "251  │");
  // The end of input abandons the field: the old value is sent.
  EXPECT_EQ(hex(s.after_start()), "1B 6C 00");
  EXPECT_EQ(s.status, PRN_STATUS_NO_INPUT);
}

TEST(Entry, FieldsSitOverTheirItemsInTheEntryColours) {
  struct Where {
    const char* keys;
    int col, row;
    const char* shown;
  } fields[] = {{"и↑⏎", 25, 8, "1.0"}, {"ф⏎", 45, 6, "0"}, {"ф↓⏎", 45, 7, "255"}};
  for (const Where& w : fields) {
    SCOPED_TRACE(w.keys);
    kit_virtual_start();
    kit_virtual.keep_screens = true;
    script(w.keys);
    Session s;
    run_session(s);
    const KitScreen& scr = entry_screen(w.row);
    for (int c = w.col; c < w.col + 4; ++c) EXPECT_EQ(screen_cell(scr, c, w.row).attr, 0xDF);
    std::string field;
    for (int c = w.col; c < w.col + 4; ++c) field += char(screen_cell(scr, c, w.row).ch);
    EXPECT_EQ(field, std::string(" ") + w.shown + std::string(3 - strlen(w.shown), ' '));
  }
}

// The printer fails the first write and takes the later ones.
TEST(WarningLoop, RepeatsUntilAKeyAndLeavesTheKeyToTheMenu) {
  kit_virtual_start();
  kit_virtual.keep_screens = true;
  kit_virtual_key(0x82, 3500);  // "в" during the fourth pass
  Session s;
  s.printer.fail = {0};
  run_session(s);
  EXPECT_EQ(s.status, 0);  // the key chose Выход
  ASSERT_EQ(s.printer.writes.size(), 1u);
  EXPECT_EQ(hex(s.printer.writes[0]), "1B 52 0F");  // no second reset

  std::vector<KitSoundEvent> want;
  for (int p = 0; p < 4; ++p) {
    int64_t t = p * 1000;
    want.insert(want.end(), {{t, 1500}, {t + 500, 0}, {t + 500, 220}, {t + 1000, 0}});
  }
  ASSERT_EQ(kit_virtual.sounds.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(kit_virtual.sounds[i].at_ms, want[i].at_ms) << i;
    EXPECT_EQ(kit_virtual.sounds[i].hz, want[i].hz) << i;
  }

  // The passes follow one another and wrap after column 80.
  const KitScreen* warned = nullptr;
  for (const KitScreen& scr : kit_virtual.screens)
    if (screen_row(scr, 1).rfind("Включите", 0) == 0) warned = &scr;
  ASSERT_NE(warned, nullptr);
  std::string pass = "Включите принтер !   ";
  EXPECT_EQ(screen_row(*warned, 1), pass + pass + pass + "Включите принтер");
  EXPECT_EQ(screen_row(*warned, 2), "!");
  EXPECT_EQ(warned->col, 5);
  EXPECT_EQ(warned->row, 2);
}

TEST(WarningLoop, AKeyTypedBeforeGivesOnePass) {
  kit_virtual_start();
  script("п");
  kit_virtual_key(0x82);
  Session s;
  s.printer.fail = {0};
  run_session(s);
  EXPECT_EQ(kit_virtual.sounds.size(), 4u);
  ASSERT_EQ(s.printer.writes.size(), 2u);
  EXPECT_EQ(s.printer.writes[1], "Proba Проба #1 \r\n"_cp866);
  EXPECT_EQ(s.status, 0);
}

TEST(WarningLoop, EndOfInputEndsItAndTheProgram) {
  kit_virtual_start();
  Session s;
  s.printer.fail = {0, 1};  // the printer never answers
  run_session(s);
  EXPECT_EQ(kit_virtual.sounds.size(), 4u);
  EXPECT_TRUE(s.printer.writes.empty());
  EXPECT_EQ(s.status, PRN_STATUS_NO_INPUT);
}

TEST(WarningLoop, LaterWriteErrorsAreNotLookedAt) {
  kit_virtual_start();
  script("ш⏎в");
  Session s;
  s.printer.fail = {2};
  run_session(s);
  EXPECT_TRUE(kit_virtual.sounds.empty());
  EXPECT_EQ(s.printer.writes.size(), 2u);
  EXPECT_EQ(s.status, 0);
}

// The screen while Формат is pulled down.
TEST(Screen, MenuLayout) {
  kit_virtual_start();
  kit_virtual.keep_screens = true;
  script("ф");
  Session s;
  run_session(s);
  const KitScreen& scr = kit_virtual.screens.back();
  // The bar: double frame in the order UL LL UR LR, header on its top line.
  EXPECT_EQ(screen_cell(scr, 16, 3).ch, 0xC9);
  EXPECT_EQ(screen_cell(scr, 16, 5).ch, 0xC8);
  EXPECT_EQ(screen_cell(scr, 55, 3).ch, 0xBB);
  EXPECT_EQ(screen_cell(scr, 55, 5).ch, 0xBC);
  EXPECT_EQ(screen_cell(scr, 16, 3).attr, 0x0E);
  EXPECT_EQ(screen_row(scr, 3), "               ╔═══════════принтер СМ 6337════════════╗");
  EXPECT_EQ(screen_cell(scr, 28, 3).attr, 0x4E);
  EXPECT_EQ(screen_row(scr, 4), "               ║Шрифт  Интервал  Формат  Проба  Выход ║");
  EXPECT_EQ(screen_cell(scr, 34, 4).attr, 0x1E);  // Формат highlighted
  EXPECT_EQ(screen_cell(scr, 17, 4).attr, 0x0B);  // selection letter
  EXPECT_EQ(screen_cell(scr, 18, 4).attr, 0x03);
  // The Формат sub menu over the bar's bottom line, first item highlighted.
  EXPECT_EQ(screen_cell(scr, 27, 5).ch, 0xD5);
  EXPECT_EQ(screen_cell(scr, 51, 5).ch, 0xB8);
  EXPECT_EQ(screen_cell(scr, 27, 8).ch, 0xD4);
  EXPECT_EQ(screen_cell(scr, 51, 8).ch, 0xBE);
  EXPECT_EQ(screen_cell(scr, 27, 6).ch, 0xB3);
  EXPECT_EQ(screen_cell(scr, 27, 5).attr, 0x0A);
  EXPECT_EQ(screen_row(scr, 6), "                          │ Левая граница         │");
  EXPECT_EQ(screen_row(scr, 7), "                          │ Правая граница        │");
  for (int c = 28; c <= 50; ++c) EXPECT_EQ(screen_cell(scr, c, 6).attr, 0x1E) << c;
  EXPECT_EQ(screen_row(scr, 1), "");  // the margin items have no help text
  EXPECT_FALSE(scr.cursor_on);        // no cursor while the menu runs
}

TEST(Screen, HelpRowFollowsTheHighlight) {
  struct Help {
    const char* keys;
    const char* text;
  } cases[] = {
      {"", ""},
      {"→", "Расстояние между строк"},
      {"ф⎋", "Левая и правая границы строки (к-во символов)"},
      {"→→→", "Распечатать пример выбранного шрифта"},
      {"←", "Выход из программы"},
      {"ш↑↑", "Принята по умолчанию"},
      {"ш↑", "Отмена альтернативной кодировки"},
      {"ш", ""},
      {"и", "57 строк на лист"},
      {"и↓", "38 строк на лист"},
      {"и↓↓", "Произвольный интервал (0.6 ... 7.0)"},
  };
  for (const Help& h : cases) {
    SCOPED_TRACE(h.keys);
    kit_virtual_start();
    kit_virtual.keep_screens = true;
    script(h.keys);
    Session s;
    run_session(s);
    EXPECT_EQ(screen_row(kit_virtual.screens.back(), 1), h.text);
  }
}

TEST(Screen, SubMenusOpenAtTheirPlaces) {
  struct Place {
    const char* keys;
    int col, right, bottom;
  } places[] = {{"ш", 1, 37, 16}, {"и", 24, 30, 9}, {"ф", 27, 51, 8}};
  for (const Place& p : places) {
    SCOPED_TRACE(p.keys);
    kit_virtual_start();
    kit_virtual.keep_screens = true;
    script(p.keys);
    Session s;
    run_session(s);
    const KitScreen& scr = kit_virtual.screens.back();
    EXPECT_EQ(screen_cell(scr, p.col, 5).ch, 0xD5);
    EXPECT_EQ(screen_cell(scr, p.right, 5).ch, 0xB8);
    EXPECT_EQ(screen_cell(scr, p.col, p.bottom).ch, 0xD4);
    EXPECT_EQ(screen_cell(scr, p.right, p.bottom).ch, 0xBE);
  }
}

// An entry draws over its sub menu; the next menu run repaints it, and closing
// a sub menu gives back the bar's frame beneath it.
TEST(Screen, RepaintAndErase) {
  kit_virtual_start();
  kit_virtual.keep_screens = true;
  script("ф⏎7⏎⎋");
  Session s;
  run_session(s);
  const KitScreen& scr = kit_virtual.screens.back();
  EXPECT_EQ(screen_row(scr, 6), "");  // no sub menu, no field left over
  EXPECT_EQ(screen_row(scr, 5), "               ╚══════════════════════════════════════╝");
  EXPECT_EQ(screen_row(scr, 1), "Левая и правая границы строки (к-во символов)");
  // At the end the menu leaves the screen.
  for (int r = 1; r <= KIT_ROWS; ++r) EXPECT_EQ(screen_row(kit_screen, r), "") << r;
}

}  // namespace
