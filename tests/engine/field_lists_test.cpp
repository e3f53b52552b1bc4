// Field-pair lists: area 0's fields from a FIELDS clause across related
// areas or from the SET FIELDS list, the duplicate-name refusal before
// anything is written, and records copied with the related area moved for
// each one and memo texts copied into area 0's own memo file.
#include "engine/field_lists.h"

#include <string>

#include "storage/memo_file.h"
#include "engine/relations.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/tables.h"
#include "interp/variables.h"
#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"
#include "base/set_words.h"

namespace {

class FieldListsTest : public EngineTest {
 protected:
  uint8_t line[COMMAND_AREA_SIZE];

  void SetUp() override {
    EngineTest::SetUp();
    var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
    for (RelationEntry& e : relation_table) e.in_use = 0;
    set_talk = false;
    create(1, "ORD.DBF", {{"NAME", 'C', 6, 0}, {"NOTE", 'M', 10, 0}, {"QTY", 'N', 3, 0}});
    for (const char* name : {"first", "second", "third"}) append_raw(1, {name, "", "  7"});
    WorkArea& a = work_areas[1];
    table_goto(a, 2);
    memo_set_field_block(a, 1, memo_write(a, 0, "a note"));
    table_write_record(a);
    create(2, "PRC.DBF", {{"PRICE", 'N', 5, 2}, {"NAME", 'C', 6, 0}});
    for (const char* price : {" 1.00", " 2.00", " 3.00"}) append_raw(2, {price, "b"});
    area_close_all();
    run("USE ORD");
    run("SELECT 2");
    run("USE PRC");
    run("SELECT 1");
  }
  void TearDown() override {
    for (RelationEntry& e : relation_table) e.in_use = 0;
    EngineTest::TearDown();
  }
  void run(const char* source) {
    int n = compile_line(source, line, sizeof line);
    ASSERT_GT(n, 0) << source;
    code_set(line + 1, line, line + n);
    dispatch_handler(line[0])();
  }
  // Builds the list from the FIELDS clause of `copy` (a COPY line), or from
  // the defaults when it has none; the error raised, 0 for none.
  int build(FieldPairList& list, const char* copy) {
    int n = compile_line(copy, line, sizeof line);
    EXPECT_GT(n, 0);
    const uint8_t* p = line + 1;
    while (p < line + n && *p != 59 && *p != CODE_LINE_END)
      p += std::max(1, code_element_length(p, line + n));
    code_set(p, line, line + n);
    int error = RAISED(area_build_field_pairs(list));
    return error < 0 ? 0 : error;
  }
  static std::string names() {
    std::string s;
    for (int i = 0; i < work_areas[0].field_count; ++i) {
      char text[16];
      name_text(work_areas[0].fields[i].name, text);
      s += std::string(s.empty() ? "" : ",") + text;
    }
    return s;
  }
};

TEST_F(FieldListsTest, TheListComesFromTheClauseOrTheVisibleFields) {
  struct Case {
    const char* line;
    bool fields_on;
    const char* names;
    uint16_t mask;
    int error;
  } cases[] = {
      {"COPY TO X FIELDS QTY, PRC->PRICE, NAME", false, "QTY,PRICE,NAME", 0x06, 0},
      {"COPY TO X FIELDS PRICE", false, "PRICE", 0x04, 0},  // found in another area
      {"COPY TO X", false, "NAME,NOTE,QTY", 0x02, 0},
      {"COPY TO X", true, "QTY", 0x02, 0},  // the SET FIELDS list
      {"COPY TO X FIELDS NAME, NAME", false, "", 0, 156},
      {"COPY TO X FIELDS NAME, PRC->NAME", false, "", 0, 156},
      {"COPY TO X FIELDS NOSUCH", false, "", 0, 129},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < work_areas[1].field_count; ++i) work_areas[1].fields[i].out_of_list = i != 2;
    set_fields = c.fields_on;
    FieldPairList list{};
    EXPECT_EQ(build(list, c.line), c.error) << c.line;
    if (c.error) continue;
    EXPECT_EQ(names(), c.names) << c.line;
    EXPECT_EQ(list.source_mask, c.mask) << c.line;
  }
}

// Copied record by record into an output table in area 0: each record's
// related price, and the memo as a text of the output's own memo file.
TEST_F(FieldListsTest, RecordsCopyWithTheirRelatedAreaAndMemo) {
  run("SET RELATION TO 4 - RECNO() INTO PRC");
  FieldPairList list{};
  ASSERT_EQ(build(list, "COPY TO X FIELDS NAME, PRC->PRICE, NOTE"), 0);
  table_create(0, "OUT.DBF");
  list.source_mask = uint16_t(list.source_mask & ~(1u << 1));
  WorkArea& a = work_areas[1];
  WorkArea& out = work_areas[0];
  for (int32_t r = 1; r <= 3; ++r) {
    table_goto(a, r);
    if (r == 3) a.record[0] = '*';
    table_goto(out, table_record_count(out) + 1);
    area_copy_field_pairs(list);
    table_write_record(out);
  }
  area_commit_record(out);
  std::string note;
  table_goto(out, 2);
  memo_read(out.memo_file, uint32_t(memo_field_block(out, 2)), note);
  EXPECT_EQ(note, "a note");
  table_close(0);
  std::string file = get("WORK/OUT.DBF");
  size_t header = uint8_t(file[8]) | uint8_t(file[9]) << 8;
  EXPECT_EQ(file.substr(header, 3 * 22),
            " first  3.00          "
            " second 2.00         1"
            "*third  1.00          ");
}

}  // namespace
