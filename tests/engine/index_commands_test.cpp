// INDEX ON, REINDEX, FIND and SEEK: searches of every key type with SET
// EXACT on and off, rounding of computed values, invisible first matches,
// the state after a failed search, UNIQUE from SET UNIQUE kept by REINDEX,
// the overwrite question, and the switches and files left sound after
// errors, and FLUSH writing a memo file and an index while they stay open.
#include <cstdio>
#include <filesystem>
#include "interp/func_string.h"
#include "storage/memo_file.h"
#include "engine/overwrite.h"
#include "platform/test_hooks.h"
#include "tests/engine/index_fixture.h"
#include "engine/record_sort.h"
#include "base/set_words.h"
#include "storage/guards.h"

namespace {

class SeekTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    create(1, "T.DBF", {{"NAME", 'C', 10, 0}, {"AMT", 'N', 6, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}});
    append_raw(1, {"SMITH", "  0.67", "20000101", "F"});
    append_raw(1, {"JONES", "123.00", "19991231", "T"});
    append_raw(1, {"SMALL", " -5.00", "        ", "T"});
    append_raw(1, {"SMITH", "  1.00", "20000101", "F"});
    area_commit_record(work_areas[1]);
  }
  WorkArea& a() { return work_areas[1]; }
  // Record and FOUND() after a search command.
  std::pair<int32_t, bool> seek(const char* line) {
    run(line);
    return {a().current_record, bool(a().flags & AREA_FOUND)};
  }
};

using Found = std::pair<int32_t, bool>;

}  // namespace

TEST_F(SeekTest, FindAndSeekWithExactOffAndOn) {
  run("INDEX ON NAME TO N");
  struct Case {
    const char* line;
    int exact;
    Found result;
  } cases[] = {
      {"FIND SM", 0, {3, true}},     {"FIND SMI", 0, {1, true}},
      {"FIND SMITH", 1, {1, true}},  {"FIND SMI", 1, {5, false}},
      {"SEEK \"JO\"", 0, {2, true}}, {"SEEK \"JO\"", 1, {5, false}},
      {"FIND X", 0, {5, false}},     {"SEEK \"SMITH     Z\"", 0, {5, false}},
  };
  for (const Case& c : cases) {
    set_exact = uint16_t(c.exact);
    EXPECT_EQ(seek(c.line), c.result) << c.line << " exact " << c.exact;
    EXPECT_EQ(bool(a().flags & AREA_EOF), !c.result.second) << c.line;
    EXPECT_FALSE(a().flags & AREA_BOF);
  }
  EXPECT_EQ(RAISED(run("SEEK 1")), 302);
}

TEST_F(SeekTest, KeysOfOtherTypes) {
  run("INDEX ON AMT TO A");
  EXPECT_EQ(seek("FIND 123"), Found(2, true));  // the literal text as a number
  EXPECT_EQ(seek("SEEK 2/3"), Found(1, true));  // rounded to its 2 decimals: 0.67
  EXPECT_EQ(seek("SEEK -5"), Found(3, true));
  EXPECT_EQ(seek("SEEK 0.5"), Found(5, false));
  EXPECT_EQ(RAISED(run("SEEK \"x\"+\"\"")), -1);  // text becomes a number (0): not found
  EXPECT_EQ(RAISED(run("SEEK .T.")), 302);
  run("INDEX ON BORN TO D");
  EXPECT_EQ(seek("SEEK CTOD(\"12/31/99\")"), Found(2, true));
  EXPECT_EQ(seek("SEEK CTOD(\"  /  /  \")"), Found(3, true));  // the blank date
  EXPECT_EQ(RAISED(run("SEEK \"x\"")), 302);
  run("INDEX ON OK TO L");
  EXPECT_EQ(seek("SEEK .T."), Found(2, true));
  EXPECT_EQ(seek("SEEK .F."), Found(1, true));
}

TEST_F(SeekTest, InvisibleFirstMatchMovesOnWhileTheKeyMatches) {
  run("INDEX ON NAME TO N");
  set_deleted = true;
  run("GO 1");
  a().record[0] = '*';
  table_write_record(a());
  run("GO 2");
  EXPECT_EQ(seek("FIND SMITH"), Found(4, true));  // the next SMITH
  run("GO 4");
  a().record[0] = '*';
  table_write_record(a());
  run("GO 2");
  EXPECT_EQ(seek("FIND SMITH"), Found(5, false));
  EXPECT_EQ(seek("FIND SM"), Found(3, true));  // SMALL is visible
}

TEST_F(SeekTest, FailedSearchRightAfterSuccessLeavesEndOfFile) {
  run("INDEX ON NAME TO N");
  EXPECT_EQ(seek("FIND JONES"), Found(2, true));
  EXPECT_EQ(seek("FIND NOBODY"), Found(5, false));
  EXPECT_TRUE(a().flags & AREA_EOF);
  run("USE T");
  EXPECT_EQ(RAISED(run("FIND JONES")), 122);  // no controlling index
}

TEST_F(SeekTest, UniqueFromSetUniqueIsKeptByReindex) {
  set_unique = true;
  run("INDEX ON NAME TO N");
  set_unique = false;
  EXPECT_EQ(get("WORK/N.IDX")[14], 1);
  std::vector<Entry> e;
  ASSERT_EQ(check_tree(a().controlling_index, &e), "");
  EXPECT_EQ(e.size(), 3u);  // one SMITH, the first
  EXPECT_EQ(e[2].second, 1u);
  run("REINDEX");
  EXPECT_EQ(get("WORK/N.IDX")[14], 1);
  ASSERT_EQ(check_tree(a().controlling_index, &e), "");
  EXPECT_EQ(e.size(), 3u);
  run("INDEX ON NAME TO M UNIQUE");
  EXPECT_EQ(get("WORK/M.IDX")[14], 1);
}

TEST_F(SeekTest, ReindexRebuildsEveryIndexInPlace) {
  run("INDEX ON AMT TO A");
  run("INDEX ON NAME TO N");
  std::string fresh_a = get("WORK/A.IDX"), fresh_n = get("WORK/N.IDX");
  run("USE T INDEX N, A");
  int n = a().first_index, amt = index_next(n);
  // Records changed behind the indexes' back, as after a crash.
  run("GO 2");
  std::memcpy(a().record + 1, "ADAMS     ", 10);
  a().flags |= AREA_RECORD_CHANGED;
  area_commit_record(a());
  run("REINDEX");
  std::vector<Entry> e;
  ASSERT_EQ(check_tree(n, &e), "");
  EXPECT_EQ(e[0], Entry("ADAMS     ", 2));
  ASSERT_EQ(check_tree(amt, &e), "");
  EXPECT_EQ(e.size(), 4u);
  EXPECT_EQ(a().current_record, 2);  // the first record by NAME
  run("USE T");
  EXPECT_EQ(get("WORK/A.IDX"), fresh_a);
  EXPECT_NE(get("WORK/N.IDX"), fresh_n);
}

TEST_F(SeekTest, ReindexNeedsExclusiveUseAndKeepsAFileItCannotRebuild) {
  run("INDEX ON NAME TO N");
  run("USE T");
  // A key text that compiles but comes back longer than the header holds.
  std::string text;
  for (int i = 0; i < 18; ++i) text += "SUBS(\"\",1)+";
  text += "NAME";
  std::string f = get("WORK/N.IDX");
  std::memset(f.data() + 16, 0, 220);
  std::memcpy(f.data() + 16, text.data(), text.size());
  put("WORK/N.IDX", f);
  run("USE T INDEX N");
  EXPECT_EQ(RAISED(run("REINDEX")), 125);
  run("USE T");
  EXPECT_EQ(get("WORK/N.IDX"), f);
  set_exclusive = false;
  run("USE T INDEX N");
  ASSERT_NE(a().lock_state, LOCK_EXCLUSIVE);
  EXPECT_EQ(RAISED(run("REINDEX")), 701);
}

TEST_F(SeekTest, IndexOnWritesThePendingRecordFirst) {
  run("GO 3");
  std::memcpy(a().record + 1, "AARON     ", 10);
  table_write_record(a());
  run("INDEX ON NAME TO N");
  std::vector<Entry> e;
  ASSERT_EQ(check_tree(a().controlling_index, &e), "");
  EXPECT_EQ(e[0], Entry("AARON     ", 3));
}

TEST_F(SeekTest, ErrorsLeaveSwitchesAsTheyWere) {
  set_fields = true;
  EXPECT_NE(RAISED(run("INDEX ON TRIM(NOSUCH) TO X")), -1);
  EXPECT_EQ(trim_suppressed, 0);
  EXPECT_EQ(RAISED(run("INDEX ON NAME TO X")), -1);
  EXPECT_TRUE(set_fields);
  EXPECT_EQ(RAISED(run("INDEX ON REPLICATE(NAME,11) TO X")), 107);
  EXPECT_TRUE(set_fields);
  EXPECT_EQ(trim_suppressed, 0);
}

TEST_F(SeekTest, OverwriteQuestionUnderSafety) {
  run("INDEX ON NAME TO N");
  std::string old = get("WORK/N.IDX");
  set_safety = true;
  test_push_text("n");
  run("INDEX ON AMT TO N");
  EXPECT_EQ(a().first_index, -1);  // the area is left without indexes
  EXPECT_EQ(get("WORK/N.IDX"), old);
  test_push_text("Y");
  run("INDEX ON AMT TO N");
  EXPECT_EQ(index_slots[size_t(a().controlling_index)].key_length, 8);
  // A file open in the program is never overwritten.
  char name[FILE_NAME_SIZE];
  file_name(index_file(a().controlling_index), name);
  EXPECT_EQ(RAISED(table_confirm_overwrite(name)), 132);
  EXPECT_EQ(RAISED(run("INDEX ON NAME TO T.DBF")), 132);  // never over the open table
}

TEST_F(SeekTest, RecordChangesKeepEveryOpenIndexCurrent) {
  run("INDEX ON AMT TO A");
  run("INDEX ON NAME TO N");
  run("USE T INDEX N, A");
  int n = a().first_index, amt = index_next(n);
  run("GO 2");
  ValueSlot v = text_value("ZED");
  field_store(v, a(), 0);  // NAME: only N changes
  table_write_record(a());
  run("GO 1");
  std::vector<Entry> e;
  ASSERT_EQ(check_tree(n, &e), "");
  EXPECT_EQ(e.back(), Entry("ZED       ", 2));
  ASSERT_EQ(check_tree(amt, &e), "");
  EXPECT_EQ(e.size(), 4u);
  append_raw(1, {"ABEL", "  2.00", "        ", "T"});
  run("GO 1");
  ASSERT_EQ(check_tree(n, &e), "");
  EXPECT_EQ(e.front(), Entry("ABEL      ", 5));
  ASSERT_EQ(check_tree(amt, &e), "");
  EXPECT_EQ(e.size(), 5u);
  // A field no key uses changes no index byte.
  run("USE T INDEX N, A");
  std::string before_n = get("WORK/N.IDX"), before_a = get("WORK/A.IDX");
  run("GO 3");
  ValueSlot t{};
  t.type = VT_LOGICAL;
  t.info = 0;
  field_store(t, a(), 3);
  table_write_record(a());
  run("GO 1");
  run("USE T");
  EXPECT_EQ(get("WORK/N.IDX"), before_n);
  EXPECT_EQ(get("WORK/A.IDX"), before_a);
  EXPECT_EQ(RAISED(run("USE T INDEX N")), -1);
  EXPECT_EQ(seek("FIND ZED"), Found(2, true));
}

TEST_F(SeekTest, SharedIndexIsLockedOnlyWhileItIsUsed) {
  run("INDEX ON NAME TO N");
  run("USE");
  set_exclusive = false;
  run("USE T INDEX N");
  int slot = a().controlling_index;
  ASSERT_FALSE(index_exclusive(slot));
  // Another station's descriptor of the index file.
  int other = file_open("C:\\WORK\\N.IDX", 0);
  ASSERT_GE(other, 0);
  EXPECT_EQ(seek("FIND JONES"), Found(2, true));
  EXPECT_EQ(index_locked, -1);
  ASSERT_EQ(file_lock_region(other, 0, 0), 0);  // free between commands
  file_unlock_region(other, 0, 0);
  // A key change goes in under the lock and is seen through the other descriptor.
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_FILE), 1);
  ValueSlot v = text_value("AARON");
  field_store(v, a(), 0);
  table_write_record(a());
  lock_release(a(), LOCK_CLASS_EXPLICIT);
  EXPECT_EQ(index_locked, -1);
  std::vector<Entry> e;
  ASSERT_EQ(check_tree(slot, &e), "");
  EXPECT_EQ(e.front(), Entry("AARON     ", 2));
  uint8_t first[10];
  file_read_at(other, 512 + 12, first, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 10), "AARON     ");
  file_close(other);
}

// The header written back as a shared index's lock is given up fails: after
// a normal exit that failure is raised; while another error unwinds it is
// dropped and the first error goes on. Either way the lock is given up, and
// nothing ends the program.
TEST_F(SeekTest, FailedWriteBackAsTheIndexLockIsGivenUp) {
  run("INDEX ON NAME TO N");
  run("USE");
  set_exclusive = false;
  run("USE T INDEX N");
  int slot = a().controlling_index;
  ASSERT_FALSE(index_exclusive(slot));
  int other = file_open("C:\\WORK\\N.IDX", 0);
  ASSERT_GE(other, 0);
  struct Case {
    const char* what;
    int raised_inside;  // 0: the scope ends normally
  };
  for (const Case& c : {Case{"normal exit", 0}, Case{"while an error unwinds", ERR_SYNTAX}}) {
    int raised = -1;
    try {
      IndexLock lock(slot);
      // The root splits: the header changes and is due to be written back.
      for (uint32_t i = 0; i < 40; ++i) insert(slot, "K" + std::to_string(100 + i) + "      ", i + 1);
      test_fail_nth(FAULT_WRITE, 1, DOS_E_WRITE_FAULT);
      if (c.raised_inside) err_raise(c.raised_inside);
    } catch (const ErrorRaised& e) {
      raised = e.number;
    }
    test_fail_nth(FAULT_WRITE, 0, 0);
    if (c.raised_inside) EXPECT_EQ(raised, c.raised_inside) << c.what;
    else EXPECT_NE(raised, -1) << c.what;  // the write-back's own failure
    EXPECT_EQ(index_locked, -1) << c.what;
    EXPECT_EQ(file_lock_region(other, 0, 0), 0) << c.what;
    file_unlock_region(other, 0, 0);
  }
  file_close(other);
}

// FLUSH with a memo file and an index open: both reach the disk, with the
// table, while they stay open.
TEST_F(IndexTest, FlushWritesTheMemoAndTheIndexToo) {
  create(1, "M.DBF", {{"NAME", 'C', 10, 0}, {"NOTE", 'M', 10, 0}});
  append_raw(1, {"ANNA"});
  table_close(1);
  run("USE M");
  run("INDEX ON NAME TO MI");
  // REPLACE reads its line from the command area, as at the prompt.
  int n = compile_line("REPLACE NAME WITH \"ZOE\"", command_area, COMMAND_AREA_SIZE);
  ASSERT_GT(n, 0);
  code_set(command_area + 1, command_area, command_area + n);
  dispatch_handler(command_area[0])();
  WorkArea& a = work_areas[1];
  memo_set_field_block(a, 1, memo_write(a, 0, "a memo text"));
  auto has = [this](const char* file, const char* text) { return get(file).find(text) != std::string::npos; };
  ASSERT_FALSE(has("WORK/M.DBT", "a memo text")) << "held in the cache until now";
  ASSERT_FALSE(has("WORK/MI.IDX", "ZOE"));
  run("FLUSH");
  EXPECT_TRUE(has("WORK/M.DBT", "a memo text\x1A"));
  EXPECT_TRUE(has("WORK/MI.IDX", "ZOE"));
  EXPECT_FALSE(has("WORK/MI.IDX", "ANNA"));
  EXPECT_TRUE(has("WORK/M.DBF", "ZOE"));
  EXPECT_TRUE(area_is_open(1));
}

// A table larger than the sort memory is indexed through sorted runs on
// scratch files and their merge: the same file byte for byte as the build
// in memory, UNIQUE keeping the first record of equal keys, REINDEX too, and
// no scratch file left behind.
TEST_F(SeekTest, IndexOnThroughSortedRunsMakesTheSameFile) {
  for (int i = 0; i < 3000; ++i) {
    char name[16], amt[16];
    std::snprintf(name, sizeof name, "N%04d", (i * 7919) % 1000);
    std::snprintf(amt, sizeof amt, "%6.2f", double((i * 31) % 997) / 10);
    append_raw(1, {name, amt, "20000101", "T"});
  }
  area_commit_record(a());
  const char* lines[] = {"INDEX ON NAME TO N", "INDEX ON AMT TO A",
                         "INDEX ON NAME + STR(AMT, 6, 2) TO C UNIQUE", "INDEX ON NAME TO U UNIQUE"};
  auto file = [](size_t k) { return std::string("WORK/") + "NACU"[k] + ".IDX"; };
  std::vector<std::string> in_memory;
  for (size_t k = 0; k < std::size(lines); ++k) {
    run(lines[k]);
    run("USE T");  // the header reaches the file
    in_memory.push_back(get(file(k)));
  }
  ScopedValue<size_t> small(sort_memory, size_t(4096));
  for (size_t k = 0; k < std::size(lines); ++k) {
    run(lines[k]);
    std::vector<Entry> e;
    ASSERT_EQ(check_tree(a().controlling_index, &e), "") << lines[k];
    run("USE T");
    EXPECT_EQ(get(file(k)), in_memory[k]) << lines[k];
  }
  run("USE T INDEX N, A, C, U");
  run("REINDEX");
  run("USE T");
  for (size_t k = 0; k < std::size(lines); ++k)
    EXPECT_EQ(get(file(k)), in_memory[k]) << "REINDEX " << lines[k];
  for (const auto& entry : std::filesystem::directory_iterator(root + "/WORK")) {
    std::string n = entry.path().filename().string();
    EXPECT_TRUE(n == "T.DBF" || n.size() == 5) << n;  // the table and the four indexes
  }
}
