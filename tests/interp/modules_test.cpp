// LOAD, CALL and RELEASE MODULE typed at the prompt, with small 8086 modules
// assembled from tests/interp/modules: arguments changed in place and
// bounded, the served DOS and BIOS calls, the screen they write, the slot
// table's limits, and modules that are stopped while the system goes on.
#include "interp/modules.h"

#include <fstream>
#include <iterator>

#include "interp/program_session.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"

namespace {

class ModulesTest : public ProgramSession {
 protected:
  void SetUp() override {
    ProgramSession::SetUp();
    module_reset();
  }
  void TearDown() override {
    module_reset();
    unsetenv("VARNO_MODULE_STEPS");
    ProgramSession::TearDown();
  }
  // Copies the assembled module NAME.BIN into C:\WORK under another name.
  void install(const std::string& image, const std::string& as = "") {
    std::ifstream in(std::string(TEST_MODULE_DIR) + "/" + image + ".BIN", std::ios::binary);
    ASSERT_TRUE(in) << image;
    put("WORK/" + (as.empty() ? image : as) + ".BIN", std::string(std::istreambuf_iterator<char>(in), {}));
  }
  void load(const std::string& image) {
    install(image);
    run("LOAD " + image);
    ASSERT_EQ(current_error, 0) << "LOAD " << image << ": " << output;
  }
  // The type letter kept in a variable's slot (loads widen I to N).
  uint8_t slot_type(const char* name) {
    int slot = var_newest_slot(name_lookup(name, 0));
    return slot < 0 ? 0 : var_table[slot].type;
  }
  static bool screen_has(const std::string& text) {
    for (int r = 0; r < BIOS_ROWS; ++r)
      if (test_screen_row(r).find(text) != std::string::npos) return true;
    return false;
  }
  int error_of(const std::string& line) {
    run(line);
    return current_error;
  }
};

}  // namespace

TEST_F(ModulesTest, TextArgumentIsChangedInPlace) {
  load("UPPER");
  run("v = \"abc\"");
  run("CALL upper WITH v");
  EXPECT_EQ(text("V"), "ABC");
  run("w = \"mixed Case 1\"");
  run("CALL UPPER.BIN WITH w");  // the extension is cut
  EXPECT_EQ(text("W"), "MIXED CASE 1");
  EXPECT_EQ(error_of("CALL upper WITH \"lower\" + v"), 0);  // a copy that lives for the call
  EXPECT_EQ(error_of("CALL upper"), 0);                     // no argument: DS:BX = 0:0
}

TEST_F(ModulesTest, WritesPastATextChangeNothingBeyondIt) {
  load("FLOOD");
  run("v = \"abc\"");
  run("w = \"def\"");
  run("CALL flood WITH v");
  EXPECT_EQ(text("V"), "XXX");
  EXPECT_EQ(text("W"), "def");
}

TEST_F(ModulesTest, NumbersDatesAndTruthWords) {
  load("DOUBLE");
  load("TRUTH");
  load("NOTHING");
  run("n = 2.5");
  run("CALL double WITH n");
  EXPECT_DOUBLE_EQ(number("N"), 5.0);
  // An integer becomes a number with 0 decimals, even when nothing changes it.
  run("STORE 5 TO i");
  ASSERT_EQ(slot_type("I"), VT_INTEGER);
  run("CALL nothing WITH i");
  EXPECT_EQ(slot_type("I"), VT_NUMBER);
  EXPECT_EQ(value("I").info, 0);
  EXPECT_DOUBLE_EQ(number("I"), 5.0);
  run("d = CTOD(\"03/05/89\")");
  run("CALL nothing WITH d");
  EXPECT_EQ(value("D").type, VT_DATE);
  EXPECT_DOUBLE_EQ(value("D").real, 2447591.0);
  // The module stores 5 into the truth word: it reads back as .T. (1).
  run("t = .F.");
  run("CALL truth WITH t");
  EXPECT_EQ(value("T").type, VT_LOGICAL);
  EXPECT_EQ(value("T").info, 1);
  run("CALL truth WITH t");
  EXPECT_EQ(value("T").info, 0);
}

TEST_F(ModulesTest, RefusedArgumentsAndUnknownNames) {
  load("NOTHING");
  run("DIMENSION a[3]");
  run("SAVE SCREEN TO s");
  struct Case {
    const char* line;
    int error;
  } cases[] = {
      {"CALL nothing WITH 5", ERR_NEED_STRING},
      {"CALL nothing WITH DATE()", ERR_NEED_STRING},
      {"CALL nothing WITH a", ERR_NEED_STRING},
      {"CALL nothing WITH s", ERR_NEED_STRING},
      {"CALL nothing WITH missing", ERR_VARIABLE_NOT_FOUND},
      {"CALL other WITH 5", ERR_MODULE_NOT_LOADED},  // the lookup comes first
      {"CALL other", ERR_MODULE_NOT_LOADED},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.line), c.error) << c.line;
}

TEST_F(ModulesTest, ReleasedModuleIsGone) {
  load("NOTHING");
  EXPECT_EQ(error_of("CALL nothing"), 0);
  run("RELEASE MODULE nothing");
  EXPECT_EQ(error_of("CALL nothing"), ERR_MODULE_NOT_LOADED);
  EXPECT_EQ(error_of("LOAD nothing"), 0);  // its slot and space are free again
  EXPECT_EQ(error_of("CALL nothing"), 0);
}

TEST_F(ModulesTest, LoadRefusals) {
  load("NOTHING");
  EXPECT_EQ(error_of("LOAD nothing"), ERR_MODULE_ALREADY_LOADED);
  EXPECT_EQ(error_of("LOAD NOTHING.BIN"), ERR_MODULE_ALREADY_LOADED);
  EXPECT_NE(error_of("LOAD absent"), 0);
  put("WORK/EMPTY.BIN", "");
  EXPECT_EQ(error_of("LOAD empty"), ERR_MODULE_FILE_SIZE);
  put("WORK/HUGE.BIN", std::string(0x10001, '\x90'));
  EXPECT_EQ(error_of("LOAD huge"), ERR_MODULE_FILE_SIZE);
  for (int k = 1; k < MAX_MODULES; ++k) {
    install("NOTHING", "M" + std::to_string(k));
    ASSERT_EQ(error_of("LOAD m" + std::to_string(k)), 0) << k;
  }
  install("NOTHING", "M16");
  EXPECT_EQ(error_of("LOAD m16"), ERR_TOO_MANY_MODULES);
  for (int k = 1; k < MAX_MODULES; ++k) run("RELEASE MODULE m" + std::to_string(k));

  // Nine images of 64 KB fill the module space; the tenth does not fit.
  for (int k = 1; k <= 10; ++k) {
    std::string image(0x10000, '\0');
    image[0] = '\xCB';  // retf
    put("WORK/BIG" + std::to_string(k) + ".BIN", image);
  }
  run("RELEASE MODULE nothing");
  for (int k = 1; k <= 9; ++k) ASSERT_EQ(error_of("LOAD big" + std::to_string(k)), 0) << k;
  EXPECT_EQ(error_of("LOAD big10"), ERR_MODULE_NO_MEMORY);
  EXPECT_EQ(error_of("CALL big9"), 0);
  run("RELEASE MODULE big4");
  EXPECT_EQ(error_of("LOAD big10"), 0);
  EXPECT_EQ(error_of("CALL big10"), 0);
}

TEST_F(ModulesTest, LongNamesAreCutAlikeByLoadAndCall) {
  install("UPPER", "UPPERCASER");
  run("LOAD uppercaser");
  ASSERT_EQ(current_error, 0);
  EXPECT_STREQ(module_slots[0].name, "UPPERCASE");
  run("v = \"x\"");
  run("CALL uppercaser WITH v");
  EXPECT_EQ(current_error, 0);
  EXPECT_EQ(text("V"), "X");
  run("RELEASE MODULE uppercaser");
  EXPECT_EQ(error_of("CALL uppercaser"), ERR_MODULE_NOT_LOADED);
}

TEST_F(ModulesTest, DosOutputAndVideoMemoryReachTheScreen) {
  load("HELLO");
  run("CALL hello");
  ASSERT_EQ(current_error, 0) << output;
  // The DOS line ends with CR LF: the cursor stands at the start of the next row.
  EXPECT_EQ(test_screen_row(bios_data.cursor_row - 1).substr(0, 15), "Hello from 8086");
  EXPECT_EQ(bios_data.cursor_col, 0);
  EXPECT_EQ(test_screen_row(10).substr(2, 4), "8086");
  EXPECT_EQ(bios_video[(10 * 80 + 2) * 2 + 1], 0x1E);

  bios_set_mono(true);
  bios_video_reset();
  run("CALL hello");
  EXPECT_EQ(test_screen_row(10).substr(2, 4), "8086");
  bios_set_mono(false);
}

TEST_F(ModulesTest, ClockAndVersionThroughDos) {
  load("CLOCK");
  test_set_clock("1989-03-05 10:20:30");
  run("v = SPACE(9)");
  run("CALL clock WITH v");
  DosVersion dv = dos_version();
  std::string want = {'\xC5', '\x07', 3, 5, 10, 20, 30, char(dv.major), char(dv.minor)};
  EXPECT_EQ(text("V"), want);
}

TEST_F(ModulesTest, KeyboardThroughTheBiosAndDos) {
  load("KEYS");
  test_push_text("qab\bcd\n");
  run("v = SPACE(8)");
  run("CALL keys WITH v");
  ASSERT_EQ(current_error, 0) << output;
  // clang-format off
  EXPECT_EQ(text("V"), std::string("q\x06\x03" "acd\r ", 8));
  // clang-format on
}

TEST_F(ModulesTest, StoppedModulesLeaveTheSystemRunning) {
  setenv("VARNO_MODULE_STEPS", "100000", 1);
  for (const char* m : {"FOREVER", "BADOP", "DIVZERO", "PORT", "DISK", "NOTHING", "DIVTRAP"}) load(m);
  struct Case {
    const char* line;
    int error;
  } cases[] = {
      {"CALL forever", ERR_MODULE_BUDGET},         {"CALL badop", ERR_MODULE_BAD_INSTRUCTION},
      {"CALL divzero", ERR_MODULE_DIVIDE_BY_ZERO}, {"CALL port", ERR_MODULE_PORT},
      {"CALL disk", ERR_MODULE_BAD_INTERRUPT},     {"CALL nothing", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.line), c.error) << c.line;
  // The message stays on the screen the module shared.
  bios_video_reset();
  run("CALL forever");
  EXPECT_TRUE(screen_has("Модуль выполнил больше команд"_cp));
  // A module with its own divide-error handler is not stopped.
  run("v = \"?\"");
  EXPECT_EQ(error_of("CALL divtrap WITH v"), 0);
  EXPECT_EQ(text("V"), "D");
  EXPECT_EQ(error_of("CALL forever"), ERR_MODULE_BUDGET);
  run("? \"still here\"");
  EXPECT_TRUE(screen_has("still here"));
}
