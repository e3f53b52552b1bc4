// DOS file calls: sharing modes and region locks across opens and across
// processes, create/rename/delete rules, sizes and seeks, devices, faults.
#include <sys/wait.h>

#include <cstring>

#include "platform_fixture.h"

namespace {

// Open modes join an access right with what others are denied: EXCL lets nobody else in, the other
// two deny nothing and differ only in whether the file may be written.
constexpr unsigned EXCL = DOS_ACCESS_RW | DOS_SHARE_DENY_ALL;
constexpr unsigned SHARED = DOS_ACCESS_RW | DOS_SHARE_DENY_NONE;
constexpr unsigned SHARED_RO = DOS_ACCESS_READ | DOS_SHARE_DENY_NONE;

// Runs `fn` in a child process and returns its exit code (the other station).
template <class F> int in_child(F fn) {
  // Text still buffered here would be copied into the child, which could then write it a second
  // time.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  int st = 0;
  waitpid(pid, &st, 0);
  // An exit code keeps only 8 bits and can't be negative, so callers negate DOS errors before
  // returning them; a child ended by a signal gives 255.
  return WIFEXITED(st) ? WEXITSTATUS(st) : 255;
}

using DosFiles = PlatformDir;

TEST_F(DosFiles, SharingModesBetweenTwoOpensInOneProcess) {
  put("CUST.DBF", "data");
  struct Case {
    unsigned first, second;
    bool second_ok;
  } cases[] = {
      // clang-format off
      {EXCL, SHARED, false},        {SHARED, EXCL, false},
      {EXCL, SHARED_RO, false},     {SHARED, SHARED, true},
      {SHARED_RO, SHARED_RO, true}, {DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, SHARED_RO, true},
      // clang-format on
      {DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, SHARED, false},
      {SHARED, DOS_ACCESS_READ | DOS_SHARE_DENY_WRITE, false},
  };
  // The second open must be compatible both ways: what it asks against what the first denies, and
  // what it denies against what the first already has. So deny-write then SHARED fails on the
  // write access asked for, and SHARED then deny-write fails on the write access already held. The
  // second name differs in case to show that both reach one file.
  for (const Case& c : cases) {
    int a = dos_open("CUST.DBF", c.first);
    ASSERT_GE(a, 0);
    int b = dos_open("cust.dbf", c.second);
    if (c.second_ok) {
      EXPECT_GE(b, 0) << std::hex << c.first << " then " << c.second;
      dos_close(b);
    } else {
      EXPECT_EQ(b, -DOS_E_ACCESS_DENIED) << std::hex << c.first << " then " << c.second;
      // The call returns plain access denied; the extended error tells that sharing was the cause.
      EXPECT_EQ(dos_extended_error(), DOS_E_SHARING);
    }
    dos_close(a);
  }
  // After the close the file is free again.
  int x = dos_open("CUST.DBF", EXCL);
  EXPECT_GE(x, 0);
  dos_close(x);
}

TEST_F(DosFiles, ExclusiveOpenRefusedInAnotherProcess) {
  put("T.DBF", "x");
  int h = dos_open("T.DBF", SHARED);
  ASSERT_GE(h, 0);
  // The parent keeps h open while the child tries, so the refusal has to come from something the
  // other process can see.
  EXPECT_EQ(in_child([] { return -dos_open("T.DBF", EXCL); }), DOS_E_ACCESS_DENIED);
  EXPECT_EQ(in_child([] { return dos_open("T.DBF", SHARED) >= 0 ? 0 : 1; }), 0);
  dos_close(h);
  h = dos_open("T.DBF", EXCL);
  ASSERT_GE(h, 0);
  EXPECT_EQ(in_child([] { return -dos_open("T.DBF", SHARED_RO); }), DOS_E_ACCESS_DENIED);
  dos_close(h);
  EXPECT_EQ(in_child([] { return dos_open("T.DBF", EXCL) >= 0 ? 0 : 1; }), 0);
}

TEST_F(DosFiles, RegionLocksConflictAndCloseReleasesThem) {
  put("R.DBF", std::string(100, 'r'));
  int a = dos_open("R.DBF", SHARED), b = dos_open("R.DBF", SHARED);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // These ranges lie far past the 100 bytes of the file, and a lock there is still valid. a holds
  // 0x40000000 to 0x40000009, so 0x4000000A is the first byte open to b.
  EXPECT_EQ(dos_lock(a, 0x40000000, 10), 0);
  EXPECT_EQ(dos_lock(b, 0x40000005, 10), -DOS_E_LOCK);  // overlaps a's
  EXPECT_EQ(dos_lock(b, 0x4000000A, 10), 0);            // adjacent is fine
  EXPECT_EQ(dos_lock(a, 0x40000002, 2), -DOS_E_LOCK);   // inside its own range
  EXPECT_EQ(in_child([] {
              int h = dos_open("R.DBF", SHARED);
              return -dos_lock(h, 0x40000000, 1);
            }),
            DOS_E_LOCK);
  // Unlocks must name a held range exactly.
  EXPECT_EQ(dos_unlock(a, 0x40000000, 5), -DOS_E_LOCK);
  EXPECT_EQ(dos_unlock(b, 0x40000000, 10), -DOS_E_LOCK);
  EXPECT_EQ(dos_unlock(a, 0x40000000, 10), 0);
  EXPECT_EQ(dos_unlock(a, 0x40000000, 10), -DOS_E_LOCK);
  EXPECT_EQ(dos_lock(a, 0x40000000, 10), 0);
  dos_close(a);
  EXPECT_EQ(dos_lock(b, 0x40000000, 10), 0);  // released by the close
  EXPECT_EQ(in_child([] {
              int h = dos_open("R.DBF", SHARED);
              return dos_lock(h, 0x7FFF0000, 0x100) == 0 ? 0 : 1;
            }),
            0);
  dos_close(b);
}

TEST_F(DosFiles, LargeLockRangeStaysClearOfTheSharingMarks) {
  put("L.DBF", "l");
  int a = dos_open("L.DBF", SHARED);
  ASSERT_GE(a, 0);
  // The file lock of the tables: from 0x40000000 up to just below 0x7FFFFFFF.
  EXPECT_EQ(dos_lock(a, 0x40000000, 0x3FFFFFFF), 0);
  // The lock's last byte is 0x7FFFFFFE. A second shared open must still succeed, which it could
  // not if the lock covered bytes used for the sharing check.
  int b = dos_open("L.DBF", SHARED);
  EXPECT_GE(b, 0);
  dos_close(b);
  dos_close(a);
}

TEST_F(DosFiles, CreateNeverTruncatesAFileHeldByAnotherOpen) {
  put("KEEP.DBF", "precious");
  int a = dos_open("KEEP.DBF", EXCL);
  ASSERT_GE(a, 0);
  // The refusal has to come before the file is emptied, or the holder would lose its data.
  EXPECT_EQ(dos_create("KEEP.DBF", EXCL), -DOS_E_ACCESS_DENIED);
  EXPECT_EQ(get("KEEP.DBF"), "precious");
  dos_close(a);
  int c = dos_create("keep.dbf", EXCL);
  ASSERT_GE(c, 0);
  EXPECT_EQ(get("KEEP.DBF"), "");
  EXPECT_FALSE(exists("keep.dbf"));  // the existing case variant was reused
  dos_close(c);
  EXPECT_EQ(dos_create_new("KEEP.DBF", EXCL), -DOS_E_FILE_EXISTS);
}

TEST_F(DosFiles, RenameNeverReplacesAndDeleteRefusesReadOnlyAndHeldFiles) {
  put("A.TXT", "a");
  put("B.TXT", "b");
  EXPECT_EQ(dos_rename("A.TXT", "B.TXT"), -DOS_E_ACCESS_DENIED);
  EXPECT_EQ(get("B.TXT"), "b");
  EXPECT_EQ(dos_rename("A.TXT", "C.TXT"), 0);
  EXPECT_EQ(get("C.TXT"), "a");
  EXPECT_EQ(dos_rename("MISSING.TXT", "D.TXT"), -DOS_E_FILE_NOT_FOUND);

  chmod(host("B.TXT").c_str(), 0444);
  EXPECT_EQ(dos_delete("B.TXT"), -DOS_E_ACCESS_DENIED);  // read-only by mode, even as root
  EXPECT_TRUE(exists("B.TXT"));
  EXPECT_EQ(dos_get_attr("B.TXT"), int(DOS_ATTR_ARCHIVE | DOS_ATTR_READ_ONLY));
  EXPECT_EQ(dos_open("B.TXT", SHARED), -DOS_E_ACCESS_DENIED);  // no writing a read-only file
  int ro = dos_open("B.TXT", SHARED_RO);
  EXPECT_GE(ro, 0);
  dos_close(ro);
  EXPECT_EQ(dos_set_attr("B.TXT", DOS_ATTR_ARCHIVE), 0);
  EXPECT_EQ(dos_get_attr("B.TXT"), int(DOS_ATTR_ARCHIVE));

  // Even a read-only open that denies nothing keeps the file from being deleted or renamed, by
  // this process or another, until it is closed.
  int h = dos_open("C.TXT", SHARED_RO);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_delete("C.TXT"), -DOS_E_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("C.TXT", "E.TXT"), -DOS_E_ACCESS_DENIED);
  EXPECT_EQ(in_child([] { return -dos_delete("C.TXT"); }), DOS_E_ACCESS_DENIED);
  dos_close(h);
  EXPECT_EQ(dos_delete("C.TXT"), 0);
  EXPECT_FALSE(exists("C.TXT"));

  // A file this program holds denying all others may be renamed while open
  // (nobody else can be using it); the open goes on with it.
  h = dos_create("X.TXT", EXCL);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_rename("X.TXT", "Y.TXT"), 0);
  EXPECT_EQ(dos_write(h, "y", 1), 1);
  // The hold follows the file to its new name: the child is refused although Y.TXT was never
  // opened under that name.
  EXPECT_EQ(in_child([] { return -dos_open("Y.TXT", SHARED_RO); }), DOS_E_ACCESS_DENIED);
  dos_close(h);
  EXPECT_EQ(get("Y.TXT"), "y");
}

TEST_F(DosFiles, ReadWriteSeekAndSize) {
  int h = dos_create("S.DAT", EXCL);
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "hello", 5), 5);
  EXPECT_EQ(dos_seek(h, 1000, DOS_SEEK_SET), 1000);
  EXPECT_EQ(dos_write(h, "", 0), 0);  // a zero-length write sets the size
  EXPECT_EQ(dos_file_size(h), 1000);
  // 1000 - 10 = 990; from there -2000 would end below zero, so it is refused and the pointer
  // stays.
  EXPECT_EQ(dos_seek(h, -10, DOS_SEEK_END), 990);
  EXPECT_EQ(dos_seek(h, -1, DOS_SEEK_SET), -DOS_E_SEEK);
  EXPECT_EQ(dos_seek(h, -2000, DOS_SEEK_CUR), -DOS_E_SEEK);
  EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_CUR), 990);  // a failed seek leaves the pointer
  EXPECT_EQ(dos_set_size(h, 3), 0);
  EXPECT_EQ(dos_seek(h, 0, DOS_SEEK_SET), 0);
  char buf[16] = {};
  EXPECT_EQ(dos_read(h, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf), "hel");
  EXPECT_EQ(dos_commit(h), 0);
  EXPECT_EQ(dos_close(h), 0);
  EXPECT_EQ(dos_read(h, buf, 1), -DOS_E_INVALID_HANDLE);

  int r = dos_open("S.DAT", SHARED_RO);
  EXPECT_EQ(dos_write(r, "x", 1), -DOS_E_ACCESS_DENIED);
  dos_close(r);
}

TEST_F(DosFiles, NthWriteFailsOnDemand) {
  int h = dos_create("F.DAT", EXCL);
  ASSERT_GE(h, 0);
  // The fault strikes the third write from here once and is then spent: 11 and 22 pass, 33 is
  // lost, 44 passes. The short write then stores half of 5555, which gives 11224455.
  test_fail_nth(FAULT_WRITE, 3, DOS_E_WRITE_FAULT);
  EXPECT_EQ(dos_write(h, "11", 2), 2);
  EXPECT_EQ(dos_write(h, "22", 2), 2);
  EXPECT_EQ(dos_write(h, "33", 2), -DOS_E_WRITE_FAULT);
  EXPECT_EQ(dos_extended_error(), DOS_E_WRITE_FAULT);
  EXPECT_EQ(dos_write(h, "44", 2), 2);
  test_fail_write_short(1);
  EXPECT_EQ(dos_write(h, "5555", 4), 2);  // disk full: a short count
  dos_close(h);
  EXPECT_EQ(get("F.DAT"), "11224455");

  put("G.TXT", "g");
  test_fail_nth(FAULT_RENAME, 1, DOS_E_ACCESS_DENIED);
  EXPECT_EQ(dos_rename("G.TXT", "H.TXT"), -DOS_E_ACCESS_DENIED);
  test_fail_nth(FAULT_DELETE, 1, DOS_E_ACCESS_DENIED);
  EXPECT_EQ(dos_delete("G.TXT"), -DOS_E_ACCESS_DENIED);
  EXPECT_TRUE(exists("G.TXT"));
  EXPECT_EQ(dos_delete("G.TXT"), 0);
}

TEST_F(DosFiles, HostSpecialFilesAreRefused) {
  std::filesystem::create_directory(host("SUB"));
  // Opening a pipe with no one at the other end can wait for ever, so the calls below must refuse
  // it without such an open.
  ASSERT_EQ(mkfifo(host("PIPE").c_str(), 0666), 0);
  EXPECT_EQ(dos_open("SUB", SHARED), -DOS_E_ACCESS_DENIED);
  EXPECT_EQ(dos_open("PIPE", SHARED), -DOS_E_ACCESS_DENIED);  // never blocks
  EXPECT_EQ(dos_create("PIPE", SHARED), -DOS_E_ACCESS_DENIED);
  EXPECT_EQ(dos_delete("SUB"), -DOS_E_ACCESS_DENIED);
  setenv("VARNO_DRIVE_E", "/dev", 1);
  // The reset makes the platform take up the new drive variable; E: then leads to the host's
  // devices, which are not the DOS ones.
  test_platform_reset();
  EXPECT_EQ(dos_open("E:\\NULL", SHARED), -DOS_E_ACCESS_DENIED);
  EXPECT_EQ(dos_open("E:\\ZERO", SHARED_RO), -DOS_E_ACCESS_DENIED);
  unsetenv("VARNO_DRIVE_E");
}

TEST_F(DosFiles, PrinterStreamAddsCarriageReturns) {
  int h = dos_open_text_stream("PRN:");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_device_info(h) & 0x80, 0x80);
  // The count returned is the caller's 4 bytes, although 6 reach the file once each newline has
  // its carriage return.
  EXPECT_EQ(dos_write(h, "A\nB\n", 4), 4);
  dos_close(h);
  EXPECT_EQ(get("PRN"), "A\r\nB\r\n");
  h = dos_open_text_stream("OUT.TXT");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_device_info(h), 0);
  dos_write(h, "x\n", 2);
  dos_close(h);
  EXPECT_EQ(get("OUT.TXT"), "x\r\n");
  h = dos_open("nul", SHARED);
  EXPECT_EQ(dos_write(h, "gone", 4), 4);
  dos_close(h);
  EXPECT_FALSE(exists("NUL"));
}

TEST_F(DosFiles, DeviceWriteFaultAsksTheCriticalErrorHandler) {
  // On Linux each write to /dev/full fails for lack of space, so the handler is asked again after
  // its Retry, and its second answer, Fail, ends the write with an error.
  setenv("VARNO_LPT3", "/dev/full", 1);
  static int asked = 0;
  static int last_device = 0;
  dos_critical_handler = [](int error, int device) {
    last_device = device;
    EXPECT_EQ(error, 0x0A);
    return ++asked == 1 ? 1 : 3;  // Retry once, then Fail
  };
  int h = dos_open_text_stream("LPT3");
  ASSERT_GE(h, 0);
  EXPECT_EQ(dos_write(h, "x\n", 2), -DOS_E_WRITE_FAULT);
  EXPECT_EQ(asked, 2);
  // Bit 15 marks the fault as coming from a device rather than a disk.
  EXPECT_NE(last_device & 0x8000, 0);
  dos_close(h);
  // The default handler asks on the screen in DOS's words.
  test_push_text("f");
  EXPECT_EQ(dos_default_critical(0x0A, 0x8000), 3);
  bool shown = false;
  for (int r = 0; r < 25; ++r)
    shown |= test_screen_row(r).find("Abort, Retry, Ignore, Fail?") != std::string::npos;
  EXPECT_TRUE(shown);
  // The handler is shared by the whole program, so it must not stay set for the tests that follow.
  dos_critical_handler = nullptr;
  unsetenv("VARNO_LPT3");
}

TEST_F(DosFiles, UniqueFilesGetFreshNames) {
  char a[16], b[16];
  // Both paths name the current directory and the first file is still there, so the second call
  // has to find another name.
  int h1 = dos_create_unique("", a, sizeof a), h2 = dos_create_unique(".\\", b, sizeof b);
  ASSERT_GE(h1, 0);
  ASSERT_GE(h2, 0);
  EXPECT_STRNE(a, b);
  EXPECT_EQ(std::strlen(a), 8u);
  EXPECT_TRUE(exists(a));
  EXPECT_TRUE(exists(b));
  dos_close(h1);
  dos_close(h2);
}

TEST_F(DosFiles, FindFirstAndNextWithDosWildcards) {
  put("CUST.DBF", "12345");
  put("cust2.dbf", "1");
  put("ORDERS.DBF", "");
  put("README", "");
  put("toolongname.dbf", "");
  put(".hidden.dbf", "");
  std::filesystem::create_directory(host("DIR.DBF"));
  uint8_t area[DOS_FIND_AREA_SIZE];
  std::vector<std::string> names;
  // The area carries the search from one call to the next, so the same bytes go back to
  // dos_find_next untouched. Left out are the directory, the dot file, README for want of an
  // extension and the name longer than eight characters.
  for (int r = dos_find_first("*.DBF", 0, area); r == 0; r = dos_find_next(area))
    names.push_back(reinterpret_cast<char*>(area + DOS_FIND_NAME));
  EXPECT_EQ(names, (std::vector<std::string>{"CUST.DBF", "CUST2.DBF", "ORDERS.DBF"}));
  ASSERT_EQ(dos_find_first("D:\\CUST.DBF", 0, area), 0);
  EXPECT_EQ(area[DOS_FIND_ATTR], DOS_ATTR_ARCHIVE);
  EXPECT_EQ(area[DOS_FIND_SIZE], 5);
  // One name is found as an open finds it, and shown by its 8.3 cut.
  ASSERT_EQ(dos_find_first("TOOLONGNAME.DBF", 0, area), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(area + DOS_FIND_NAME), "TOOLONGN.DBF");
  EXPECT_EQ(dos_find_first("DIR.DBF", 0, area), -DOS_E_NO_MORE_FILES);
  EXPECT_EQ(dos_find_first(".HIDDEN.DBF", 0, area), -DOS_E_NO_MORE_FILES);

  // A * without a dot matches only names with no extension, while *.* matches those too, and a ?
  // at the end of a part may stand for nothing, so CUST?.DBF finds CUST.DBF.
  struct {
    const char* pattern;
    const char* name;
    bool match;
  } wild[] = {
      {"*", "README", true},           {"*", "CUST.DBF", false},         {"*.*", "README", true},
      {"CUST?.DBF", "CUST.DBF", true}, {"CUST?.DBF", "CUST2.DBF", true}, {"C*.D*", "CUST.DBF", true},
      {"?UST.DBF", "CUST.DBF", true},  {"cust.dbf", "CUST.DBF", true},   {"CU.DBF", "CUST.DBF", false},
  };
  for (auto& w : wild) EXPECT_EQ(dos_wild_match(w.pattern, w.name), w.match) << w.pattern << " " << w.name;
  EXPECT_EQ(dos_find_first("*.XYZ", 0, area), -DOS_E_NO_MORE_FILES);
  // A missing directory is told apart from one where nothing matches.
  EXPECT_EQ(dos_find_first("NODIR\\*.*", 0, area), -DOS_E_PATH_NOT_FOUND);
}

}  // namespace
