// SET: the compiled form of every option shape and its way back to text,
// malformed lines, SET COLOR's specs on colour and monochrome displays,
// the handler's switches and errors, the status-area layout, the trace
// flags, function-key texts and the alternate file.
#include "interp/set_command.h"

#include "interp/compiler.h"
#include "services/dates.h"
#include "interp/decompile.h"
#include "base/set_words.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/test_hooks.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/output.h"
#include "tests/interp/program_session.h"

namespace {

std::string hex(const uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X ", p[i]);
    s += b;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

class SetTest : public ProgramSession {
 protected:
  void SetUp() override {
    ProgramSession::SetUp();
    con_reset();
    con_detect_video();
    display_type = -1;
    colour_standard = 0x07;
    colour_enhanced = 0x70;
    colour_border = 0;
    set_status = set_scoreboard = set_escape = set_console = set_talk = true;
    set_echo = set_step = set_history = set_dohistory = false;
    set_device = SET_DEVICE_SCREEN;
    set_date_format = DATE_AMERICAN;
    set_century = false;
    date_set_picture();
    on_key_text[0] = 0;
  }
  void TearDown() override {
    out_alt_close();
    bios_set_mono(false);
    set_status_area_on();
    set_decimals = 2;
    set_margin = 0;
    set_exact = 0;
    set_scoreboard = set_status = true;
    set_echo = set_step = set_history = set_dohistory = false;
    set_recompute_trace_flags();
    ProgramSession::TearDown();
  }
  // Compiled bytes of a line, or "error n".
  static std::string compiled(const char* line) {
    uint8_t out[256];
    int n = compile_line(line, out, 255);
    if (n < 0) return "error " + std::to_string(-n);
    return hex(out, n);
  }
  // Runs a line and returns the error it raised, 0 for none.
  int error_of(const std::string& line) {
    run(line);
    return current_error;
  }
};

}  // namespace

// Every shape of the option table, as the handlers read it.
TEST_F(SetTest, CompiledForms) {
  struct Case {
    const char* line;
    const char* code;
  } cases[] = {
      {"SET", "47 FE"},
      {"SET TALK OFF", "47 6A 51 FE"},
      {"set exact on", "47 37 52 FE"},
      {"SET DECI TO 3", "47 83 6C FC F8 01 03 FD FE"},
      {"SET PATH TO  a;b ", "47 89 6C FB 03 61 3B 62 FE"},
      {"SET PATH TO a && remark", "47 89 6C FB 01 61 FE"},
      {"SET COLOR TO", "47 25 6C FB 00 FE"},
      {"SET COLOR TO W/B, N/W", "47 25 6C FB 08 57 2F 42 2C 20 4E 2F 57 FE"},
      {"SET PRINTER TO", "47 57 6C FE"},
      {"SET PRINTER TO lpt2", "47 57 6C FB 04 6C 70 74 32 FE"},
      {"SET DEVICE TO PRINTER", "47 84 6C 57 FE"},
      {"SET DEVICE TO XYZ", "47 84 6C FE"},  // refused when it runs (219)
      {"SET DATE BRITISH", "47 2A FB 07 42 52 49 54 49 53 48 FE"},
      {"SET INDEX TO a, b", "47 44 6C FB 01 61 07 FB 01 62 FE"},
      {"SET INDEX TO", "47 44 6C FE"},
      {"SET ALTERNATE TO log ADDITIVE", "47 16 6C FB 03 6C 6F 67 14 FE"},
      {"SET DELIMITERS TO DEFAULT", "47 2F 6C 2D FE"},
      {"SET FIELDS TO ALL", "47 3B 6C 15 FE"},
      {"SET FIELDS TO", "47 3B 6C FE"},
      {"SET FILTER TO", "47 85 6C FE"},
      {"SET FUNCTION 2 TO 'x'", "47 40 FC F8 01 02 FD 6C FC FB 01 78 FD FE"},
      {"SET RELATION TO", "47 8A 6C FE"},
      {"SET RELATION TO 1 INTO B ADDITIVE", "47 8A 6C FC F8 01 01 FD 8E F8 01 02 14 FE"},
      {"SET RELATION TO 1 INTO 10", "47 8A 6C FC F8 01 01 FD 8E F8 02 0A FE"},
      {"SET HISTORY TO 5", "47 BD 6C FC F8 01 05 FD FE"},
      {"SET DEFAULT TO", "47 2D 6C FE"},
      // Malformed: a missing required part, an unknown option, extra words.
      {"SET TALK", "error 200"},
      {"SET DECIMALS 3", "error 200"},
      {"SET VIEW TO", "error 200"},
      {"SET FOO ON", "error 200"},
      {"SET TO 3", "error 200"},
      {"SET TALK ON OFF", "error 200"},
      {"SET RELATION TO 1 INTO", "error 200"},
      {"SET RELATION TO 1 INTO 11", "error 200"},
      {"SET RELATION TO 1 INTO 0", "error 200"},  // SELECT 0 is the next free area, INTO none
      {"SET FIELDS", "error 200"},
      {"SET FUNCTION 2 'x'", "error 200"},
  };
  for (const Case& c : cases) EXPECT_EQ(compiled(c.line), c.code) << c.line;
}

// The text a compiled SET line turns back into compiles to the same code.
TEST_F(SetTest, CodeToTextCompilesAgain) {
  for (const char* line :
       {"SET TALK OFF", "SET PATH TO C:\\A;D:\\B", "SET INDEX TO a, b", "SET DATE GERMAN",
        "SET COLOR TO GR+/B,W/R", "SET FUNCTION 3 TO 'dir;'", "SET RELATION TO x INTO cust ADDITIVE",
        "SET MEMOWIDTH TO 40", "SET DELIMITERS TO '[]'", "SET FIELDS TO a, b->c"}) {
    uint8_t code[256];
    int n = compile_line(line, code, 255);
    ASSERT_GT(n, 0) << line;
    char text[512];
    decompile_line(code, code + n, text, sizeof text);
    uint8_t again[256];
    int m = compile_line(text, again, 255);
    EXPECT_EQ(hex(again, m > 0 ? m : 0), hex(code, n)) << line << " -> " << text;
  }
}

// SET COLOR: standard, enhanced and border from up to three specs.
TEST_F(SetTest, ColourSpecs) {
  struct Case {
    bool mono;
    const char* specs;
    int standard, enhanced, border;
  } cases[] = {
      {false, "W/B,N/W,R", 0x17, 0x70, 4}, {false, "GR+/B", 0x1E, 0x70, 0},
      {false, "W*/N", 0x87, 0x70, 0},      {false, "X", 0x00, 0x70, 0},
      {false, "w/b", 0x17, 0x70, 0},       {false, "W/B,N/W,R,G", 0x17, 0x70, 4},  // a fourth spec is ignored
      {false, "I", 0x07, 0x70, 0},                                           // I and U only on monochrome
      {false, "U", 0x07, 0x70, 0},         {false, ",GR/W", 0x07, 0x76, 0},  // an empty spec keeps its target
      {false, "+", 0x0F, 0x70, 0},  // alone, + only adds to the target
      {false, "1 2/3", 0x33, 0x70, 0},     {true, "GR+/B", 0x7F, 0x70, 0},
      {true, "I", 0x70, 0x70, 0},          {true, "U", 0x01, 0x70, 0},
      {true, "U*", 0x81, 0x70, 0},
  };
  for (const Case& c : cases) {
    bios_set_mono(c.mono);
    con_detect_video();
    colour_standard = 0x07;
    colour_enhanced = 0x70;
    colour_border = 0;
    EXPECT_EQ(error_of(std::string("SET COLOR TO ") + c.specs), 0) << c.specs;
    EXPECT_EQ(colour_standard, c.standard) << c.specs;
    EXPECT_EQ(colour_enhanced, c.enhanced) << c.specs;
    EXPECT_EQ(colour_border, c.border) << c.specs;
  }
}

TEST_F(SetTest, ColourNothingRestoresDefaultsAndCellsTakeIt) {
  run("SET COLOR TO W/B,GR/W,R");
  EXPECT_EQ(con_video.attribute, 0x17);
  EXPECT_EQ(con_video.window_colour, 0x17);
  // The status line is redrawn in the new enhanced colour.
  EXPECT_EQ(bios_video[(22 * 80 + 5) * 2 + 1], 0x76);
  run("SET COLOR ON");
  EXPECT_EQ(colour_standard, 0x17);
  run("SET COLOR TO");
  EXPECT_EQ(colour_standard, 0x07);
  EXPECT_EQ(colour_enhanced, 0x70);
  EXPECT_EQ(colour_border, 0);
  EXPECT_EQ(con_video.attribute, 0x07);
  EXPECT_EQ(con_video.window_colour, 0x07);
}

// A spec that fails leaves the earlier ones stored; the line reports 200.
TEST_F(SetTest, InvalidColourSpec) {
  EXPECT_EQ(error_of("SET COLOR TO R/W,Q"), ERR_SYNTAX);
  EXPECT_EQ(colour_standard, 0x74);
  EXPECT_EQ(colour_enhanced, 0x70);
  EXPECT_EQ(error_of("SET COLOR TO \"W/B\""), ERR_SYNTAX);
}

TEST_F(SetTest, SwitchesOfTheHandler) {
  struct Case {
    const char* on;
    const char* off;
    bool (*read)();
  } cases[] = {
      {"SET CARRY ON", "SET CARRY OFF", [] { return set_carry; }},
      {"SET DELETED ON", "SET DELE OFF", [] { return set_deleted; }},
      {"SET EXACT ON", "SET EXACT OFF", [] { return set_exact != 0; }},
      {"SET EXCLUSIVE ON", "SET EXCLUSIVE OFF", [] { return set_exclusive; }},
      {"SET INTENSITY ON", "SET INTENSITY OFF", [] { return set_intensity; }},
      {"SET UNIQUE ON", "SET UNIQUE OFF", [] { return set_unique; }},
      {"SET CONSOLE ON", "SET CONSOLE OFF", [] { return set_console && set_console_saved; }},
      {"SET PRINTER ON", "SET PRINTER OFF", [] { return set_printer && set_printer_saved; }},
      {"SET TALK ON", "SET TALK OFF", [] { return set_talk; }},
      {"SET SAFETY ON", "SET SAFETY OFF", [] { return set_safety; }},
      {"SET BELL ON", "SET BELL OFF", [] { return set_bell; }},
      {"SET CONFIRM ON", "SET CONFIRM OFF", [] { return set_confirm; }},
      {"SET FIXED ON", "SET FIXED OFF", [] { return set_fixed; }},
      {"SET HEADINGS ON", "SET HEADINGS OFF", [] { return set_headings; }},
      {"SET CLEAR ON", "SET CLEAR OFF", [] { return set_clear; }},
      {"SET DELIMITERS ON", "SET DELIMITERS OFF", [] { return set_delimiters == 1; }},
      {"SET ALTERNATE ON", "SET ALTERNATE OFF", [] { return set_alternate; }},
      {"SET MENUS ON", "SET MENUS OFF", [] { return set_menus; }},  // no reader: stored
  };
  for (const Case& c : cases) {
    run(c.on);
    EXPECT_TRUE(c.read()) << c.on;
    run(c.off);
    EXPECT_FALSE(c.read()) << c.off;
  }
  set_console = set_talk = set_safety = set_bell = set_headings = set_clear = true;
  set_exclusive = set_intensity = true;
}

TEST_F(SetTest, NumbersAndTheirRanges) {
  run("SET DECIMALS TO 5");
  run("SET MARGIN TO 2 + 3");
  run("SET MEMOWIDTH TO 40");
  run("SET TYPEAHEAD TO 0");
  run("SET ODOMETER TO 10");
  run("SET MESSAGE TO 23");
  run("SET HISTORY TO 7");
  EXPECT_EQ(set_decimals, 5);
  EXPECT_EQ(set_margin, 5);
  EXPECT_EQ(set_memowidth, 40);
  EXPECT_EQ(con_typeahead, 0);
  EXPECT_EQ(set_odometer, 10);
  EXPECT_EQ(set_message_row, 23);
  EXPECT_EQ(history_lines, 7);
  EXPECT_EQ(error_of("SET DECIMALS TO 16"), ERR_OUT_OF_RANGE);
  EXPECT_EQ(set_decimals, 5);
  EXPECT_EQ(error_of("SET ODOMETER TO 0"), ERR_OUT_OF_RANGE);
  EXPECT_EQ(set_odometer, 10);
  EXPECT_EQ(error_of("SET MARGIN TO 'x'"), ERR_BAD_ARGUMENT);
  set_typeahead = 20;
  set_odometer = 1;
  set_memowidth = 50;
  set_message_row = 0;
  history_lines = 20;
}

TEST_F(SetTest, DeviceAndPrinterName) {
  run("SET DEVICE TO PRINTER");
  EXPECT_EQ(set_device, SET_DEVICE_PRINTER);
  EXPECT_EQ(set_device_saved, SET_DEVICE_PRINTER);
  EXPECT_EQ(error_of("SET DEVICE TO FILE"), ERR_BAD_COMMAND_OPERAND);
  EXPECT_EQ(set_device, SET_DEVICE_PRINTER);
  run("SET DEVICE TO SCREEN");
  EXPECT_EQ(set_device, SET_DEVICE_SCREEN);
  run("SET PRINTER TO out/list.prn");
  EXPECT_STREQ(set_printer_to, "OUT\\LIST.PRN");
  run("SET PRINTER TO");
  EXPECT_STREQ(set_printer_to, "PRN:");
}

TEST_F(SetTest, DatesAndCentury) {
  run("SET DATE GERM");
  EXPECT_EQ(set_date_format, DATE_GERMAN);
  EXPECT_STREQ(date_picture, "99.99.99");
  run("SET CENTURY ON");
  EXPECT_STREQ(date_picture, "99.99.9999");
  EXPECT_EQ(error_of("SET DATE LUNAR"), ERR_SYNTAX);
  EXPECT_EQ(set_date_format, DATE_GERMAN);
  run("SET DATE AMERICAN");
  run("SET CENTURY OFF");
  EXPECT_STREQ(date_picture, "99/99/99");
}

TEST_F(SetTest, EscapeOnDiscardsCountedPresses) {
  set_escape = false;
  con_ring.esc_count = 3;
  run("SET ESCAPE ON");
  EXPECT_EQ(con_ring.esc_count, 0);
  EXPECT_TRUE(set_escape);
  EXPECT_TRUE(break_check_flag);
}

TEST_F(SetTest, TraceAndBreakFlags) {
  set_escape = false;
  set_recompute_trace_flags();
  EXPECT_FALSE(trace_flag);
  run("SET ECHO ON");
  EXPECT_TRUE(trace_flag);
  run("SET ECHO OFF");
  run("SET STEP ON");
  EXPECT_TRUE(trace_flag);
  run("SET STEP OFF");
  run("SET HISTORY ON");
  EXPECT_FALSE(trace_flag);
  run("SET DOHISTORY ON");
  EXPECT_TRUE(trace_flag);
  run("SET HISTORY OFF");
  EXPECT_FALSE(trace_flag);
  EXPECT_FALSE(break_check_flag);
  run("SET ESCAPE ON");
  EXPECT_TRUE(break_check_flag);
  run("SET ESCAPE OFF");
  EXPECT_FALSE(break_check_flag);
}

// STATUS OFF gives output all 25 rows (from row 1 under SCOREBOARD);
// STATUS ON takes the three status rows back and draws them.
TEST_F(SetTest, StatusAreaLayout) {
  run("SET STATUS OFF");
  EXPECT_FALSE(set_status);
  EXPECT_EQ(work_rows, 25);
  EXPECT_EQ(con_video.output_rows, 25);
  EXPECT_EQ(con_video.win_top, 1);
  EXPECT_EQ(con_video.win_bottom, 24);
  EXPECT_EQ(test_screen_row(22).find_first_not_of(' '), std::string::npos);
  run("SET SCOREBOARD OFF");
  EXPECT_EQ(con_video.win_top, 0);
  run("SET SCOREBOARD ON");
  EXPECT_EQ(con_video.win_top, 1);
  run("SET STATUS ON");
  EXPECT_EQ(work_rows, 22);
  EXPECT_EQ(con_video.output_rows, 22);
  EXPECT_EQ(con_video.win_top, 0);
  EXPECT_EQ(con_video.win_bottom, 21);
  EXPECT_EQ(test_screen_row(22).substr(12, 6), "\xBA<C:>\xBA");
}

TEST_F(SetTest, DefaultAndPath) {
  run("SET DEFAULT TO d");
  EXPECT_STREQ(set_default_text, "D");
  EXPECT_EQ(test_screen_row(22).substr(13, 4), "<D:>");
  run("SET DEFAULT TO");
  EXPECT_STREQ(set_default_text, "");
  run("SET PATH TO c:/data;d:");
  EXPECT_STREQ(set_path_list, "C:\\DATA;D:");
  run("SET PATH TO");
  EXPECT_STREQ(set_path_list, "");
}

// F3's text plays back as keys; ';' becomes Enter.
TEST_F(SetTest, FunctionKeyText) {
  run("SET FUNCTION 3 TO 'ab;'");
  ASSERT_NE(con_fkeys.user[2], 0);
  run("SET FUNCTION 3 TO 'cd;'");  // the old block is given back
  con_ring_push(KEY_F1 + 2);
  EXPECT_EQ(con_get_key(), 'c');
  EXPECT_EQ(con_get_key(), 'd');
  EXPECT_EQ(con_get_key(), 13);
  EXPECT_EQ(error_of("SET FUNCTION 11 TO 'x'"), ERR_OUT_OF_RANGE);
  EXPECT_EQ(error_of("SET FUNCTION 1 TO 5"), ERR_SYNTAX);
}

TEST_F(SetTest, DelimiterCharacters) {
  run("SET DELIMITERS TO '[]'");
  EXPECT_STREQ(set_delimiter_chars, "[]");
  run("SET DELIMITERS TO '|'");
  EXPECT_STREQ(set_delimiter_chars, "||");
  run("SET DELIMITERS TO DEFAULT");
  EXPECT_STREQ(set_delimiter_chars, "::");
}

// The alternate file: created anew by TO, continued before its end mark
// with ADDITIVE, closed by TO alone; ON and OFF decide what reaches it.
TEST_F(SetTest, AlternateFile) {
  run("SET ALTERNATE TO log");
  run("SET ALTERNATE ON");
  run("? 'one'");
  run("SET ALTERNATE OFF");
  run("? 'hidden'");
  run("SET ALTERNATE TO");
  EXPECT_EQ(out_channels.alt_file, -1);
  std::string first = get("WORK/LOG.TXT");
  EXPECT_NE(first.find("\r\none"), std::string::npos);
  EXPECT_EQ(first.find("hidden"), std::string::npos);
  EXPECT_EQ(first.back(), '\x1A');
  run("SET ALTERNATE TO log ADDITIVE");
  run("SET ALTERNATE ON");
  run("? 'two'");
  run("SET ALTERNATE TO");
  std::string both = get("WORK/LOG.TXT");
  EXPECT_EQ(both.find('\x1A'), both.size() - 1);
  EXPECT_NE(both.find("\r\none"), std::string::npos);
  EXPECT_NE(both.find("\r\ntwo"), std::string::npos);
  run("SET ALTERNATE TO log");
  run("SET ALTERNATE TO");
  EXPECT_EQ(get("WORK/LOG.TXT"), "\x1A");
}

TEST_F(SetTest, BareSetAndOptionsWithoutTable) {
  test_end_input();  // the menu finds no key and leaves
  EXPECT_EQ(error_of("SET"), 0);
  // A filter needs a table (asked for; no answer: error 119).
  EXPECT_NE(error_of("SET FILTER TO .T."), 0);
}

// Compiled lines from files are outside input: short or unknown operands
// are refused or read as OFF, never read past the line end.
TEST_F(SetTest, CompiledLinesFromOutside) {
  struct Case {
    std::vector<uint8_t> line;  // after the command code
    int error;
  } cases[] = {
      {{0x6A, 0xFE}, 0},          // TALK without ON or OFF: off
      {{0x05, 0x52, 0xFE}, 200},  // no option has code 5
      {{0x84, 0xFE}, 219},        // DEVICE without a device
      {{0x83, 0x6C, 0xFE}, 200},  // DECIMALS TO without an expression
      {{0x2A, 0xFE}, 200},        // DATE without its word
      {{0x25, 0x6C, 0xFE}, 200},  // COLOR TO without a text
      {{0x3B, 0x14, 0xFE}, 200},  // FIELDS with another word
  };
  for (const Case& c : cases) {
    current_error = 0;
    code_set(c.line.data(), c.line.data(), c.line.data() + c.line.size());
    int error = 0;
    try {
      cmd_set();
    } catch (const ErrorRaised& e) {
      error = e.number;
    } catch (const LoopJump&) {
      error = current_error;
    }
    EXPECT_EQ(error, c.error) << hex(c.line.data(), int(c.line.size()));
    EXPECT_LE(code_ptr, c.line.data() + c.line.size() - 1);
  }
  EXPECT_FALSE(set_talk);
  set_talk = true;
}
