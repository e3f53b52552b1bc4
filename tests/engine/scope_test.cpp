// Scopes: which records each scope, FOR and WHILE form visits from where,
// with the commands' defaults; SET DELETED and the filter in the moves and
// walks; the BOF and EOF rules at both ends; Esc under SET ESCAPE; the
// locks a scope takes on a shared table; natural order for order-free
// walks over a non-unique index, and index order again after an error.
#include "engine/scope.h"

#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/handlers.h"
#include "interp/variables.h"
#include "platform/dos.h"
#include "services/console.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

namespace {

class ScopeTest : public EngineTest {
 protected:
  uint8_t line[CODE_LINE_MAX + 1];

  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    set_deleted = false;
    set_escape = true;
    break_flag = false;
    area_index_order = 1;
    create(1, "T.DBF", {{"NAME", 'C', 6, 0}, {"N", 'N', 3, 0}});
    for (const char* n : {"1", "2", "3", "4", "5"}) append_raw(1, {"R", std::string("  ") + n});
    table_goto(a(), 1);
  }
  void TearDown() override {
    set_deleted = false;
    break_flag = false;
    con_ring.esc_count = 0;
    EngineTest::TearDown();
  }
  static WorkArea& a() { return work_areas[1]; }

  static void mark_deleted(std::initializer_list<int> records) {
    for (int r : records) {
      table_goto(a(), r);
      table_reread(a());
      a().record[0] = '*';
      a().flags |= AREA_RECORD_CHANGED;
      table_write_record(a());
    }
  }

  // Compiles the clauses as LOCATE's and points code_ptr at them.
  void compile(const std::string& clauses) {
    std::string source = "LOCATE " + clauses;
    int n = compile_line(source.c_str(), line, int(sizeof line));
    ASSERT_GT(n, 0) << source;
    code_set(line + 1, line, line + n);
  }

  // The records a command with these defaults processes, and the result
  // that ended the walk.
  std::vector<int> walk(const std::string& clauses, int flags, int* result = nullptr) {
    compile(clauses);
    ScopeSpec spec;
    std::vector<int> seen;
    int r = scope_parse(spec, flags);
    EXPECT_EQ(*code_ptr, CODE_LINE_END) << "clauses left unread: " << clauses;
    for (int guard = 0; r == 0 && guard < 100; ++guard) {
      seen.push_back(a().current_record);
      r = scope_next(spec);
    }
    if (result) *result = r;
    return seen;
  }

  int error_of(const std::string& clauses, int flags) {
    try {
      walk(clauses, flags);
    } catch (const ErrorRaised& e) {
      return e.number;
    }
    return 0;
  }

  void compile_filter(const std::string& condition) {
    compile("FOR " + condition);
    a().filter_active = 1;
    std::memcpy(a().filter_code, line + 2, sizeof a().filter_code);
  }
};

using Records = std::vector<int>;

struct WalkCase {
  int start;
  const char* clauses;
  int flags;
  Records records;
  int result;
};

TEST_F(ScopeTest, EachFormVisitsItsRecords) {
  const WalkCase cases[] = {
      {3, "", 13, {1, 2, 3, 4, 5}, -2},        // COUNT: all from the top
      {3, "", 0, {3}, -1},                     // REPLACE: the current record
      {3, "", 2, {3, 4, 5}, -2},               // the rest of the table
      {3, "FOR .T.", 0, {1, 2, 3, 4, 5}, -2},  // FOR alone goes to the top
      {3, "WHILE .T.", 13, {3, 4, 5}, -2},     // WHILE alone starts here
      {3, "FOR .T. WHILE .T.", 13, {3, 4, 5}, -2},
      {3, "WHILE .F.", 13, {}, -1},
      {3, "WHILE N < 5", 13, {3, 4}, -1},
      {3, "ALL", 0, {1, 2, 3, 4, 5}, -2},
      {3, "ALL FOR N > 1 .AND. N < 5", 0, {2, 3, 4}, -2},
      {2, "REST FOR N > 3", 0, {4, 5}, -2},
      {2, "NEXT 2", 0, {2, 3}, -1},
      {4, "NEXT 5", 0, {4, 5}, -2},
      {2, "NEXT 3 FOR N <> 3", 0, {2, 4}, -1},
      {2, "NEXT 0 FOR .T. WHILE .T.", 13, {}, -1},
      {2, "NEXT -4", 13, {}, -1},
      {2, "NEXT 10000000000 FOR N > 4", 0, {5}, -2},  // beyond 32 bits: no limit
      {1, "RECORD 4", 0, {4}, -1},
      {1, "RECORD 4 FOR N = 3", 0, {}, -1},
      {1, "RECORD 5.9", 0, {5}, -1},
  };
  for (const WalkCase& c : cases) {
    table_goto(a(), c.start);
    int result = 0;
    EXPECT_EQ(walk(c.clauses, c.flags, &result), c.records) << c.clauses;
    EXPECT_EQ(result, c.result) << c.clauses;
  }
  // A WHILE that fails at once leaves the area where it was.
  table_goto(a(), 3);
  walk("WHILE .F.", 13);
  EXPECT_EQ(a().current_record, 3);
  table_goto(a(), 2);
  walk("NEXT 0", 13);
  EXPECT_EQ(a().current_record, 2);
}

TEST_F(ScopeTest, BackwardWalkStopsBeforeTheStart) {
  table_goto(a(), 3);
  compile("REST");
  ScopeSpec spec;
  ASSERT_EQ(scope_parse(spec, 0), 0);
  EXPECT_EQ(scope_prev(spec), 0);
  EXPECT_EQ(a().current_record, 2);
  EXPECT_EQ(scope_prev(spec), 0);
  EXPECT_EQ(scope_prev(spec), -2);
  EXPECT_TRUE(a().flags & AREA_BOF);
  EXPECT_EQ(a().current_record, 1);
}

TEST_F(ScopeTest, ParseErrors) {
  const struct {
    const char* clauses;
    int error;
  } cases[] = {
      {"RECORD 6", 109},   {"RECORD 0", 109},   {"RECORD -1", 109}, {"RECORD 10000000000", 109},
      {"NEXT \"A\"", 200}, {"RECORD .T.", 200}, {"FOR N", 127},     {"WHILE NAME", 127},
      {"ALL FOR 1", 127},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.clauses, 0), c.error) << c.clauses;
  area_close(1);
  EXPECT_EQ(error_of("ALL", 0), ERR_NO_DATABASE);
}

TEST_F(ScopeTest, SetDeletedHidesRecordsButNotARecordScope) {
  mark_deleted({1, 3});
  set_deleted = true;
  EXPECT_EQ(walk("", 13), (Records{2, 4, 5}));
  EXPECT_EQ(walk("RECORD 3", 0), (Records{3}));
  EXPECT_EQ(walk("RECORD 3 FOR .F.", 0), Records{});
  set_deleted = false;
  EXPECT_EQ(walk("", 13), (Records{1, 2, 3, 4, 5}));
}

TEST_F(ScopeTest, MovesHonourDeletedAndFilter) {
  mark_deleted({1, 5});
  set_deleted = true;
  area_go_top();
  EXPECT_EQ(a().current_record, 2);
  area_go_bottom();
  EXPECT_EQ(a().current_record, 4);
  // SKIP -1 from the first visible record stays on it with BOF set.
  area_go_top();
  area_skip(-1);
  EXPECT_EQ(a().current_record, 2);
  EXPECT_TRUE(a().flags & AREA_BOF);
  area_skip(2);
  EXPECT_EQ(a().current_record, 4);
  area_skip(1);
  EXPECT_TRUE(a().flags & AREA_EOF);
  EXPECT_EQ(a().current_record, 6);

  compile_filter("N <> 3");
  area_go_top();
  area_skip(1);
  EXPECT_EQ(a().current_record, 4);
  area_skip(-1);
  EXPECT_EQ(a().current_record, 2);
  EXPECT_FALSE(a().flags & AREA_BOF);

  // Nothing visible: empty at both ends.
  compile_filter(".F.");
  area_go_bottom();
  EXPECT_EQ(a().current_record, 6);
  EXPECT_TRUE(a().flags & AREA_EOF);
  EXPECT_TRUE(a().flags & AREA_BOF);
  area_go_top();
  EXPECT_EQ(a().current_record, 6);
  EXPECT_TRUE(a().flags & AREA_EOF);
  a().filter_active = 0;
}

TEST_F(ScopeTest, EndsOfTheTable) {
  // A zero skip never moves, at the end of file least of all.
  area_go_bottom();
  area_skip(1);
  ASSERT_TRUE(a().flags & AREA_EOF);
  area_skip(0);
  EXPECT_EQ(a().current_record, 6);
  EXPECT_TRUE(a().flags & AREA_EOF);
  EXPECT_FALSE(a().flags & AREA_BOF);
  area_skip(-1);
  EXPECT_EQ(a().current_record, 5);
  area_skip(-100);
  EXPECT_EQ(a().current_record, 1);
  EXPECT_TRUE(a().flags & AREA_BOF);

  table_zap(1);
  int result = 0;
  EXPECT_EQ(walk("ALL", 0, &result), Records{});
  EXPECT_EQ(result, -2);
  area_go_top();
  EXPECT_EQ(a().current_record, 1);
  EXPECT_TRUE(a().flags & AREA_EOF);
  EXPECT_TRUE(a().flags & AREA_BOF);
}

TEST_F(ScopeTest, EscapeEndsASearchOnlyUnderSetEscape) {
  con_ring.esc_count = 1;
  int result = 0;
  EXPECT_EQ(walk("FOR .F.", 9, &result), Records{});
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(break_flag);
  EXPECT_EQ(a().current_record, 2);  // stopped at the first record passed over

  break_flag = false;
  set_escape = false;
  con_ring.esc_count = 1;
  EXPECT_EQ(walk("FOR .F.", 9, &result), Records{});
  EXPECT_EQ(result, -2);
  EXPECT_FALSE(break_flag);
  set_escape = true;
}

TEST_F(ScopeTest, OrderFreeWalksGoInNaturalOrder) {
  int n = compile_line("INDEX ON -N TO BYN", line, int(sizeof line));
  ASSERT_GT(n, 0);
  code_set(line + 1, line, line + n);
  cmd_index();
  ASSERT_GE(a().controlling_index, 0);
  EXPECT_EQ(walk("", 13), (Records{1, 2, 3, 4, 5}));  // COUNT: any order will do
  EXPECT_EQ(walk("", 9), (Records{5, 4, 3, 2, 1}));   // LIST: index order
  EXPECT_EQ(walk("ALL WHILE .T.", 13), (Records{5, 4, 3, 2, 1}));
  EXPECT_EQ(area_index_order, 1);

  // An error inside the command's loop leaves index order in force.
  try {
    compile("");
    ScopeSpec spec;
    ASSERT_EQ(scope_parse(spec, 13), 0);
    EXPECT_EQ(area_index_order, 0);
    err_raise(ERR_NOT_NUMERIC);
  } catch (const ErrorRaised&) {
  }
  EXPECT_EQ(area_index_order, 1);
  area_go_top();
  EXPECT_EQ(a().current_record, 5);

  // A unique index decides which records take part.
  n = compile_line("INDEX ON \"X\" TO ONE UNIQUE", line, int(sizeof line));
  ASSERT_GT(n, 0);
  code_set(line + 1, line, line + n);
  cmd_index();
  EXPECT_EQ(walk("", 13), (Records{1}));
}

class SharedScopeTest : public ScopeTest {
 protected:
  int other = -1;
  void SetUp() override {
    ScopeTest::SetUp();
    table_close(1);
    ASSERT_EQ(table_open(1, "T.DBF", 0, -1, 0), 0);
    table_set_cache_mode(1);
    table_goto(a(), 2);
    other = dos_open("T.DBF", DOS_ACCESS_RW | DOS_SHARE_DENY_NONE);
    ASSERT_GE(other, 0);
  }
  void TearDown() override {
    if (other >= 0) dos_close(other);
    ScopeTest::TearDown();
  }
};

TEST_F(SharedScopeTest, LocksOfEachScope) {
  // Another user holds the whole file.
  ASSERT_EQ(dos_lock(other, 0x40000000, FILE_LOCK_SPACE), 0);
  EXPECT_EQ(walk("NEXT 0", 0), Records{});  // no lock tried
  EXPECT_EQ(error_of("NEXT 1", 0), ERR_RECORD_IN_USE);
  EXPECT_EQ(error_of("ALL", 0), ERR_FILE_IN_USE);
  EXPECT_EQ(walk("ALL", SCOPE_NO_LOCK), (Records{1, 2, 3, 4, 5}));
  dos_unlock(other, 0x40000000, FILE_LOCK_SPACE);

  // A record lock elsewhere stops the file lock, not the record lock.
  uint32_t record5 = uint32_t(table_record_offset(a(), 5));
  ASSERT_EQ(dos_lock(other, 0x40000000 + record5, 1), 0);
  table_goto(a(), 2);
  compile("NEXT 1");
  {
    ScopeSpec spec;
    ASSERT_EQ(scope_parse(spec, 0), 0);
    EXPECT_EQ(a().lock_state, LOCK_RECORD_AUTO);
    EXPECT_EQ(scope_next(spec), -1);
    EXPECT_EQ(a().lock_state, LOCK_NONE);  // the end of the scope released it
  }
  EXPECT_EQ(error_of("ALL", 0), ERR_FILE_IN_USE);
  dos_unlock(other, 0x40000000 + record5, 1);
  compile("ALL");
  ScopeSpec spec;
  ASSERT_EQ(scope_parse(spec, 0), 0);
  EXPECT_EQ(a().lock_state, LOCK_FILE_AUTO);
}

}  // namespace
