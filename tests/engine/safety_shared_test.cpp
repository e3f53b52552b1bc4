// Shared use by two processes: forked children append to one shared table
// with a shared index at the same time, and change one record under record
// locks. Every append lands once, the header count agrees with the file, the
// index holds each record once under its own key, and no change is lost.
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "tests/engine/index_fixture.h"
#include "engine/area_commands.h"

namespace {

constexpr int EACH = 150;
constexpr int REC_LEN = 11;  // deletion flag + NAME C(10)

class SharedTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    test_capture_output(&screen);
    create(1, "T.DBF", {{"NAME", 'C', 10, 0}});
    append_raw(1, {"START"});
    area_commit_record(work_areas[1]);
    run("INDEX ON NAME TO I");
    area_close_all();
    set_exclusive = false;
  }
  void TearDown() override {
    IndexTest::TearDown();
    test_capture_output(nullptr);
  }

  // Runs `body` in `n` children at once; true when every one exited 0.
  static bool in_children(int n, void (*body)(int child)) {
    std::fflush(nullptr);
    std::vector<pid_t> pids;
    for (int c = 0; c < n; ++c) {
      pid_t pid = fork();
      if (pid == 0) {
        int code = 0;
        try {
          body(c);
        } catch (const ErrorRaised& e) {
          std::fprintf(stderr, "child %d: error %d\n", c, e.number);
          code = 1;
        }
        _exit(code);
      }
      pids.push_back(pid);
    }
    bool ok = true;
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return ok;
  }

 public:
  static void open_shared() {
    int n = compile_line("USE T INDEX I", line, sizeof line);
    code_set(line + 1, line, line + n);
    dispatch_handler(line[0])();
  }

 protected:
  std::string screen;
  static inline uint8_t line[COMMAND_AREA_SIZE];
};

void append_names(int child) {
  SharedTest::open_shared();
  WorkArea& a = work_areas[1];
  for (int i = 0; i < EACH; ++i) {
    while (!lock_acquire(a, LOCK_KIND_APPEND_AUTO)) {
    }
    table_goto(a, table_record_count(a) + 1);
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d", 'A' + child, i);
    ValueSlot v{};
    val_set_text(v, name, int(std::strlen(name)));
    field_store(v, a, 0);
    table_write_record(a);
    lock_release(a, LOCK_CLASS_AUTOMATIC);
  }
  area_close_all();
}

// Adds one to a counter kept in record 1, under an explicit record lock.
void count_up(int) {
  SharedTest::open_shared();
  WorkArea& a = work_areas[1];
  for (int i = 0; i < EACH; ++i) {
    table_goto(a, 1);
    while (!lock_acquire(a, LOCK_KIND_RECORD)) {
    }
    int n = std::atoi(std::string(reinterpret_cast<const char*>(a.record + 1), 10).c_str());
    char text[16];
    std::snprintf(text, sizeof text, "%d", n + 1);
    ValueSlot v{};
    val_set_text(v, text, int(std::strlen(text)));
    field_store(v, a, 0);
    table_write_record(a);
    lock_release(a, LOCK_CLASS_EXPLICIT);
  }
  area_close_all();
}

}  // namespace

TEST_F(SharedTest, AppendsFromTwoProcessesAllLandOnceInTableAndIndex) {
  ASSERT_TRUE(in_children(2, append_names));
  std::string file = get("WORK/T.DBF");
  uint32_t count = uint8_t(file[4]) | uint8_t(file[5]) << 8;
  ASSERT_EQ(count, 1u + 2 * EACH);
  EXPECT_EQ(file.size(), 65 + count * REC_LEN + 1);
  EXPECT_EQ(file.back(), '\x1A');
  std::set<std::string> names;
  for (uint32_t r = 0; r < count; ++r) names.insert(file.substr(65 + r * REC_LEN + 1, 10));
  EXPECT_EQ(names.size(), count) << "a record was overwritten or duplicated";
  set_exclusive = true;
  run("USE T INDEX I");
  std::vector<Entry> entries;
  ASSERT_EQ(check_tree(work_areas[1].first_index, &entries), "");
  ASSERT_EQ(entries.size(), count);
  std::set<uint32_t> records;
  for (const Entry& e : entries) {
    records.insert(e.second);
    EXPECT_EQ(e.first, file.substr(65 + (e.second - 1) * REC_LEN + 1, 10)) << "record " << e.second;
  }
  EXPECT_EQ(records.size(), count);
}

TEST_F(SharedTest, RecordLocksLoseNoUpdate) {
  // Record 1 holds the counter, from 0; its key moves with every change.
  set_exclusive = true;
  run("USE T INDEX I");
  ValueSlot zero = text_value("0");
  table_goto(work_areas[1], 1);
  field_store(zero, work_areas[1], 0);
  table_write_record(work_areas[1]);
  area_close_all();
  set_exclusive = false;
  ASSERT_TRUE(in_children(2, count_up));
  std::string file = get("WORK/T.DBF");
  EXPECT_EQ(std::atoi(file.substr(66, 10).c_str()), 2 * EACH);
  set_exclusive = true;
  run("USE T INDEX I");
  std::vector<Entry> entries;
  ASSERT_EQ(check_tree(work_areas[1].first_index, &entries), "");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, file.substr(66, 10));
}
