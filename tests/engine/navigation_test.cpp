// Navigation and relations: GO and SKIP under SET DELETED and with TALK
// off, LOCATE's FOUND whatever TALK says, CONTINUE's saved scope, SELECT's
// relation links, and the relation table's checks (cycles, second parents,
// area numbers, full table) with a close that always succeeds.
#include "engine/navigation.h"

#include <string>

#include "engine/relations.h"
#include "engine/scope.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/program_store.h"
#include "interp/variables.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

namespace {

class NavigationTest : public EngineTest {
 protected:
  uint8_t line[CODE_LINE_MAX + 1];
  std::string output;         // lines scrolled off the screen
  std::string before, after;  // the screen around the last command

  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    set_deleted = false;
    set_talk = true;
    for (RelationEntry& e : relation_table) e.in_use = 0;
    locate_state = LocateState{};
    for (int n = 1; n <= 3; ++n) {
      std::string name = "T" + std::to_string(n) + ".DBF";
      create(n, name.c_str(), {{"N", 'N', 3, 0}});
      for (const char* v : {"  1", "  2", "  3", "  4"}) append_raw(n, {v});
      int alias = name_lookup(name.substr(0, 2).c_str(), 1);
      work_areas[size_t(n)].alias = uint16_t(alias);
      name_table[size_t(alias)].flags = uint8_t(n);
      table_goto(work_areas[size_t(n)], 1);
    }
    area_select(1);
    area_selected = 1;
    test_capture_output(&output);
  }
  void TearDown() override {
    test_capture_output(nullptr);
    set_deleted = false;
    for (RelationEntry& e : relation_table) e.in_use = 0;
    EngineTest::TearDown();
  }
  static WorkArea& a() { return *area_current_ptr; }

  // Compiles and runs one command line with its handler.
  int run(const std::string& source, void (*handler)()) {
    int n = compile_line(source.c_str(), line, int(sizeof line));
    EXPECT_GT(n, 0) << source;
    code_set(line + 1, line, line + n);
    before = test_screen_dump();
    int error = 0;
    try {
      handler();
    } catch (const ErrorRaised& e) {
      error = e.number;
    }
    after = test_screen_dump();
    return error;
  }

  // SET RELATION's operands: TO expression INTO area [ADDITIVE].
  int relate(const std::string& expression, int child, bool additive = false) {
    std::string source = "LOCATE FOR " + expression;
    int n = compile_line(source.c_str(), line, int(sizeof line));
    EXPECT_GT(n, 0);
    uint8_t code[CODE_LINE_MAX + 8];
    int k = 0;
    code[k++] = KW_TO;
    for (int i = 2; i < n - 1; ++i) code[k++] = line[i];
    code[k++] = KW_INTO;
    code[k++] = CODE_INT8;
    code[k++] = 2;
    code[k++] = uint8_t(child);
    if (additive) code[k++] = KW_ADDITIVE;
    code[k++] = CODE_LINE_END;
    code_set(code, code, code + k);
    try {
      rel_set_relation();
    } catch (const ErrorRaised& e) {
      return e.number;
    }
    return 0;
  }
  // How many more times the text stands on the screen than before.
  int added(const std::string& text) const {
    auto count = [&](const std::string& screen) {
      int n = 0;
      for (size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++n;
      return n;
    };
    return count(after) - count(before);
  }
  static int relations_in_use() {
    int count = 0;
    for (const RelationEntry& e : relation_table) count += e.in_use;
    return count;
  }
};

TEST_F(NavigationTest, GoAndSkipUnderSetDeleted) {
  table_goto(a(), 3);
  table_reread(a());
  a().record[0] = '*';
  a().flags |= AREA_RECORD_CHANGED;
  table_write_record(a());
  set_deleted = true;
  EXPECT_EQ(run("GO 3", cmd_go), 0);  // GO n reaches a hidden record
  EXPECT_EQ(a().current_record, 3);
  EXPECT_EQ(run("GO 2", cmd_go), 0);
  EXPECT_EQ(run("SKIP", cmd_skip), 0);
  EXPECT_EQ(a().current_record, 4);
  EXPECT_EQ(added("Запись No. 4"), 1);
  EXPECT_EQ(run("SKIP -1", cmd_skip), 0);
  EXPECT_EQ(a().current_record, 2);
  EXPECT_EQ(run("SKIP 2", cmd_skip), 0);
  EXPECT_TRUE(a().flags & AREA_EOF);
  EXPECT_EQ(run("SKIP", cmd_skip), 135);
  EXPECT_EQ(run("LOCATE FOR N = 3", cmd_locate), 0);
  EXPECT_FALSE(a().flags & AREA_FOUND);
}

TEST_F(NavigationTest, TalkOffPrintsNothingAndFoundStillSet) {
  for (bool talk : {true, false}) {
    set_talk = talk;
    EXPECT_EQ(run("LOCATE FOR N = 9", cmd_locate), 0);
    EXPECT_FALSE(a().flags & AREA_FOUND);
    EXPECT_TRUE(a().flags & AREA_EOF);
    EXPECT_EQ(added("Конец Locate"), talk ? 1 : 0);
    EXPECT_EQ(run("LOCATE FOR N = 2", cmd_locate), 0);
    EXPECT_TRUE(a().flags & AREA_FOUND);
    EXPECT_EQ(added("Запись-> 2"), talk ? 1 : 0);
    EXPECT_EQ(run("GO 1", cmd_go), 0);
    EXPECT_FALSE(a().flags & AREA_FOUND);  // any move clears it
    EXPECT_EQ(run("SKIP", cmd_skip), 0);
    EXPECT_EQ(added("Запись No. 2"), talk ? 1 : 0);
  }
}

TEST_F(NavigationTest, ContinueKeepsOneCountForTheWholeSearch) {
  EXPECT_EQ(run("LOCATE NEXT 3 FOR N > 1", cmd_locate), 0);
  EXPECT_EQ(a().current_record, 2);
  EXPECT_EQ(run("CONTINUE", cmd_continue), 0);
  EXPECT_EQ(a().current_record, 3);
  EXPECT_EQ(run("CONTINUE", cmd_continue), 0);
  EXPECT_FALSE(a().flags & AREA_FOUND);
  EXPECT_EQ(a().current_record, 3);
  // The saved search is a copy: later lines overwrite the one it came from.
  EXPECT_EQ(run("LOCATE WHILE N < 3", cmd_locate), 0);  // from record 3: nothing
  EXPECT_EQ(run("GO 1", cmd_go), 0);
  EXPECT_EQ(run("CONTINUE", cmd_continue), 0);
  EXPECT_EQ(a().current_record, 2);
  EXPECT_TRUE(a().flags & AREA_FOUND);
}

TEST_F(NavigationTest, SavedConditionsKeepTheirNamesAcrossAStoreReset) {
  // Names only the kept code uses: never evaluated here, still referenced.
  run("LOCATE FOR IIF(N > 9, ZFILTER, N > 1)", cmd_locate);  // the filter's code
  work_areas[3].filter_active = 1;
  std::memcpy(work_areas[3].filter_code, line + 2, sizeof work_areas[3].filter_code);
  ASSERT_EQ(relate("IIF(N > 9, ZRELATION, N)", 2), 0);
  ASSERT_EQ(run("LOCATE FOR IIF(N > 9, ZLOCATE, N > 3)", cmd_locate), 0);
  for (NameEntry& e : name_table) e.flags &= uint8_t(~NAME_KEEP_MARK);
  prog_relink_names();
  for (const char* name : {"ZLOCATE", "ZRELATION", "ZFILTER"}) {
    int id = name_lookup(name, 0);
    ASSERT_GE(id, 0) << name;
    EXPECT_TRUE(name_table[size_t(id)].flags & NAME_KEEP_MARK) << name;
  }
  work_areas[3].filter_active = 0;
}

TEST_F(NavigationTest, SelectRebuildsLinksFromTheNewRoot) {
  ASSERT_EQ(relate("N", 2), 0);
  EXPECT_EQ(work_areas[2].relation_parent, 1);
  EXPECT_EQ(run("SELECT 2", cmd_select), 0);
  EXPECT_EQ(area_current, 2);
  EXPECT_EQ(area_selected, 2);
  EXPECT_EQ(work_areas[2].relation_parent, 0);
  EXPECT_FALSE(rel_links_valid);
  EXPECT_FALSE(rel_moved);
  EXPECT_EQ(run("SELECT T1", cmd_select), 0);
  EXPECT_EQ(area_current, 1);
  rel_rebuild_links(true);
  EXPECT_EQ(work_areas[2].relation_parent, 1);
}

TEST_F(NavigationTest, SelectRefusesAreasPastTheTen) {
  // A compiled file may hold any number; only 0 to 10 exist.
  for (uint8_t n : {uint8_t(11), uint8_t(200)}) {
    const uint8_t code[] = {CODE_INT8, 3, n, CODE_LINE_END};
    code_set(code, code, code + sizeof code);
    try {
      cmd_select();
      ADD_FAILURE() << "SELECT " << int(n);
    } catch (const ErrorRaised& e) {
      EXPECT_EQ(e.number, ERR_ALIAS_NOT_FOUND);
    }
    EXPECT_EQ(area_current, 1);
  }
}

TEST_F(NavigationTest, RelationChecks) {
  EXPECT_EQ(relate("N", 1), 142);  // into itself
  EXPECT_EQ(relate("N", 0), 137);
  EXPECT_EQ(relate("N", 11), 137);
  EXPECT_EQ(relate("N", 4), 137);      // no table there
  EXPECT_EQ(relate("\"A\"", 2), 122);  // text needs an index
  EXPECT_EQ(relate(".T.", 2), 302);
  ASSERT_EQ(relate("N", 2), 0);
  area_select(2);
  EXPECT_EQ(relate("N", 1), 142);  // would close a cycle
  ASSERT_EQ(relate("N", 3), 0);
  area_select(1);
  // A second parent for area 3 in the selected tree is refused and not kept.
  EXPECT_EQ(relate("N", 3, true), 147);
  EXPECT_EQ(relations_in_use(), 2);
  rel_rebuild_links(true);
  EXPECT_EQ(work_areas[3].relation_parent, 2);
  // Without ADDITIVE the area's relations are replaced.
  ASSERT_EQ(relate("N + 1", 2), 0);
  EXPECT_EQ(relations_in_use(), 2);
  // Closing the child frees its relations.
  area_close(3);
  EXPECT_EQ(relations_in_use(), 1);
  EXPECT_EQ(work_areas[3].relation_parent, 0);
  rel_clear_parent(1);
  EXPECT_EQ(relations_in_use(), 0);
}

TEST_F(NavigationTest, RelationTableFillsUp) {
  // Fifteen relations from unselected parents fill the table; the 16th fails.
  std::string too_long = "N";
  for (int i = 0; i < 20; ++i) too_long += " + N";
  EXPECT_EQ(relate(too_long, 2), 108);
  area_select(2);
  for (int i = 0; i < 15; ++i) ASSERT_EQ(relate("N", 3, true), 0) << i;
  EXPECT_EQ(relate("N", 3, true), 148);
}

}  // namespace
