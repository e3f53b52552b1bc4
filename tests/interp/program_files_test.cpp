// Program and procedure files: what DO finds, compiled files (plain,
// scrambled, broken), procedure files in both forms, programs larger than
// 64 KB and than the store.
#include "interp/program_files.h"

#include <unistd.h>

#include "program_session.h"
#include "tools/qub_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Adds compiled files to the session. They go to WORK, the current directory, beside the sources
// that program() writes, so DO can find either by its bare name.
class ProgramFiles : public ProgramSession {
 protected:
  void qub(const std::string& name, const Bytes& bytes) { qub_save(host("WORK/" + name), bytes); }
};

TEST_F(ProgramFiles, CompiledFileRunsPlainAndScrambled) {
  // Both files wrap this same body, so any difference in the outcome comes from the scrambling.
  // PUBLIC keeps r alive after the program ends, where the test can read it.
  Bytes body = qub_compile_body({"PUBLIC r", "r = 5", "r = r * 3"});
  qub("PLAIN.QUB", qub_program_file(body, false));
  Bytes scrambled = qub_program_file(body, true);
  // The scrambled file must not start with the plain tag, or the second half would only test the
  // plain route again.
  ASSERT_FALSE(scrambled[0] == QUB_TAG_FIRST && scrambled[1] == QUB_TAG_PLAIN);
  qub("HIDDEN.QUB", scrambled);

  run("DO plain");
  EXPECT_EQ(current_error, 0);
  EXPECT_EQ(number("R"), 15);
  EXPECT_FALSE(scrambled_loaded);
  // Clears the 15 left by the first program, so that a second program that did nothing would be
  // noticed.
  run("r = 0");
  run("DO hidden");
  EXPECT_EQ(current_error, 0);
  EXPECT_EQ(number("R"), 15);
  EXPECT_TRUE(scrambled_loaded);
}

TEST_F(ProgramFiles, NameIdsAreRelocatedToTheDictionary) {
  // STORE 5 TO X / PUBLIC-free: the file's own id 0 must become X's id.
  Bytes lines = {0x0B, 0x4A, 0xFC, 0xF8, 0x01, 0x05, 0xFD, 0x6C, 0xF7, 0x00, 0x00, 0xFE};
  qub("RELOC.QUB", qub_program_file(qub_raw_body(lines, {"X"}), false));
  // a and b enter the dictionary first, which gives X an id other than 0. If X had id 0, the
  // file's own id would fit by chance and the test would pass without any relocation.
  run("a = 1");
  run("b = 2");
  run("x = 0");
  ASSERT_NE(name_lookup("X", 0), 0);
  run("DO reloc");
  EXPECT_EQ(number("X"), 5);
  // The second run uses the copy in the store, whose ids are already relocated; relocating them
  // once more would make the line write to another variable.
  run("x = 0");
  run("DO reloc");  // again, from the store
  EXPECT_EQ(number("X"), 5);
}

// Each of these is refused with 309 and runs nothing.
TEST_F(ProgramFiles, BrokenCompiledFilesAreRefused) {
  // One valid line that stores 5 to X. Several cases below are this line with a single thing
  // broken, so the refusal can be traced to that one change.
  const Bytes store_x = {0x0B, 0x4A, 0xFC, 0xF8, 0x01, 0x05, 0xFD, 0x6C, 0xF7, 0x00, 0x00, 0xFE};
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"bad tag",
       [&] {
         Bytes f = qub_program_file(qub_raw_body(store_x, {"X"}), false);
         f[1] = 0x2C;
         return f;
       }()},
      {"length byte past the code", qub_program_file(qub_raw_body({0x30, 0x4A, 0xFE}, {}), false)},
      {"line without its end byte", qub_program_file(qub_raw_body({0x03, 0x4A, 0xFC, 0xFD}, {}), false)},
      {"command code past the table", qub_program_file(qub_raw_body({0x02, 0x70, 0xFE}, {}), false)},
      {"name id past the name list",
       [&] {
         Bytes l = store_x;
         // The list holds one name, so 0 is the only valid id and 1 is the first one past it.
         l[9] = 1;
         return qub_program_file(qub_raw_body(l, {"X"}), false);
       }()},
      {"no end-of-program line", qub_program_file(qub_raw_body(store_x, {"X"}, false), false)},
      {"code longer than the file",
       [&] {
         Bytes f = qub_program_file(qub_raw_body(store_x, {"X"}), false);
         // The file is cut after its header was built, so the header still announces the full
         // length of the code.
         f.resize(f.size() - 8);
         return f;
       }()},
      {"TEXT line of the wrong length",
       qub_program_file(qub_raw_body({0x04, 0xFB, 0x05, 'a', 'b'}, {}), false)},
      {"line that does not decode",  // the error report could not show it
       qub_program_file(
           qub_raw_body({0x0B, 0x4A, 0xFC, 0xFC, 0x01, 0x05, 0xFD, 0x6C, 0xF7, 0x00, 0x00, 0xFE}, {"X"}),
           false)},
      {"IF offset into the middle of a line",
       qub_program_file(
           qub_raw_body({0x08, 0x25, 0xFC, 0xC7, 0xFD, 0xF8, 0x01, 0x03, 0xFE, 0x02, 0x1E, 0xFE}, {}),
           false)},
  };
  for (const Case& c : cases) {
    qub("BAD.QUB", c.file);
    // The cases share one file name, and DO takes a program from the store without looking at the
    // disk. The reset makes sure this case's file is the one read.
    prog_store_reset();
    run("x = 1");
    run("DO bad");
    EXPECT_EQ(current_error, ERR_NOT_COMPILED_PROGRAM) << c.what;
    // The broken copies of the valid line would set X to 5 if they ran, so 1 shows that the check
    // comes before execution.
    EXPECT_EQ(number("X"), 1) << c.what;
    // -1 means no program level is open, so a refused file must not leave one behind.
    EXPECT_EQ(do_level, -1) << c.what;
  }
}

TEST_F(ProgramFiles, CompiledOffsetsGuideTheBlocks) {
  // IF .F. carrying the offset of its ENDIF (12); PACK between must not run.
  Bytes lines = {0x08, 0x25, 0xFC, 0xC8, 0xFD, 0xF8, 0x02, 12, 0xFE,  // offset 0: IF .F.
                 0x02, 0x33, 0xFE,                                    // offset 9: PACK
                 0x02, 0x1E, 0xFE};                                   // offset 12: ENDIF
  qub("JUMP.QUB", qub_program_file(qub_raw_body(lines, {}), false));
  run("DO jump");
  EXPECT_EQ(current_error, 0);
  // The jump has to land on ENDIF itself, not behind it, because that line takes the IF off the
  // control stack. The target 12 is the IF line's 9 bytes plus PACK's 3.
  EXPECT_EQ(control_top, -1);
}

TEST_F(ProgramFiles, LookupOrderPrefersTheCompiledFile) {
  program("X.PRG", {"PUBLIC who", "who = \"source\""});
  qub("X.QUB", qub_program_file(qub_compile_body({"PUBLIC who", "who = \"compiled\""}), false));
  run("DO x");
  EXPECT_EQ(text("WHO"), "compiled");
  // Without the reset the loaded program would answer and no file would be looked up. The compiled
  // file wins even when the command spells out .prg.
  prog_store_reset();
  run("DO x.prg");
  EXPECT_EQ(text("WHO"), "compiled");
  ASSERT_EQ(unlink(host("WORK/X.QUB").c_str()), 0);
  prog_store_reset();
  run("DO x");
  EXPECT_EQ(text("WHO"), "source");
  run("DO nosuch");
  EXPECT_EQ(current_error, ERR_FILE_NOT_FOUND);
}

TEST_F(ProgramFiles, LoadedProgramIsFoundByEitherNameWithoutItsFile) {
  program("Y.PRG", {"PUBLIC n", "n = n + 1"});
  run("n = 0");
  run("DO y");
  ASSERT_EQ(unlink(host("WORK/Y.PRG").c_str()), 0);
  run("DO y");
  run("DO y.prg");
  run("DO C:\\WORK\\Y.PRG");
  // One run from the file and three from the store make 4. The count is needed because run()
  // clears current_error each time, so the check below covers only the last command. It also shows
  // that PUBLIC keeps the value of an existing n.
  EXPECT_EQ(number("N"), 4);
  EXPECT_EQ(current_error, 0);
  prog_store_reset();
  run("DO y");
  EXPECT_EQ(current_error, ERR_FILE_NOT_FOUND);
}

TEST_F(ProgramFiles, SourceProcedureFile) {
  program("PROCS.PRG", {"PROCEDURE abcdefghijkl", "PARAMETERS v", "v = v * 2", "PROCEDURE other",
                        "PUBLIC seen", "seen = \"other\""});
  prog_set_procedure("PROCS");
  ASSERT_EQ(procedure_count, 2);
  // Names are cut to nine characters, so both the short and the full spelling below reach the same
  // procedure. WITH k passes the variable itself, which is how K goes from 4 to 8 and then 16.
  EXPECT_STREQ(procedure_directory[0].name, "ABCDEFGHI");
  run("k = 4");
  run("DO abcdefghi WITH k");
  EXPECT_EQ(number("K"), 8);
  run("DO ABCDEFGHIJKL WITH k");
  EXPECT_EQ(number("K"), 16);
  run("DO other");
  EXPECT_EQ(text("SEEN"), "other");
  // 0 reports that the file was closed, and its procedures can no longer be found.
  EXPECT_EQ(prog_close_procedure_file(), 0);
  EXPECT_EQ(procedure_file, -1);
  run("DO other");
  EXPECT_EQ(current_error, ERR_FILE_NOT_FOUND);
}

TEST_F(ProgramFiles, SourceProcedureFileErrorsCloseIt) {
  program("NONAME.PRG", {"PROCEDURE a", "? 1", "PROCEDURE"});
  // Called directly and not through run(), so the jump back to the command loop reaches the test
  // as an exception. The nameless third line is found while the directory is built, before
  // anything is executed, and the entry already made for "a" must be dropped.
  EXPECT_THROW(prog_set_procedure("NONAME"), LoopJump);
  EXPECT_EQ(current_error, ERR_SYNTAX);
  EXPECT_EQ(procedure_file, -1);
  EXPECT_EQ(procedure_count, 0);

  std::vector<std::string> many;
  // p0 to p127 make 128 procedures, which is already too many.
  for (int i = 0; i < 128; ++i) many.push_back("PROCEDURE p" + std::to_string(i));
  program("MANY.PRG", many);
  EXPECT_THROW(prog_set_procedure("MANY"), LoopJump);
  EXPECT_EQ(current_error, ERR_TOO_MANY_PROCEDURES);
  EXPECT_EQ(procedure_file, -1);
}

TEST_F(ProgramFiles, CompiledProcedureFile) {
  for (bool scrambled : {false, true}) {
    Bytes first = qub_compile_body({"PARAMETERS v", "v = v + 1"});
    Bytes second = qub_compile_body({"PUBLIC seen", "seen = \"second\""});
    qub("LIB.QUB", qub_procedure_file({{"FIRST", first}, {"SECOND", second}}, scrambled));
    // LIB.QUB is rewritten on the second pass. Without the reset its procedures could still come
    // from the store, and the scrambled file would go untested.
    prog_store_reset();
    prog_set_procedure("LIB");
    ASSERT_EQ(procedure_count, 2);
    EXPECT_EQ(procedure_file_kind, scrambled ? 2 : 1);
    run("k = 1");
    run("DO first WITH k");
    EXPECT_EQ(number("K"), 2) << scrambled;
    run("DO second");
    EXPECT_EQ(text("SEEN"), "second") << scrambled;
    // The file must be closed here, because the next pass writes a new one under the same name.
    EXPECT_EQ(prog_close_procedure_file(), 0);
  }
}

TEST_F(ProgramFiles, CompiledProcedureDirectoryIsChecked) {
  Bytes body = qub_compile_body({"x = 1"});
  Bytes file = qub_procedure_file({{"P", body}}, false);
  Bytes far = file;
  far[6] = 0xF0;  // directory past the end of the file
  qub("FAR.QUB", far);
  EXPECT_THROW(prog_set_procedure("FAR"), LoopJump);
  EXPECT_EQ(current_error, ERR_NOT_COMPILED_PROGRAM);
  EXPECT_EQ(procedure_file, -1);
  Bytes many = file;
  // The file still holds a single procedure, so the count alone decides which error is raised.
  many[4] = 128;
  qub("MANY.QUB", many);
  EXPECT_THROW(prog_set_procedure("MANY"), LoopJump);
  EXPECT_EQ(current_error, ERR_TOO_MANY_PROCEDURES);
}

TEST_F(ProgramFiles, ProcedureFileStaysOpenWhileAnyLevelCameFromIt) {
  program("LIB.PRG", {"PROCEDURE a", "DO b", "PUBLIC back", "back = .T."});
  program("B.PRG", {"SUSPEND"});
  prog_set_procedure("LIB");
  run("DO a");
  // SUSPEND leaves both levels on the stack and hands control back to the prompt, so the close
  // below is tried in the middle of the call chain.
  ASSERT_EQ(run_mode, RUN_SUSPENDED);
  // B came from B.PRG, but its caller A from the procedure file.
  EXPECT_EQ(prog_close_procedure_file(), 1);
  // 1 means the close was refused, and the handle stays valid: after RESUME, A still has lines to
  // run from this file.
  EXPECT_GE(procedure_file, 0);
  run("RESUME");
  EXPECT_TRUE(value("BACK").info);
  EXPECT_EQ(prog_close_procedure_file(), 0);
}

// Offsets above 64 KB: a loop whose ENDDO, and a return whose DO line, lie
// beyond 65,535 bytes of code.
TEST_F(ProgramFiles, ProgramsOfMoreThan64KBLoopAndReturnRight) {
  std::vector<std::string> lines = {"PUBLIC i, after", "i = 0", "after = .F.", "DO WHILE i < 2"};
  // 330 lines with 200 letters each come to 66,000 bytes of text, which pushes ENDDO and the DO
  // line behind them past 65,535.
  for (int k = 0; k < 330; ++k) lines.push_back("?? \"" + std::string(200, char('a' + k % 26)) + "\"");
  lines.insert(lines.end(), {"i = i + 1", "ENDDO", "DO sub", "after = .T."});
  program("BIG.PRG", lines);
  program("SUB.PRG", {"x = 1"});
  run("DO big");
  EXPECT_EQ(current_error, 0);
  EXPECT_EQ(number("I"), 2);
  EXPECT_TRUE(value("AFTER").info);
}

TEST_F(ProgramFiles, StoreFullRetriesOnceThenRefuses) {
  auto big = [](int count) {
    std::vector<std::string> lines = {"PUBLIC ran", "ran = ran + 1"};
    for (int k = 0; k < count; ++k) lines.push_back("?? \"" + std::string(240, 'z') + "\"");
    return lines;
  };
  program("HUGE.PRG", big(1000));  // more than the whole store
  run("DO huge");
  EXPECT_EQ(current_error, ERR_PROGRAM_TOO_BIG);
  program("HALF1.PRG", big(500));
  // Each half holds about 120,000 bytes of text, so it fits alone but not together with the other.
  program("HALF2.PRG", big(500));
  program("CALLER.PRG", {"DO half1", "DO half2", "PUBLIC done", "done = .T."});
  run("ran = 0");
  run("DO caller");
  // HALF2 only fits after a reset; CALLER is compiled again when it returns.
  EXPECT_EQ(current_error, 0);
  // Each half adds one, so 2 shows that the retry neither skipped a program nor ran one twice.
  EXPECT_EQ(number("RAN"), 2);
  EXPECT_TRUE(value("DONE").info);
}

TEST_F(ProgramFiles, ScramblerRoundTrip) {
  uint8_t header[QUB_HEADER_SIZE] = {};
  prog_scramble_hide_seed(header, 0xBEEF);
  EXPECT_EQ(prog_scramble_read_seed(header), 0xBEEF);
  // The key table is derived from the seed and must be filled before data is scrambled.
  prog_scramble_fill_keys(0xBEEF);
  Bytes data(5000);
  for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(k * 7);
  Bytes copy = data;
  prog_scramble_apply(copy.data(), 3000, 0);
  prog_scramble_apply(copy.data() + 3000, 2000, 3000);  // in blocks, each at its position
  EXPECT_NE(copy, data);
  // Scrambling is its own inverse, so a second pass restores the data. One pass over everything
  // undoes the two blocks only because the second was given its true position, 3000; starting it
  // at 0 would have used the wrong keys.
  prog_scramble_apply(copy.data(), uint32_t(copy.size()), 0);
  EXPECT_EQ(copy, data);
}

}  // namespace
