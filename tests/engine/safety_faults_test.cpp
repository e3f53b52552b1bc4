// Data safety when the disk fails: a write, short write or commit failing
// at every point of appends with an index, of the header update and of the
// close reports an error, and afterwards the table and its index read back
// sound, with every record written before the fault in place and the index
// holding each record once. A persistent disk-full (a file size limit in a
// child) is reported at close, never taken for success.
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/backend.h"
#include "services/console.h"
#include "tests/engine/index_fixture.h"
#include "engine/area_commands.h"
#include "interp/error.h"

namespace {

constexpr int BASE = 40;     // records written and closed before any fault
constexpr int MORE = 60;     // records appended while the fault is armed
constexpr int REC_LEN = 11;  // deletion flag + NAME C(10)

std::string name_of(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "N%05d", i);
  return buf;
}

class SafetyTest : public IndexTest {
 protected:
  // Table T<tag>.DBF with BASE records and index I<tag>.IDX on NAME, closed.
  void make(const std::string& tag) {
    create(1, ("T" + tag + ".DBF").c_str(), {{"NAME", 'C', 10, 0}});
    for (int i = 1; i <= BASE; ++i) append_raw(1, {name_of(i)});
    area_commit_record(work_areas[1]);
    run(("INDEX ON NAME TO I" + tag).c_str());
    area_close_all();
  }
  void open(const std::string& tag) { run(("USE T" + tag + " INDEX I" + tag).c_str()); }

  // The header's count against the file's size, the records written, and the
  // index against the records; "" when all agree. `at_least` records must be
  // there with their own names.
  std::string verify(const std::string& tag, int at_least) {
    std::string file = get("WORK/T" + tag + ".DBF");
    if (file.size() < 32) return "header lost";
    uint32_t count =
        uint8_t(file[4]) | uint8_t(file[5]) << 8 | uint8_t(file[6]) << 16 | uint32_t(uint8_t(file[7])) << 24;
    uint32_t header = uint8_t(file[8]) | uint8_t(file[9]) << 8;
    if (header + size_t(count) * REC_LEN > file.size())
      return "count " + std::to_string(count) + " beyond the file";
    if (int(count) < at_least) return "count " + std::to_string(count) + " below " + std::to_string(at_least);
    for (uint32_t r = 1; r <= count; ++r) {
      std::string rec = file.substr(header + (r - 1) * REC_LEN, REC_LEN);
      std::string want = " " + name_of(int(r)) + std::string(10 - name_of(int(r)).size(), ' ');
      if (rec != want) return "record " + std::to_string(r) + " is '" + rec + "'";
    }
    int error = RAISED(open(tag));
    if (error != -1) return "reopen raised " + std::to_string(error);
    int slot = work_areas[1].first_index;
    std::vector<Entry> entries;
    std::string why = check_tree(slot, &entries);
    area_close_all();
    if (!why.empty()) return "index: " + why;
    if (entries.size() != count)
      return "index holds " + std::to_string(entries.size()) + " of " + std::to_string(count);
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].second != i + 1 || entries[i].first != name_of(int(i + 1)) + "    ")
        return "index entry " + std::to_string(i) + " wrong";
    return "";
  }

  // Appends MORE records and closes, the fault armed by `arm`; returns the
  // error raised on the way (-1: none) and how many appends were reported
  // done. A failing step is not repeated: the session goes on, as at the
  // dot prompt, with the next command.
  std::pair<int, int> appends_under(const std::string& tag, const std::function<void()>& arm) {
    open(tag);
    arm();
    int first = -1, done = 0;
    for (int i = BASE + 1; i <= BASE + MORE; ++i) {
      int e = RAISED(append_raw(1, {name_of(i)}));
      if (e != -1) {
        if (first < 0) first = e;
        break;
      }
      ++done;
    }
    int e = RAISED(area_close(1));
    if (first < 0) first = e;
    for (int op = 0; op < FAULT_OPS; ++op) test_fail_nth(TestFaultOp(op), 0, 0);
    // A close reported done has put everything in the files; only after a
    // reported failure may a later write-back (at exit) finish the job.
    if (first >= 0) {
      area_close_all();
      file_close_all_quietly();
    }
    return {first, done};
  }
  static void file_close_all_quietly() {
    try {
      file_close_all();
    } catch (...) {
    }
  }
};

}  // namespace

// At the prompt the error service takes what a close raises: the first
// failure is reported once the area's files and indexes have all been given
// back, not as soon as the first step fails.
TEST_F(SafetyTest, FailedCloseAtThePromptStillClosesEverything) {
  make("P");
  open("P");
  ASSERT_GE(work_areas[1].first_index, 0);
  append_raw(1, {name_of(BASE + 1)});
  test_fail_nth(FAULT_WRITE, 1, DOS_E_WRITE_FAULT, true);
  loop_depth = 1;  // a command loop runs: errors go to the error service
  EXPECT_THROW(area_close(1), LoopJump);
  loop_depth = 0;
  test_fail_nth(FAULT_WRITE, 0, 0);
  EXPECT_FALSE(work_areas[1].flags & AREA_OPEN);
  EXPECT_EQ(work_areas[1].first_index, -1);
  for (const IndexSlot& slot : index_slots) EXPECT_FALSE(slot.in_use);
  file_close_all_quietly();
}

// The disk fails from the n-th write on, so no retry gets through: every
// point the session reaches is reported.
TEST_F(SafetyTest, WriteFaultAtEveryPointIsReportedAndLosesNothingWritten) {
  struct Arm {
    const char* what;
    void (*arm)(int n);
  } arms[] = {
      {"write", [](int n) { test_fail_nth(FAULT_WRITE, n, DOS_E_WRITE_FAULT, true); }},
      {"short write", [](int n) { test_fail_write_short(n, true); }},
  };
  for (const Arm& arm : arms) {
    int reported = 0, first_unreached = 0;
    for (int n = 1; n < 40; ++n) {
      std::string tag = std::to_string(n) + (arm.what[0] == 'w' ? "W" : "S");
      SCOPED_TRACE(std::string(arm.what) + " #" + std::to_string(n));
      make(tag);
      auto [error, done] = appends_under(tag, [&] { arm.arm(n); });
      if (error == -1) {
        // Never reached: the session made fewer writes. All there.
        if (!first_unreached) first_unreached = n;
        EXPECT_EQ(verify(tag, BASE + MORE), "");
      } else {
        ++reported;
        EXPECT_EQ(first_unreached, 0) << "reported after #" << first_unreached << " was not";
        EXPECT_EQ(verify(tag, BASE + done), "");
      }
    }
    EXPECT_GT(reported, 0) << arm.what;
  }
}

// A disk that stays full: the child's files may not grow past their size
// when the appends start. The appends or the close report it; the parent
// then finds the table and the index as they were, sound.
TEST_F(SafetyTest, PersistentDiskFullIsReportedAndLeavesFilesSound) {
  make("F");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    int code = 2;
    try {
      open("F");
      uint64_t biggest = std::max(get("WORK/TF.DBF").size(), get("WORK/IF.IDX").size());
      rlimit limit{biggest, biggest};
      setrlimit(RLIMIT_FSIZE, &limit);
      int first = -1;
      for (int i = BASE + 1; i <= BASE + 2000 && first < 0; ++i) first = RAISED(append_raw(1, {name_of(i)}));
      int e = RAISED(area_close(1));
      code = (first >= 0 || e >= 0) ? 0 : 1;
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the failure went unreported";
  EXPECT_EQ(verify("F", BASE), "");
}

// The end of input while the program waits for a key, with an appended
// record still pending in an exclusive (cached) table and its index: the
// exit path puts the record, the count and the key in the files. (A quit
// signal takes the same path; in the test backend no handler is installed,
// so signals are tried on the real program.)
TEST_F(SafetyTest, EndOfInputWritesBackThePendingRecordAndItsKey) {
  make("E");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_WRONLY);
    dup2(null, 1);
    open("E");
    append_raw(1, {name_of(BASE + 1)});
    append_raw(1, {name_of(BASE + 2)});  // pending: not yet written back
    test_end_input();
    while (!backend_input_ended()) con_wait_key();
    plat_exit(0);  // what the command loop's end-of-input handler does
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child died of signal " << WTERMSIG(status);
  EXPECT_EQ(verify("E", BASE + 2), "");
}

// In shared use every change goes to the file at once: a write failing at
// any point of an append (record, count, index nodes and header) is
// reported, and the table and index stay sound for the records before it.
TEST_F(SafetyTest, SharedAppendWriteFaultAtEveryPoint) {
  int reported = 0;
  for (int n = 1; n <= 40; ++n) {
    std::string tag = std::to_string(n) + "P";
    SCOPED_TRACE("write #" + std::to_string(n));
    make(tag);
    set_exclusive = false;
    open(tag);
    WorkArea& a = work_areas[1];
    test_fail_nth(FAULT_WRITE, n, DOS_E_WRITE_FAULT);
    int error = -1, done = 0;
    for (int i = BASE + 1; i <= BASE + MORE && error < 0; ++i) {
      error = RAISED({
        if (lock_acquire(a, LOCK_KIND_APPEND_AUTO) != 1) throw ErrorRaised{0};
        append_raw(1, {name_of(i)});
        lock_release(a, LOCK_CLASS_AUTOMATIC);
      });
      if (error < 0) ++done;
    }
    if (error >= 0) ++reported;
    test_fail_nth(FAULT_WRITE, 0, 0);
    (void)RAISED(area_close(1));
    area_close_all();
    set_exclusive = true;
    EXPECT_EQ(verify(tag, BASE + done), "") << "error " << error << " after " << done;
  }
  EXPECT_GT(reported, 30);
}

// A read failing anywhere in moves through a shared index is reported as an
// error of the move; the program goes on, and the files are untouched.
TEST_F(SafetyTest, SharedIndexReadFaultInMoves) {
  make("R");
  std::string table = get("WORK/TR.DBF"), index = get("WORK/IR.IDX");
  set_exclusive = false;
  for (int n = 1; n <= 30; ++n) {
    SCOPED_TRACE("read #" + std::to_string(n));
    open("R");
    test_fail_nth(FAULT_READ, n, DOS_E_READ_FAULT);
    for (const char* line : {"GO TOP", "SKIP 5", "SEEK \"N00020\"", "GO BOTTOM", "SKIP -3", "FIND N00001"})
      (void)RAISED(run(line));
    test_fail_nth(FAULT_READ, 0, 0);
    (void)RAISED(area_close_all());
  }
  EXPECT_EQ(get("WORK/TR.DBF"), table);
  EXPECT_EQ(get("WORK/IR.IDX"), index);
}

// A read or write failing anywhere in a change of a record under a record
// lock (the key saved, the record and the index written back) is reported,
// and the index still holds every record once under its stored key.
TEST_F(SafetyTest, SharedRecordChangeFaultAtEveryPoint) {
  for (TestFaultOp op : {FAULT_READ, FAULT_WRITE}) {
    for (int n = 1; n <= 25; ++n) {
      std::string tag = std::to_string(n) + (op == FAULT_READ ? "C" : "D");
      SCOPED_TRACE(tag);
      make(tag);
      set_exclusive = false;
      open(tag);
      WorkArea& a = work_areas[1];
      test_fail_nth(op, n, op == FAULT_READ ? DOS_E_READ_FAULT : DOS_E_WRITE_FAULT);
      (void)RAISED({
        table_goto(a, 7);
        if (lock_acquire(a, LOCK_KIND_RECORD) != 1) throw ErrorRaised{0};
        ValueSlot v = text_value(name_of(7));  // the same key: a rewrite
        field_store(v, a, 0);
        table_write_record(a);
        lock_release(a, LOCK_CLASS_EXPLICIT);
      });
      for (int o = 0; o < FAULT_OPS; ++o) test_fail_nth(TestFaultOp(o), 0, 0);
      (void)RAISED(area_close_all());
      set_exclusive = true;
      EXPECT_EQ(verify(tag, BASE), "");
    }
  }
}
