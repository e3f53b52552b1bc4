// The program store: reservations, the window and its reloads, writes that
// fall inside the window, and the names a store reset keeps.
#include "interp/program_store.h"

#include "program_session.h"

namespace {

class ProgramStore : public ProgramSession {
 protected:
  // Appends a line of n bytes: a text line, its bytes all `fill`.
  void append(int n, uint8_t fill = 'a') {
    std::vector<uint8_t> line(size_t(n), fill);
    line[0] = CMD_MACRO_LINE;
    ASSERT_EQ(prog_store_append_line(line.data(), n), 0);
  }
  int name_id(const char* text) { return name_lookup(text, 1); }
};

TEST_F(ProgramStore, ReservationLeavesAtLeastOneByteFree) {
  uint32_t free_space = prog_store_free_space();
  EXPECT_EQ(free_space, STORE_LIMIT - STORE_START);
  EXPECT_EQ(prog_store_reserve(free_space, 0), 0u);  // reset, nothing reserved
  EXPECT_EQ(store_write_position, STORE_START);
  EXPECT_EQ(prog_store_reserve(free_space - 1, 0), STORE_START);
  EXPECT_EQ(prog_store_free_space(), 1u);
}

TEST_F(ProgramStore, LineNeverStraddlesTheWindowEnd) {
  // Lines of 1 + 255 bytes: eight fill 2048 bytes exactly.
  for (int k = 0; k < 12; ++k) append(255, uint8_t('a' + k));
  line_position = STORE_START;
  prog_window_load(STORE_START);
  prog_seek_line();
  // Lines 0..6 end at window offset 1791; line 7 would end on offset 2047.
  for (int k = 1; k <= 6; ++k) {
    prog_next_line();
    EXPECT_EQ(window_start, STORE_START) << k;
    EXPECT_EQ(code_ptr[1], uint8_t('a' + k));
  }
  prog_next_line();
  EXPECT_EQ(window_start, STORE_START + 7 * 256);  // reloaded at the line
  EXPECT_EQ(code_ptr, store_window + 1);
  EXPECT_EQ(code_ptr[1], uint8_t('a' + 7));
}

TEST_F(ProgramStore, LineEndingBelowTheLastTwoBytesStaysInTheWindow) {
  // 2045 bytes of lines, then one whose length byte sits at offset 2045.
  for (int k = 0; k < 7; ++k) append(255);
  append(2045 - 7 * 256 - 1);  // ends at offset 2044
  append(1, 'z');              // length byte 2045, its byte 2046: must reload
  line_position = STORE_START + 7 * 256;
  prog_window_load(STORE_START);
  prog_seek_line();
  EXPECT_EQ(window_start, STORE_START);  // the line ending on 2044 is inside
  prog_next_line();
  EXPECT_EQ(window_start, STORE_START + 2045);
}

TEST_F(ProgramStore, AppendsInsideTheWindowAreSeen) {
  append(10, 'p');
  line_position = STORE_START;
  prog_window_load(STORE_START);
  prog_seek_line();
  // A second program appended behind the first, inside the loaded window.
  append(10, 'q');
  line_position = STORE_START + 11;
  prog_seek_line();
  EXPECT_EQ(code_ptr[1], 'q');
  // A window read past the end of the store reads zeros.
  for (int k = 22; k < WINDOW_SIZE; ++k) ASSERT_EQ(store_window[k], 0) << k;
}

TEST_F(ProgramStore, ResetEmptiesTheWindowAndTheList) {
  append(10, 'p');
  MemHandle h = prog_add_loaded("P.PRG", "C:\\WORK\\P.PRG");
  prog_link_loaded(h);
  prog_window_load(STORE_START);
  prog_store_reset();
  EXPECT_EQ(loaded_programs, 0);
  EXPECT_EQ(prog_find_loaded("P.PRG"), 0);
  EXPECT_EQ(store_window[1], 0);  // nothing of the old lines to run
}

TEST_F(ProgramStore, ResetKeepsNamesStillUsedByKeptCode) {
  int in_loop = name_id("INLOOP");
  int waiting = name_id("WAITING");
  int area = name_id("INAREA");
  int gone = name_id("GONE");
  // A running DO WHILE condition in the scratch area, with its ENDDO offset.
  uint8_t cond[] = {
      CODE_EXPR_BEGIN, CODE_NAME, uint8_t(in_loop), uint8_t(in_loop >> 8), CODE_EXPR_END, CODE_INT8, 1, 7};
  std::memcpy(scratch_base, cond, sizeof cond);
  scratch_top = scratch_base + sizeof cond;
  // A line waiting for a user-defined function.
  PendingCall call{};
  // clang-format off
  uint8_t line[] = {0x4A, CODE_EXPR_BEGIN, CODE_INT8, 1, 1, CODE_EXPR_END, 0x6C, CODE_NAME,
                    uint8_t(waiting), uint8_t(waiting >> 8), CODE_LINE_END};
  // clang-format on
  std::memcpy(call.line, line, sizeof line);
  call.line_length = sizeof line;
  pending_calls = &call;
  // The command area.
  uint8_t command[] = {0x02,          CODE_EXPR_BEGIN, CODE_NAME, uint8_t(area), uint8_t(area >> 8),
                       CODE_EXPR_END, CODE_LINE_END};
  std::memcpy(command_area, command, sizeof command);
  // GONE was only in programs of the store.
  prog_store_reset();
  pending_calls = nullptr;
  scratch_top = scratch_base;
  EXPECT_EQ(name_lookup("INLOOP", 0), in_loop);
  EXPECT_EQ(name_lookup("WAITING", 0), waiting);
  EXPECT_EQ(name_lookup("INAREA", 0), area);
  EXPECT_EQ(name_lookup("GONE", 0), -1);
  (void)gone;
}

TEST_F(ProgramStore, ManyNamesEmptyTheStoreBeforeAProgramIsAdded) {
  append(20);
  MemHandle h = prog_add_loaded("A.PRG", "A.PRG");
  prog_link_loaded(h);
  for (int k = 0; k < 1025; ++k) name_mark(name_id(("N" + std::to_string(k)).c_str()));
  ASSERT_GT(name_count, 1024);
  MemHandle next = prog_add_loaded("B.PRG", "B.PRG");
  EXPECT_EQ(store_write_position, STORE_START);
  EXPECT_EQ(prog_entry(next)->start, STORE_START);
  EXPECT_EQ(prog_find_loaded("A.PRG"), 0);
}

TEST_F(ProgramStore, ExpandedStepNamesDoWhileOnATextLine) {
  std::vector<uint8_t> first = {0x02, CODE_LINE_END};
  prog_store_append_line(first.data(), 2);
  for (const char* text : {"do while &c\n", "enddo &c\n", "do &c\n"}) {
    std::vector<uint8_t> l = {CMD_MACRO_LINE};
    l.insert(l.end(), text, text + std::strlen(text));
    prog_store_append_line(l.data(), int(l.size()));
  }
  line_position = STORE_START;
  prog_window_load(STORE_START);
  prog_seek_line();
  prog_next_line_expanded();
  EXPECT_EQ(code_ptr[0], 0x18);
  EXPECT_EQ(code_ptr[1], 0x73);
  prog_next_line_expanded();
  EXPECT_EQ(code_ptr[0], 0x1d);
  prog_next_line_expanded();
  EXPECT_EQ(code_ptr[0], 0x18);
  EXPECT_EQ(code_ptr[1], 0xFE);  // DO of a program: no WHILE or CASE word
  // The real line is still there for whoever runs it.
  prog_seek_line();
  EXPECT_EQ(code_ptr[0], CMD_MACRO_LINE);
}

}  // namespace
