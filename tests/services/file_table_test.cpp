// File table: entry limits, open reasons, sharing modes and region locks
// through the platform (also across two processes), direct transfers,
// commit, close with write-back, exit processing and temporary files.
#include "services/file_table.h"

#include <sys/wait.h>

#include "platform/backend.h"

#include "platform/dos.h"
#include "tests/services/file_fixture.h"

namespace {

using FileTableTest = FileTest;

int open_quiet(const char* name, uint16_t flags) { return file_open(name, flags | FILE_QUIET); }

TEST_F(FileTableTest, FilesLimitHoldsEvenWhenQuiet) {
  put("WORK/A.TXT", "a");
  for (int i = 0; i < FILE_COUNT_DEFAULT; ++i) ASSERT_EQ(open_quiet("A.TXT", FILE_READ_ONLY), i);
  EXPECT_EQ(RAISED(open_quiet("A.TXT", FILE_READ_ONLY)), 100);
  // More than DOS's 20 handles once FILES allows it.
  file_table_init(30);
  for (int i = FILE_COUNT_DEFAULT; i < 30; ++i) ASSERT_EQ(open_quiet("A.TXT", FILE_READ_ONLY), i);
  EXPECT_EQ(RAISED(open_quiet("A.TXT", 0)), 100);
  file_close(3);
  EXPECT_EQ(open_quiet("A.TXT", FILE_READ_ONLY), 3);
}

TEST_F(FileTableTest, OpenReasons) {
  struct Case {
    const char* name;
    uint16_t flags;
    uint16_t reason;
  };
  put("WORK/RO.DBF", "x");
  chmod(host("WORK/RO.DBF").c_str(), 0444);
  const Case cases[] = {
      {"NONE.DBF", 0, FILE_REASON_NOT_FOUND},
      {"NODIR\\X.DBF", 0, FILE_REASON_NOT_FOUND},
      {"Q:X.DBF", 0, FILE_REASON_NOT_FOUND},
      {"RO.DBF", 0, FILE_REASON_DENIED},  // read-only file opened for writing
      {"RO.DBF", FILE_EXCLUSIVE, FILE_REASON_DENIED},
      {"C:\\WORK", FILE_READ_ONLY, FILE_REASON_DENIED},  // a directory is no file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(open_quiet(c.name, c.flags), -1);
    EXPECT_EQ(file_open_reason, c.reason);
    // Raised as 101, shown as the recorded reason.
    EXPECT_EQ(RAISED(file_open(c.name, c.flags)), c.reason);
  }
  for (int i = 0; i < file_count; ++i) EXPECT_FALSE(file_table[i].in_use);
  int fi = open_quiet("RO.DBF", FILE_READ_ONLY);
  EXPECT_GE(fi, 0);
  EXPECT_EQ(file_open_reason, 0);
  EXPECT_EQ(file_size(fi), 1u);
}

TEST_F(FileTableTest, EntryChecksAndKeptName) {
  put("WORK/A.TXT", "abc");
  int fi = file_open("A.TXT", 0);
  EXPECT_EQ(RAISED(file_entry(-1)), 111);
  EXPECT_EQ(RAISED(file_entry(file_count)), 111);
  EXPECT_EQ(RAISED(file_entry(fi + 1)), 113);
  char name[FILE_NAME_SIZE];
  file_name(fi, name);
  EXPECT_STREQ(name, "A.TXT");
  file_close(fi);
  EXPECT_EQ(RAISED(file_entry(fi)), 113);
  EXPECT_EQ(RAISED(file_close(fi)), 113);
}

TEST_F(FileTableTest, SharingModes) {
  put("WORK/T.DBF", "data");
  int a = open_quiet("T.DBF", FILE_EXCLUSIVE);
  ASSERT_GE(a, 0);
  EXPECT_EQ(open_quiet("T.DBF", FILE_READ_ONLY), -1);
  EXPECT_EQ(file_open_reason, FILE_REASON_DENIED);
  file_close(a);
  int s1 = open_quiet("T.DBF", 0), s2 = open_quiet("T.DBF", FILE_READ_ONLY);
  EXPECT_GE(s1, 0);
  EXPECT_GE(s2, 0);
  EXPECT_EQ(open_quiet("T.DBF", FILE_EXCLUSIVE), -1);
  // Creating over a file that another open holds leaves it untouched.
  EXPECT_EQ(open_quiet("T.DBF", FILE_CREATE | FILE_EXCLUSIVE), -1);
  EXPECT_EQ(get("WORK/T.DBF"), "data");
  file_close(s1);
  file_close(s2);
  int c = open_quiet("T.DBF", FILE_CREATE | FILE_EXCLUSIVE | FILE_WRITE_ONLY);
  ASSERT_GE(c, 0);
  EXPECT_EQ(file_size(c), 0u);
}

TEST_F(FileTableTest, RegionLocks) {
  put("WORK/T.DBF", std::string(100, 'x'));
  int a = file_open("T.DBF", 0), b = file_open("T.DBF", 0);
  // Whole file from offset 100: [0x40000064, 0x7FFFFFFF).
  ASSERT_EQ(file_lock_region(a, 100, 0), 0);
  int hb = file_table[b].sys_file;
  EXPECT_LT(dos_lock(hb, 0x7FFFFFFE, 1), 0);
  EXPECT_EQ(dos_lock(hb, 0x7FFFFFFF, 1), 0);
  EXPECT_EQ(dos_lock(hb, 0x40000063, 1), 0);
  EXPECT_EQ(file_lock_region(b, 200, 10), 1);  // refused at once
  // Commit keeps the locks.
  file_commit(a);
  EXPECT_EQ(file_lock_region(b, 200, 10), 1);
  EXPECT_EQ(file_unlock_region(a, 100, 0), 0);
  EXPECT_EQ(file_lock_region(b, 200, 10), 0);
  // Append lock (one byte at 0) against a record lock from offset 1.
  EXPECT_EQ(file_lock_region(a, 0, 1), 0);
  EXPECT_EQ(file_lock_region(b, 1, 50), 0);
  EXPECT_EQ(file_lock_region(b, 0, 0), 1);
  EXPECT_EQ(file_unlock_region(a, 0, 2), 1);  // names no held range
  // Offsets beyond the lock space are refused instead of wrapping.
  EXPECT_EQ(file_lock_region(a, FILE_LOCK_SPACE, 1), 1);
  EXPECT_EQ(file_lock_region(a, FILE_LOCK_SPACE - 10, 20), 1);
}

TEST_F(FileTableTest, LocksAndSharingAcrossProcesses) {
  put("WORK/T.DBF", std::string(100, 'x'));
  int a = file_open("T.DBF", 0);
  ASSERT_EQ(file_lock_region(a, 10, 10), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Another station: a different process on the same file.
    int code = 0;
    int fi = file_open("T.DBF", FILE_QUIET);
    if (fi < 0) _exit(10);
    if (file_lock_region(fi, 15, 1) != 1) code |= 1;
    if (file_lock_region(fi, 20, 5) != 0) code |= 2;
    if (file_open("T.DBF", FILE_EXCLUSIVE | FILE_QUIET) != -1) code |= 4;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileTableTest, DirectTransfersAndSize) {
  put("WORK/T.DBF", std::string(5000, 'x'));
  int fi = file_open("T.DBF", 0);
  EXPECT_EQ(file_seek_direct(fi, 1000, DOS_SEEK_SET), 1000u);
  file_write_direct(fi, nullptr, 0);  // cuts the file there
  EXPECT_EQ(get("WORK/T.DBF").size(), 1000u);
  EXPECT_EQ(file_seek_direct(fi, 0, DOS_SEEK_SET), 0u);
  char buf[2000];
  EXPECT_EQ(file_read_direct(fi, buf, sizeof buf), 1000u);
  EXPECT_EQ(file_write_direct(fi, "abc", 3), 3u);
  EXPECT_EQ(get("WORK/T.DBF").size(), 1003u);
  EXPECT_EQ(RAISED(file_seek_direct(fi, -5000, DOS_SEEK_CUR)), 103);
  file_set_size(fi, 0);
  EXPECT_EQ(file_size(fi), 0u);
  EXPECT_EQ(get("WORK/T.DBF").size(), 0u);
  // What another station appended shows through file_length.
  int other = file_open("T.DBF", 0);
  file_write_direct(other, "12345", 5);
  EXPECT_EQ(file_length(fi), 5u);
  EXPECT_EQ(file_tell(fi), 5u);
  EXPECT_EQ(file_size(fi), 5u);
  // Cached bytes past the DOS end are not lost to the DOS length.
  file_write_at(fi, 5, "678", 3);
  EXPECT_EQ(file_length(fi), 8u);
  file_close(fi);
  EXPECT_EQ(get("WORK/T.DBF"), "12345678");
}

TEST_F(FileTableTest, DeleteAndRenameGiveDosCodes) {
  put("WORK/A.TXT", "a");
  put("WORK/B.TXT", "b");
  EXPECT_EQ(file_dos_rename("A.TXT", "B.TXT"), DOS_E_ACCESS_DENIED);  // never replaces
  EXPECT_EQ(get("WORK/B.TXT"), "b");
  EXPECT_EQ(file_dos_rename("A.TXT", "C.TXT"), 0);
  EXPECT_EQ(file_dos_delete("A.TXT"), DOS_E_FILE_NOT_FOUND);
  EXPECT_EQ(dos_last_error, DOS_E_FILE_NOT_FOUND);
  int fi = file_open("C.TXT", 0);
  EXPECT_EQ(file_dos_delete("C.TXT"), DOS_E_ACCESS_DENIED);  // held open
  file_close(fi);
  EXPECT_EQ(file_dos_delete("C.TXT"), 0);
  EXPECT_FALSE(host_exists("WORK/C.TXT"));
}

TEST_F(FileTableTest, TransferErrors) {
  put("WORK/T.DBF", "abc");
  int fi = file_open("T.DBF", 0);
  test_fail_nth(FAULT_WRITE, 1, DOS_E_WRITE_FAULT);
  EXPECT_EQ(RAISED(file_write_direct(fi, "x", 1)), 105);
  EXPECT_EQ(dos_last_error, DOS_E_WRITE_FAULT);
  test_fail_write_short(1);
  EXPECT_EQ(RAISED(file_write_direct(fi, "xyzw", 4)), 114);
  test_fail_nth(FAULT_READ, 1, DOS_E_READ_FAULT);
  char c;
  EXPECT_EQ(RAISED(file_read_direct(fi, &c, 1)), 104);
  test_fail_nth(FAULT_COMMIT, 1, DOS_E_WRITE_FAULT);
  EXPECT_EQ(RAISED(file_commit(fi)), 157);
}

TEST_F(FileTableTest, CloseWritesBackCachedData) {
  int fi = file_open("NEW.DBF", FILE_CREATE | FILE_EXCLUSIVE);
  file_write(fi, "hello", 5);
  EXPECT_EQ(get("WORK/NEW.DBF"), "");
  int64_t in_use = mem_stat(MEM_STAT_BYTES_IN_USE);
  file_close(fi);
  EXPECT_EQ(get("WORK/NEW.DBF"), "hello");
  EXPECT_LT(mem_stat(MEM_STAT_BYTES_IN_USE), in_use);  // extents and name freed
  // A failed write-back keeps the file open with its data.
  fi = file_open("NEW.DBF", FILE_EXCLUSIVE);
  file_write_at(fi, 5, " world", 6);
  test_fail_nth(FAULT_WRITE, 1, DOS_E_WRITE_FAULT);
  EXPECT_EQ(RAISED(file_close(fi)), 105);
  EXPECT_TRUE(file_table[fi].in_use);
  file_close(fi);
  EXPECT_EQ(get("WORK/NEW.DBF"), "hello world");
}

std::string reported;
// clang-format off
void capture_report(const char* name, int error) { reported += std::string(name) + ":" + std::to_string(error) + ";"; }
// clang-format on

TEST_F(FileTableTest, ExitWritesBackReportsFailuresAndRemovesTemporaries) {
  int a = file_open("A.DBF", FILE_CREATE | FILE_EXCLUSIVE);
  int b = file_open("B.DBF", FILE_CREATE | FILE_EXCLUSIVE);
  file_write(a, "aaaa", 4);
  file_write(b, "bbbb", 4);
  put("WORK/WORK.TMP", "scratch");
  put("WORK/EMPTY.TMP", "");
  put("WORK/USED.TMP", "user data");
  file_temp_register("WORK.TMP", false);
  file_temp_register("EMPTY.TMP", true);
  file_temp_register("USED.TMP", true);
  put("WORK/KEEP.TMP", "");
  file_temp_register("keep.tmp", true);
  file_temp_unregister("C:\\WORK\\KEEP.TMP");
  // Registered names hold wherever the current directory goes meanwhile.
  ASSERT_EQ(dos_chdir("\\"), 0);
  reported.clear();
  FileExitReport saved = file_exit_report;
  file_exit_report = capture_report;
  test_fail_nth(FAULT_WRITE, 1, DOS_E_WRITE_FAULT);  // A's write-back fails
  EXPECT_NO_THROW(file_at_exit());
  file_exit_report = saved;
  EXPECT_EQ(reported, "A.DBF:105;");
  EXPECT_EQ(get("WORK/B.DBF"), "bbbb");
  EXPECT_FALSE(file_table[a].in_use);
  EXPECT_FALSE(file_table[b].in_use);
  EXPECT_FALSE(host_exists("WORK/WORK.TMP"));
  EXPECT_FALSE(host_exists("WORK/EMPTY.TMP"));
  EXPECT_TRUE(host_exists("WORK/USED.TMP"));
  EXPECT_TRUE(host_exists("WORK/KEEP.TMP"));
}

// The program's real exit path writes back what is cached; a failure there
// is reported and the exit goes on.
TEST_F(FileTableTest, ProgramExitWritesBackThroughThePlatform) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail);
    pid_t pid = fork();
    if (pid == 0) {
      int fi = file_open("EXIT.DBF", FILE_CREATE | FILE_EXCLUSIVE);
      file_write(fi, "cached", 6);
      if (fail) test_fail_nth(FAULT_WRITE, 1, DOS_E_WRITE_FAULT);
      plat_exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(get("WORK/EXIT.DBF"), fail ? "" : "cached");
  }
}

}  // namespace
