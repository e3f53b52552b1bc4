// The field list of the full-screen tools: from a FIELDS clause (other
// areas through their alias, unknown names refused), or the visible fields
// of the current area and, under SET FIELDS, the listed fields of the other
// areas; the area set; a list with too little room; code_ptr left behind
// the clause.
#include "engine/edit_setup.h"

#include <string>

#include "base/set_words.h"
#include "engine/area_commands.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/tables.h"
#include "interp/variables.h"
#include "tests/engine/engine_fixture.h"

namespace {

class EditSetupTest : public EngineTest {
 protected:
  uint8_t line[COMMAND_AREA_SIZE];

  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    set_talk = false;
    create(1, "ORD.DBF", {{"NAME", 'C', 6, 0}, {"NOTE", 'M', 10, 0}, {"QTY", 'N', 3, 0}});
    create(3, "PRC.DBF", {{"PRICE", 'N', 5, 2}, {"CODE", 'C', 2, 0}});
    area_close_all();
    run("USE ORD");
    run("SELECT 3");
    run("USE PRC");
    run("SELECT 1");
  }
  void run(const char* source) {
    int n = compile_line(source, line, sizeof line);
    ASSERT_GT(n, 0) << source;
    code_set(line + 1, line, line + n);
    dispatch_handler(line[0])();
  }
  // The list for the clauses of a BROWSE line: "area.field:type" entries;
  // error raised as "!n".
  std::string setup(const char* browse, std::span<EditField> list, AreaSet& areas) {
    int n = compile_line(browse, line, sizeof line);
    EXPECT_GT(n, 0) << browse;
    code_set(line + 1, line, line + n);
    int count = 0;
    int error = RAISED(count = edit_setup(list, areas));
    if (error >= 0) return "!" + std::to_string(error);
    std::string s;
    for (int i = 0; i < count; ++i) {
      const EditField& e = list[size_t(i)];
      s += (s.empty() ? "" : " ") + std::to_string(e.area) + "." + std::to_string(e.field) + ":" +
           char(e.type);
      for (uint8_t b : e.editor) EXPECT_EQ(b, 0);
    }
    if (code_peek() != CODE_LINE_END) s += " (not at the end)";
    return s;
  }
};

TEST_F(EditSetupTest, TheListComesFromTheClauseOrTheVisibleFields) {
  struct Case {
    const char* line;
    bool fields_on;
    bool listed_price;  // SET FIELDS names PRC->PRICE
    const char* list;
    const char* areas;  // the areas marked, 0..10
  } cases[] = {
      {"BROWSE FIELDS QTY, PRC->PRICE, NAME", false, false, "1.2:N 3.0:N 1.0:C", "01010000000"},
      {"BROWSE FIELDS NOTE", false, false, "1.1:M", "01000000000"},
      {"BROWSE FIELDS NOTE", true, false, "!129", "00000000000"},  // hidden by SET FIELDS
      {"BROWSE", false, true, "1.0:C 1.1:M 1.2:N", "01000000000"},
      {"BROWSE", true, false, "1.2:N", "01000000000"},
      {"BROWSE", true, true, "1.2:N 3.0:N", "01010000000"},
      {"BROWSE FIELDS NOSUCH", false, false, "!129", "00000000000"},
      {"BROWSE FIELDS PRICE", false, false, "!129", "00000000000"},  // not in the current area
  };
  for (const Case& c : cases) {
    for (int i = 0; i < work_areas[1].field_count; ++i) work_areas[1].fields[i].out_of_list = i != 2;
    for (int i = 0; i < work_areas[3].field_count; ++i)
      work_areas[3].fields[i].out_of_list = !(c.listed_price && i == 0);
    set_fields = c.fields_on;
    std::array<EditField, EDIT_FIELDS_MAX> list;
    list.fill(EditField{9, 9, 9, {9}});
    AreaSet areas{};
    EXPECT_EQ(setup(c.line, list, areas), c.list) << c.line;
    std::string marked;
    for (uint32_t a : areas) marked += a ? '1' : '0';
    EXPECT_EQ(marked, c.areas) << c.line;
  }
}

// Entries past the room are left out; marks already in the set stay.
TEST_F(EditSetupTest, ASmallListTakesWhatFitsAndTheSetKeepsItsMarks) {
  std::array<EditField, 2> list{};
  AreaSet areas{};
  areas[5] = 1;
  EXPECT_EQ(setup("BROWSE FIELDS QTY, NAME, PRC->CODE", list, areas), "1.2:N 1.0:C");
  EXPECT_EQ(areas[5], 1u);
  EXPECT_EQ(areas[3], 0u);
}

}  // namespace
