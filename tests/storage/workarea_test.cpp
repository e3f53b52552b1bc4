// Work areas: USE of a read-only file, the prompt for a missing table,
// opening under the guard, the write-back's saved keys, closing every area
// at exit, and the direct pointers after blocks moved.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "interp/compiler.h"
#include "interp/code.h"
#include "interp/tables.h"
#include "platform/backend.h"
#include "platform/test_hooks.h"
#include "services/console.h"
#include "services/output.h"
#include "tests/engine/engine_fixture.h"
#include "tests/tools/child_process.h"
#include "engine/area_commands.h"

namespace {

uint8_t line[COMMAND_AREA_SIZE];

// Compiles a command line and runs its handler, as the command loop does.
void run(const char* source) {
  int n = compile_line(source, line, sizeof line);
  ASSERT_GT(n, 0) << source;
  code_set(line + 1, line, line + n);
  dispatch_handler(line[0])();
}

class AreaTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    create(1, "T.DBF", {{"NAME", 'C', 10, 0}});
    append_raw(1, {"ANNA"});
    append_raw(1, {"BORIS"});
    table_close(1);
  }
};

}  // namespace

TEST_F(AreaTest, UseOfReadOnlyFileCannotBeChanged) {
  chmod(host("WORK/T.DBF").c_str(), 0444);
  run("USE T");
  WorkArea& a = work_areas[1];
  ASSERT_TRUE(a.flags & AREA_OPEN);
  EXPECT_EQ(a.table_kind, TABLE_DBF_READONLY);
  ValueSlot v = text_value("X");
  EXPECT_EQ(RAISED(field_store(v, a, 0)), 146);
  run("USE");
  EXPECT_FALSE(area_is_open(1));
  chmod(host("WORK/T.DBF").c_str(), 0644);
}

TEST_F(AreaTest, UseTwiceInTwoAreasIsRefused) {
  run("USE T");
  area_select(2);
  EXPECT_EQ(RAISED(run("USE T ALIAS OTHER")), 132);
  EXPECT_FALSE(area_is_open(2));
  area_select(1);
  EXPECT_EQ(RAISED(run("USE T INDEX NOPE")), 120);  // 101, shown by its reason
  EXPECT_TRUE(area_is_open(1));                     // the table stays open after an index error
}

TEST_F(AreaTest, IndexHeldByAnotherUserIsReportedBusyNotMissing) {
  put("WORK/X.IDX", std::string(1024, '\0'));
  int held = dos_open("X.IDX", DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
  ASSERT_GE(held, 0);
  EXPECT_EQ(RAISED(run("USE T INDEX X")), 705);  // as for a table held so, not 120
  EXPECT_EQ(RAISED(run("USE T INDEX X.IDX")), 705);
  dos_close(held);
}

TEST_F(AreaTest, PromptForMissingTable) {
  set_console = false;
  EXPECT_EQ(RAISED(area_require_table()), 119);
  set_console = true;
  test_push_text("\n");
  EXPECT_EQ(RAISED(area_require_table()), 2);
  test_push_text("t\n");
  WorkArea& a = area_require_table();
  EXPECT_TRUE(a.flags & AREA_OPEN);
  char alias[11];
  EXPECT_STREQ(name_text(a.alias, alias), "T");
}

TEST_F(AreaTest, OpenUnderGuardReportsInsteadOfRaising) {
  char name[FILE_NAME_SIZE] = "NOPE.DBF";
  EXPECT_NE(area_open_named(name, -1, nullptr), 0);
  EXPECT_FALSE(area_is_open(1));
  std::strcpy(name, "T.DBF");
  EXPECT_EQ(area_open_named(name, -1, "b"), 601);  // B belongs to area 2
  EXPECT_TRUE(area_is_open(1));                    // left open, as the caller decides
  area_close(1);
  EXPECT_EQ(area_open_named(name, -1, "PEOPLE"), 0);
  char alias[11];
  EXPECT_STREQ(name_text(work_areas[1].alias, alias), "PEOPLE");
  EXPECT_EQ(work_areas[1].current_record, 1);
}

TEST_F(AreaTest, KeysSavedForAnUnwrittenChangeAreDropped) {
  run("USE T");
  WorkArea& a = work_areas[1];
  a.saved_key_mask = 1;  // as if an index key had been saved by a store
  a.flags2 |= AREA_FIELD_STORED;
  EXPECT_EQ(area_commit_record(a), 0);
  EXPECT_EQ(a.saved_key_mask, 0u);
  EXPECT_FALSE(a.flags2 & AREA_FIELD_STORED);
}

TEST_F(AreaTest, CloseAllWritesEveryAreaBack) {
  run("USE T");
  append_raw(1, {"VERA"});  // appended, not yet in the header
  area_select(2);
  create(2, "U.DBF", {{"N", 'N', 3, 0}});
  append_raw(2, {"  7"});
  area_close_all();
  for (int n = 0; n < MAX_WORK_AREAS; ++n) EXPECT_FALSE(area_is_open(n)) << n;
  EXPECT_EQ(uint8_t(get("WORK/T.DBF")[4]), 3);
  EXPECT_EQ(get("WORK/T.DBF").substr(65 + 2 * 11, 5), " VERA");
  EXPECT_EQ(uint8_t(get("WORK/U.DBF")[4]), 1);
  int alias = name_lookup("T", 0);  // collected, or at least no alias any more
  EXPECT_TRUE(alias < 0 || (name_table[size_t(alias)].flags & NAME_ALIAS_MASK) == 0);
}

TEST_F(AreaTest, PointersFollowMovedBlocks) {
  mem_set_move_test(true);
  run("USE T");
  WorkArea& a = work_areas[1];
  for (int i = 0; i < 3; ++i) mem_free(mem_alloc(64, MEM_CLASS_BUFFER));
  EXPECT_EQ(a.record, mem_deref(a.record_handle));
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a.fields), mem_deref(a.fields_handle));
  EXPECT_EQ(a.name_map, mem_deref(a.name_map_handle));
  EXPECT_EQ(field_bytes(1, 0), "ANNA      ");
  mem_set_move_test(false);
}

TEST_F(AreaTest, FlushWritesHeadersAndCommits) {
  run("USE T");
  append_raw(1, {"VERA"});
  EXPECT_EQ(uint8_t(get("WORK/T.DBF")[4]), 2);
  run("FLUSH");
  EXPECT_TRUE(area_is_open(1));
  EXPECT_EQ(uint8_t(get("WORK/T.DBF")[4]), 3);  // reached the disk, table still open
  EXPECT_EQ(get("WORK/T.DBF").substr(65 + 2 * 11, 5), " VERA");
  test_fail_nth(FAULT_COMMIT, 1, DOS_E_WRITE_FAULT);
  EXPECT_EQ(RAISED(run("FLUSH")), 157);
  test_fail_nth(FAULT_COMMIT, 0, 0);
  run("LOGOUT");
}

TEST_F(AreaTest, UnlockAndUnlockAll) {
  create(2, "U.DBF", {{"N", 'N', 3, 0}});
  append_raw(2, {"  7"});
  table_close(2);
  table_open(1, "T.DBF", 0, -1, 0);
  table_open(2, "U.DBF", 0, -1, 0);
  ASSERT_EQ(lock_acquire(work_areas[1], LOCK_KIND_RECORD), 1);
  ASSERT_EQ(lock_acquire(work_areas[2], LOCK_KIND_FILE), 1);
  run("UNLOCK");  // the current area only
  EXPECT_EQ(work_areas[1].lock_state, LOCK_NONE);
  EXPECT_EQ(work_areas[2].lock_state, LOCK_FILE);
  ASSERT_EQ(lock_acquire(work_areas[1], LOCK_KIND_FILE), 1);
  run("UNLOCK ALL");
  EXPECT_EQ(work_areas[1].lock_state, LOCK_NONE);
  EXPECT_EQ(work_areas[2].lock_state, LOCK_NONE);
}

// SIGTERM while the program waits for a key ends it through the exit path,
// which closes the tables: an exclusive table's cached append and its header
// count reach the file.
TEST_F(AreaTest, SigtermClosesTables) {
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  ChildProcess program;
  if (program.start()) {
    dup2(keys[0], 0);  // input that never ends
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    // The side channel: "wait" on the parent's pipe when it waits for a key.
    setenv("VARNO_WAIT_FILE", ("/dev/fd/" + std::to_string(program.to_parent[1])).c_str(), 1);
    test_leave_test_backend();
    backend_start(BACKEND_HEADLESS);
    run("USE T");
    append_raw(1, {"VERA"});
    while (!backend_input_ended()) con_wait_key();
    plat_exit(0);  // what the command loop's end-of-input handler does
  }
  close(keys[0]);
  ASSERT_EQ(program.receive(), 'w');
  kill(program.pid, SIGTERM);
  EXPECT_EQ(program.wait(), 0);
  close(keys[1]);
  std::string file = get("WORK/T.DBF");
  EXPECT_EQ(uint8_t(file[4]), 3);
  EXPECT_EQ(file.substr(65 + 2 * 11, 5), " VERA");
  EXPECT_EQ(file.back(), '\x1A');
}

// The write-back moves index entries only for records it writes, and only
// when a key really changed.
TEST_F(AreaTest, WriteBackKeepsTheIndexInStep) {
  run("USE T");
  run("INDEX ON NAME TO N");
  WorkArea& a = work_areas[1];
  ASSERT_GE(a.first_index, 0);
  auto index_bytes = [&] {
    cache_release(index_file(a.first_index));
    return get("WORK/N.IDX");
  };
  auto found = [&](const char* seek) {
    run(seek);
    return (a.flags & AREA_FOUND) ? a.current_record : 0;
  };
  table_goto(a, 1);
  std::string before = index_bytes();
  ValueSlot zed = text_value("ZED"), anna = text_value("ANNA");
  field_store(zed, a, 0);  // stored, never marked for writing
  table_goto(a, 2);
  EXPECT_EQ(index_bytes(), before);
  EXPECT_EQ(found("SEEK \"ZED\""), 0);
  table_goto(a, 1);
  field_store(anna, a, 0);  // the same key written back
  table_write_record(a);
  table_goto(a, 2);
  EXPECT_EQ(index_bytes(), before);
  table_goto(a, 1);
  field_store(zed, a, 0);
  field_store(zed, a, 0);  // the old key is saved once
  table_write_record(a);
  table_goto(a, 2);
  EXPECT_NE(index_bytes(), before);
  EXPECT_EQ(found("SEEK \"ZED\""), 1);
  EXPECT_EQ(found("SEEK \"ANNA\""), 0);
  append_raw(1, {"ADAM"});  // an appended record goes into every index
  table_goto(a, 1);
  EXPECT_EQ(found("SEEK \"ADAM\""), 3);
}
