// CREATE FROM: a new table from the records of a structure-extended table,
// each bad description refused with its message and record number before
// anything is created, the refusals of the source and of the new name, and
// the round trip COPY STRUCTURE EXTENDED -> CREATE FROM.
#include "services/console.h"
#include "tests/engine/exchange_fixture.h"

namespace {

// Writes a small table whose records each describe one field, runs CREATE ... FROM on it and
// checks area 1, the message on the screen and the files left in the folder. make_source builds
// that table through area 2 and closes it, so each command finds its source on disk and not open.
// Description holds plain pointers to text as it is stored, with the numbers already padded to
// three columns, so the strings must live until make_source returns.
struct Description {
  const char* name;
  const char* type;
  const char* length;
  const char* decimals;
};

class CreateTest : public ExchangeTest {
 protected:
  // S.DBF, a structure-extended table with these records.
  void make_source(const std::vector<Description>& records, const char* file = "S.DBF") {
    // clang-format off
    create(2, file, {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0},
                     {"FIELD_DEC", 'N', 3, 0}});
    // clang-format on
    for (const Description& d : records) append_raw(2, {d.name, d.type, d.length, d.decimals});
    area_close_all();
  }
  // What the screen shows, as UTF-8.
  static std::string screen() { return test_screen_dump(); }
};

TEST_F(CreateTest, TheDescribedFieldsMakeTheTable) {
  // Date, memo and logical fields have fixed lengths, so the 0 and 99 given for them are ignored
  // and become 8, 10 and 1.
  make_source({{"NAME", "C", " 20", "  0"},
               {"price", "n", "  8", "  2"},  // lower case taken as upper
               {"BORN", "D", "  0", "  0"},
               {"NOTE", "M", "  0", "  3"},  // decimals only for numbers
               {"OK", "L", " 99", "  0"}});
  run("CREATE NEW FROM S");
  WorkArea& a = work_areas[1];
  ASSERT_TRUE(a.flags & AREA_OPEN) << "the new table is open in the current area";
  ASSERT_EQ(a.field_count, 5);
  struct Want {
    uint8_t type, length, decimals;
  } want[] = {{'C', 20, 0}, {'N', 8, 2}, {'D', 8, 0}, {'M', 10, 0}, {'L', 1, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(a.fields[i].type, want[i].type) << i;
    EXPECT_EQ(a.fields[i].length, want[i].length) << i;
    EXPECT_EQ(a.fields[i].decimals, want[i].decimals) << i;
  }
  char name[11];
  EXPECT_STREQ(name_text(a.fields[1].name, name), "PRICE");
  area_close_all();
  std::string dbf = get("WORK/NEW.DBF");
  // 83 hex marks a table with a memo file. The new memo file is one block of 512 bytes that names
  // block 1 as the next free one.
  EXPECT_EQ(uint8_t(dbf[0]), 0x83);
  std::string dbt = get("WORK/NEW.DBT");
  EXPECT_EQ(dbt.size(), 512u);
  EXPECT_EQ(dbt.substr(0, 4), bytes({1, 0, 0, 0}));
  EXPECT_EQ(work_files(), (std::set<std::string>{"NEW.DBF", "NEW.DBT", "S.DBF"}));
}

TEST_F(CreateTest, ABadDescriptionIsReportedWithItsRecordAndNothingIsMade) {
  // In N 8 7 and N 2 1 the decimals and the point fill the whole width and leave no digit before
  // the point. N 19 16 would have room, so there the number of decimals itself is refused. The
  // pair code and CODE shows that names are compared without regard to case.
  struct Case {
    Description bad;
    const char* message;
  } cases[] = {
      {{"PRICE", "N", "  8", "  7"}, "Точность числа неверна"},
      {{"PRICE", "N", " 20", "  2"}, "Длина поля неверна  "},
      {{"PRICE", "N", "  2", "  1"}, "Точность числа неверна"},
      {{"PRICE", "N", "  1", "  1"}, "Точность числа неверна"},
      {{"PRICE", "N", "  5", " -1"}, "Точность числа неверна"},
      {{"PRICE", "N", " 19", " 16"}, "Точность числа неверна"},
      {{"TEXT", "C", "  0", "  0"}, "Длина поля неверна  "},
      {{"TEXT", "C", "255", "  0"}, "Длина поля неверна  "},
      {{"TEXT", "C", " -1", "  0"}, "Длина поля неверна  "},
      {{"X", "Q", " 10", "  0"}, "Тип поля неверен  "},
      {{"", "C", " 10", "  0"}, "Имя поля неверно  "},
      {{"1ST", "C", " 10", "  0"}, "Имя поля неверно  "},
      {{"CODE", "C", "  5", "  0"}, "Файл уже существует      "},  // a second CODE
      {{"code", "Q", "  0", "  0"}, "Файл уже существует      "},  // which says it last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad.name + std::string(" ") + c.bad.type + c.bad.length + c.bad.decimals);
    // The bad record stands between two good ones: the message must name field 2, and the good
    // first field must not have led to a file being created.
    make_source({{"CODE", "C", " 10", "  0"}, c.bad, {"LAST", "L", "  1", "  0"}});
    // Without this, the message of the previous case could still be on the screen and satisfy the
    // search.
    con_clear_screen();
    run("CREATE NEW FROM S");
    std::string shown = screen();
    std::string want = std::string(c.message) + " ... найдено в поле    2";
    EXPECT_NE(shown.find(want), std::string::npos) << shown;
    EXPECT_FALSE(work_areas[1].flags & AREA_OPEN);
    EXPECT_EQ(work_files(), (std::set<std::string>{"S.DBF"}));
  }
}

TEST_F(CreateTest, TheSourceAndTheNewNameAreChecked) {
  make_source({{"A1", "C", "  5", "  0"}});
  // clang-format off
  create(1, "NOTEXT.DBF", {{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 2, 0},
                           {"FIELD_LEN", 'N', 3, 0}, {"FIELD_DEC", 'N', 3, 0}});
  // clang-format on
  area_close_all();
  // NOTEXT differs from a proper description only in the width of its second field. A and J are
  // refused with the same 601 as the alias of an open area below.
  struct Case {
    const char* command;
    int error;
  } cases[] = {
      {"CREATE NEW FROM NOSUCH", 120},
      {"CREATE NEW FROM NOTEXT", 235},  // the second field is C 2
      {"CREATE A FROM S", 601},
      {"CREATE J FROM S", 601},
      {"CREATE SCREEN", 1},
      {"CREATE QUERY", 1},
      {"CREATE VIEW", 1},
      {"CREATE NEW", -1},  // the structure screen, left at once: nothing made
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(RAISED(run(c.command)), c.error);
    EXPECT_EQ(work_files(), (std::set<std::string>{"S.DBF", "NOTEXT.DBF"}));
    EXPECT_FALSE(work_areas[0].flags & AREA_OPEN);
  }
  // A name that is the alias of an open area.
  run("SELECT 2");
  // The alias is held by area 2 while the command runs in area 1, so the name has to be checked
  // against the other areas as well.
  run("USE S ALIAS TAKEN");
  run("SELECT 1");
  EXPECT_EQ(RAISED(run("CREATE TAKEN FROM S")), 601);
  EXPECT_FALSE(host_exists("WORK/TAKEN.DBF"));
}

TEST_F(CreateTest, AtMost128FieldsAndTheEndMarkEndsTheList) {
  std::vector<Description> many;
  // The names are stored before any pointer to them is taken. Adding to this vector later could
  // move the strings and leave the c_str() pointers in many dangling.
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("F" + std::to_string(i));
  for (const std::string& n : names) many.push_back({n.c_str(), "C", "  1", "  0"});
  make_source(many);
  run("CREATE WIDE FROM S");
  EXPECT_EQ(work_areas[1].field_count, 128);
  area_close_all();
  // GONE has a type that would be refused if it were read, so a successful CREATE proves that
  // reading stopped before it.
  make_source({{"ONE", "C", "  1", "  0"}, {"TWO", "C", "  1", "  0"}, {"GONE", "Q", "  0", "  0"}});
  run("USE S");
  run("GO 2");
  // Puts the end mark where the delete flag of record 2 belongs. The table still has three
  // records, but the list must end here, leaving ONE as the only field.
  work_areas[1].record[0] = 0x1A;
  table_write_record(work_areas[1]);
  area_close_all();
  run("CREATE SHORT FROM S");
  EXPECT_EQ(work_areas[1].field_count, 1);
}

TEST_F(CreateTest, StructureExtendedRoundTrip) {
  make_people();
  run("USE PEOPLE");
  run("COPY STRUCTURE EXTENDED TO S");
  run("CREATE AGAIN FROM S");
  // CREATE left AGAIN open in the current area, so S2 describes the new table and not PEOPLE.
  run("COPY STRUCTURE EXTENDED TO S2");
  area_close_all();
  // The first 32 bytes are skipped because they hold the date and record count, which are not part
  // of the structure. PEOPLE has four records and AGAIN none, so the second comparison has to skip
  // them too.
  EXPECT_EQ(get("WORK/S.DBF").substr(32), get("WORK/S2.DBF").substr(32));
  std::string people = get("WORK/PEOPLE.DBF"), again = get("WORK/AGAIN.DBF");
  EXPECT_EQ(again.substr(32, 6 * 32), people.substr(32, 6 * 32)) << "the field descriptors";
}

}  // namespace
