// Locking: the exact regions each lock state holds (seen from another open
// of the same file, as another user sees them), the state table, the append
// lock's retries, releases with their write-backs, and the error path.
#include <sys/wait.h>

#include "platform/bios.h"
#include "interp/error.h"
#include "tests/engine/engine_fixture.h"
#include "tests/tools/child_process.h"

namespace {

constexpr uint32_t BASE = 0x40000000;

class LockTest : public EngineTest {
 protected:
  int other = -1;  // another user's open of the same table

  void SetUp() override {
    EngineTest::SetUp();
    create(1, "T.DBF", {{"NAME", 'C', 10, 0}, {"AMT", 'N', 7, 2}});  // header 97, records 18
    for (const char* name : {"A", "B", "C", "D", "E", "F", "G"}) append_raw(1, {name});
    table_close(1);
    ASSERT_EQ(table_open(1, "T.DBF", 0, -1, 0), 0);
    table_set_cache_mode(1);
    other = dos_open("T.DBF", DOS_ACCESS_RW | DOS_SHARE_DENY_NONE);
    ASSERT_GE(other, 0);
  }
  void TearDown() override {
    if (other >= 0) dos_close(other);
    EngineTest::TearDown();
  }
  WorkArea& a() { return work_areas[1]; }

  // Whether the other user can lock [BASE + offset, length) now.
  bool free_for_other(uint32_t offset, uint32_t length) {
    if (dos_lock(other, BASE + offset, length) < 0) return false;
    dos_unlock(other, BASE + offset, length);
    return true;
  }
  uint32_t record_at(int n) { return 97 + uint32_t(n - 1) * 18; }
};

}  // namespace

TEST_F(LockTest, RegionsOfEachState) {
  table_goto(a(), 3);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);
  EXPECT_EQ(a().lock_state, LOCK_RECORD);
  EXPECT_FALSE(free_for_other(record_at(3), 1));
  EXPECT_FALSE(free_for_other(record_at(3) + 17, 1));
  EXPECT_TRUE(free_for_other(record_at(3) + 18, 1));
  EXPECT_TRUE(free_for_other(record_at(3) - 1, 1));
  EXPECT_TRUE(free_for_other(0, 1));  // an append elsewhere is not blocked
  lock_release(a(), LOCK_CLASS_EXPLICIT);
  EXPECT_TRUE(free_for_other(record_at(3), 18));

  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_FILE), 1);
  EXPECT_FALSE(free_for_other(0, 1));
  EXPECT_FALSE(free_for_other(FILE_LOCK_SPACE - 1, 1));
  lock_release(a(), LOCK_CLASS_EXPLICIT);

  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_APPEND_AUTO), 1);
  EXPECT_FALSE(free_for_other(0, 1));
  EXPECT_TRUE(free_for_other(1, 1));
  lock_release(a(), LOCK_CLASS_AUTOMATIC);
  EXPECT_TRUE(free_for_other(0, FILE_LOCK_SPACE));
}

TEST_F(LockTest, StateTransitions) {
  table_goto(a(), 5);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);
  table_goto(a(), 7);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);  // record 5 is given up
  EXPECT_TRUE(free_for_other(record_at(5), 18));
  EXPECT_FALSE(free_for_other(record_at(7), 18));
  // An automatic lock on the explicitly locked record keeps the explicit one.
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD_AUTO), 1);
  EXPECT_EQ(a().lock_state, LOCK_RECORD);
  // RLOCK under FLOCK keeps the file lock.
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_FILE), 1);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);
  EXPECT_EQ(a().lock_state, LOCK_FILE);
  // The error service's release keeps explicit locks and ends automatic ones.
  lock_release_automatic();
  EXPECT_EQ(a().lock_state, LOCK_FILE);
  lock_release(a(), LOCK_CLASS_EXPLICIT);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_FILE_AUTO), 1);
  lock_release(a(), LOCK_CLASS_EXPLICIT);  // UNLOCK leaves a command's lock alone
  EXPECT_EQ(a().lock_state, LOCK_FILE_AUTO);
  lock_release_automatic();
  EXPECT_EQ(a().lock_state, LOCK_NONE);
  EXPECT_TRUE(free_for_other(0, FILE_LOCK_SPACE));
}

TEST_F(LockTest, ConflictsWithAnotherUser) {
  table_goto(a(), 2);
  ASSERT_EQ(dos_lock(other, BASE + record_at(2), 18), 0);
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 0);
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_FILE), 0);
  // Only a record lock elsewhere: the append lock is had at once.
  uint32_t before = bios_ticks();
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_APPEND_AUTO), 1);
  EXPECT_EQ(bios_ticks(), before);
  lock_release(a(), LOCK_CLASS_AUTOMATIC);
  dos_unlock(other, BASE + record_at(2), 18);
  // A file lock elsewhere: 20 attempts one tick apart, then failure.
  ASSERT_EQ(dos_lock(other, BASE, FILE_LOCK_SPACE), 0);
  before = bios_ticks();
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_APPEND_AUTO), 0);
  EXPECT_EQ(bios_ticks() - before, uint32_t(LOCK_RETRIES - 1));
  EXPECT_EQ(a().lock_state, LOCK_NONE);
  dos_unlock(other, BASE, FILE_LOCK_SPACE);
}

TEST_F(LockTest, ExclusiveNeedsNoRegions) {
  table_close(1);
  // Not while another user has the table open.
  EXPECT_EQ(RAISED(table_open(1, "T.DBF", 0, -1, FILE_EXCLUSIVE)), 705);  // access denied
  EXPECT_FALSE(area_is_open(1));
  dos_close(other);
  other = -1;
  ASSERT_EQ(table_open(1, "T.DBF", 0, -1, FILE_EXCLUSIVE), 0);
  for (int kind = 1; kind <= 5; ++kind) EXPECT_EQ(lock_acquire(a(), kind), 1);
  EXPECT_EQ(a().lock_state, LOCK_EXCLUSIVE);
  lock_release(a(), LOCK_CLASS_ALL);
  EXPECT_EQ(a().lock_state, LOCK_EXCLUSIVE);
  EXPECT_EQ(RAISED(lock_require_exclusive(1)), -1);
  work_areas[2].lock_state = LOCK_FILE;
  EXPECT_EQ(RAISED(lock_require_exclusive(2)), 701);
  work_areas[2].lock_state = LOCK_NONE;
}

TEST_F(LockTest, FileLockReleaseWritesHeaderFirst) {
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_FILE), 1);
  append_raw(1, {"NEW"});
  lock_release(a(), LOCK_CLASS_EXPLICIT);
  uint8_t count[4];
  dos_seek(other, 4, DOS_SEEK_SET);
  ASSERT_EQ(dos_read(other, count, 4), 4);
  EXPECT_EQ(count[0], 8);
  std::string file = get("WORK/T.DBF");
  EXPECT_EQ(file.size(), 97u + 8 * 18 + 1);
  EXPECT_EQ(file.substr(97 + 7 * 18, 4), " NEW");
  EXPECT_EQ(file.back(), '\x1A');
}

TEST_F(LockTest, FailedWriteBackStillUnlocks) {
  table_goto(a(), 4);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD_AUTO), 1);
  ValueSlot v = text_value("ZED");
  field_store(v, a(), 0);
  table_write_record(a());
  test_fail_nth(FAULT_WRITE, 1, DOS_E_DISK_FULL);
  // Inside the error service: no error escapes, the region is given up.
  lock_release_automatic();
  EXPECT_EQ(a().lock_state, LOCK_NONE);
  EXPECT_TRUE(free_for_other(record_at(4), 18));
  // A plain release reports the failure once and unlocks all the same.
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);
  field_store(v, a(), 0);
  table_write_record(a());
  test_fail_nth(FAULT_WRITE, 1, DOS_E_DISK_FULL);
  EXPECT_NE(RAISED(lock_release(a(), LOCK_CLASS_EXPLICIT)), -1);
  EXPECT_EQ(a().lock_state, LOCK_NONE);
  EXPECT_TRUE(free_for_other(record_at(4), 18));
  // At the prompt the error service reports and jumps back to the loop:
  // the region is given up before that.
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);
  field_store(v, a(), 0);
  table_write_record(a());
  test_fail_nth(FAULT_WRITE, 1, DOS_E_DISK_FULL);
  loop_depth = 1;
  EXPECT_THROW(lock_release(a(), LOCK_CLASS_EXPLICIT), LoopJump);
  loop_depth = 0;
  EXPECT_EQ(a().lock_state, LOCK_NONE);
  EXPECT_TRUE(free_for_other(record_at(4), 18));
  test_fail_nth(FAULT_WRITE, 0, 0);
}

TEST_F(LockTest, RecordLockRereadsAnotherUsersChange) {
  table_goto(a(), 1);
  dos_seek(other, 98, DOS_SEEK_SET);
  dos_write(other, "Q", 1);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);
  EXPECT_EQ(field_bytes(1, 0), "Q         ");
}

// Two processes on one table: the other process holds its locks through the
// same engine, and this one sees them exactly where the lock states say.
TEST_F(LockTest, TwoProcessesExcludeEachOther) {
  table_close(1);
  ChildProcess station;
  if (station.start()) {
    // The other station: record 2 locked, then the whole file, each until told.
    table_open(1, "T.DBF", 0, -1, 0);
    table_goto(work_areas[1], 2);
    int ok = lock_acquire(work_areas[1], LOCK_KIND_RECORD);
    station.send(ok ? 'r' : 'x');
    station.receive();
    ok = lock_acquire(work_areas[1], LOCK_KIND_FILE);
    station.send(ok ? 'f' : 'x');
    station.receive();
    append_raw(1, {"CHILD"});
    lock_release(work_areas[1], LOCK_CLASS_EXPLICIT);
    station.send('u');
    _exit(0);
  }
  ASSERT_EQ(table_open(1, "T.DBF", 0, -1, 0), 0);
  ASSERT_EQ(station.receive(), 'r');
  table_goto(a(), 2);
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 0);
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_FILE), 0);
  table_goto(a(), 3);
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);  // another record is free
  lock_release(a(), LOCK_CLASS_EXPLICIT);
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_APPEND_AUTO), 1);  // a record lock does not stop appends
  lock_release(a(), LOCK_CLASS_AUTOMATIC);
  station.send('1');
  ASSERT_EQ(station.receive(), 'f');
  uint32_t before = bios_ticks();
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_APPEND_AUTO), 0);  // 20 tries under FLOCK
  EXPECT_EQ(bios_ticks() - before, uint32_t(LOCK_RETRIES - 1));
  EXPECT_EQ(lock_acquire(a(), LOCK_KIND_RECORD_AUTO), 0);
  station.send('2');
  ASSERT_EQ(station.receive(), 'u');
  EXPECT_EQ(station.wait(), 0);
  // The other station's append and header reached the file before its unlock.
  EXPECT_EQ(table_record_count(a()), 8);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_FILE), 1);
  table_goto(a(), 8);
  EXPECT_EQ(field_bytes(1, 0), "CHILD     ");
}
