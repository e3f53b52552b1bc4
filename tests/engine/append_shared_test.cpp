// APPEND on a table another process shares: a record the other process
// added is seen once this one holds the file lock (nothing is appended over
// it), and APPEND BLANK waits out a record lock but not a file lock.
#include "interp/variables.h"
#include "tests/engine/exchange_fixture.h"

namespace {

class AppendSharedTest : public ExchangeTest {
 public:
  void user(const char* command) { run(command); }
  // The value of a numeric expression, through a variable.
  double number(const std::string& expression) {
    run(("STORE " + expression + " TO SHOWN").c_str());
    ValueSlot v{};
    var_load_slot(var_newest_slot(name_lookup("SHOWN", 0)) + 1, v, 0);
    return v.type == VT_INTEGER ? double(v.integer) : v.real;
  }

 protected:
  std::string screen;

  void SetUp() override {
    ExchangeTest::SetUp();
    test_capture_output(&screen);
    make_table();
    create(2, "SRC.DBF", {{"NAME", 'C', 10, 0}});
    append_raw(2, {"OTHER"});
    area_close_all();
    set_exclusive = false;
  }
  // T.DBF with the one record START.
  void make_table() {
    bool shared = !set_exclusive;
    set_exclusive = true;
    create(1, "T.DBF", {{"NAME", 'C', 10, 0}});
    append_raw(1, {"START"});
    area_close_all();
    set_exclusive = !shared;
  }
  void TearDown() override {
    ExchangeTest::TearDown();
    test_capture_output(nullptr);
  }
  Station start(void (*body)(AppendSharedTest&)) {
    return start_station([this, body] { body(*this); });
  }
  static bool finish(Station& s) { return finish_station(s); }
};

// The other user grows the table after this one last read its count; this
// one then locks the file (FLOCK(), or the lock APPEND FROM takes itself)
// and appends or counts.
TEST_F(AppendSharedTest, ARecordAnotherUserAddedIsSeenOnceTheFileIsLocked) {
  struct Case {
    const char* lock;
    const char* command;
    const char* third;  // record 3 afterwards, or nullptr for none
  } cases[] = {
      {"? FLOCK()", "APPEND BLANK", "           "},
      {"? FLOCK()", "APPEND FROM SRC", " OTHER     "},
      {nullptr, "APPEND FROM SRC", " OTHER     "},
      {"? FLOCK()", "COUNT TO SEEN", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lock ? c.lock : "no lock") + ", " + c.command);
    run("USE T");
    ASSERT_EQ(work_areas[1].record_count, 1);
    Station other = start([](AppendSharedTest& t) {
      t.user("USE T");
      t.user("APPEND FROM SRC");
      area_close_all();
    });
    ASSERT_TRUE(finish(other));
    if (c.lock) {
      run(c.lock);
      EXPECT_EQ(work_areas[1].lock_state, LOCK_FILE);
    }
    run(c.command);
    EXPECT_EQ(number("RECCOUNT()"), c.third ? 3 : 2);
    if (!c.third) {
      EXPECT_EQ(number("SEEN"), 2) << "a record counted twice or not at all";
    }
    run("UNLOCK");
    area_close_all();
    EXPECT_EQ(record_count("T.DBF"), c.third ? 3u : 2u);
    EXPECT_EQ(record_bytes("T.DBF", 2), " OTHER     ") << "appended over the other user's record";
    if (c.third) {
      EXPECT_EQ(record_bytes("T.DBF", 3), c.third);
    }
    make_table();
  }
}

TEST_F(AppendSharedTest, AppendBlankWaitsOutARecordLockButNotAFileLock) {
  struct Case {
    void (*lock)(AppendSharedTest&);
    int error;
  } cases[] = {
      // clang-format off
      {[](AppendSharedTest& t) { t.user("USE T"); t.user("? FLOCK()"); }, 702},
      {[](AppendSharedTest& t) { t.user("USE T"); t.user("? RLOCK()"); }, -1},
      // clang-format on
  };
  for (const Case& c : cases) {
    make_table();
    run("USE T");
    Station other = start(c.lock);
    EXPECT_EQ(RAISED(run("APPEND BLANK")), c.error);
    EXPECT_TRUE(finish(other));
    area_close_all();
    EXPECT_EQ(record_count("T.DBF"), c.error == -1 ? 2u : 1u);
  }
}

}  // namespace
