// APPEND: DELIMITED items and SDF pieces into fields, the conversions of
// each pair of field types from a table, the tests of each new record,
// round trips through every text form, and a write failing at every point
// keeping the records appended before it with a sound index.
#include "engine/text_files.h"
#include "services/dates.h"
#include "tests/engine/exchange_fixture.h"

namespace {

// Runs APPEND commands against small tables and text files and compares the stored bytes of the
// target, so padding, cut values and delete marks count too. The tests that build a target with
// create() close it and open it again with USE, so the command works on the file as a user would
// find it. records() reads through area 1 and moves its current record, so a test that needs a
// particular record goes there afterwards. Settings such as set_deleted and set_exclusive are
// globals that the tests change and put back themselves.
class AppendTest : public ExchangeTest {
 protected:
  // T.DBF: NAME C 5, PRICE N 6 2, BORN D, OK L; empty, closed.
  void make_target() {
    // One delete flag and fields of 5, 6, 8 and 1 bytes make a record of 21 bytes, the length of
    // the strings the tests expect.
    create(1, "T.DBF", {{"NAME", 'C', 5, 0}, {"PRICE", 'N', 6, 2}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}});
    area_close_all();
  }
  // Every record of area 1 as its bytes, delete flag first.
  static std::vector<std::string> records() {
    WorkArea& a = work_areas[1];
    std::vector<std::string> out;
    for (int32_t r = 1; r <= a.record_count; ++r) {
      table_goto(a, r);
      // The length is passed explicitly because the record buffer is raw bytes, not a terminated
      // string. Each record must be copied before the next table_goto replaces the buffer's
      // contents.
      out.emplace_back(reinterpret_cast<const char*>(a.record), a.record_length);
    }
    return out;
  }
};

// Calls the splitter directly, without a table, so quoting rules are checked apart from field
// conversion.
TEST_F(AppendTest, DelimitedItemsAreCutAsWritten) {
  struct Case {
    std::string line;
    TextFormat format;
    std::vector<std::string> items;
  } cases[] = {
      {"\"ab\",12.5,19600301", {true, '"', ','}, {"ab", "12.5", "19600301"}},
      {"\"a,b\",x", {true, '"', ','}, {"a,b", "x"}},                    // a separator inside
      {"\"say \"\"hi\"\"\",1", {true, '"', ','}, {"say \"hi\"", "1"}},  // doubled
      {"\"\",,3", {true, '"', ','}, {"", "", "3"}},
      {"\"open to the end", {true, '"', ','}, {"open to the end"}},
      {"ab\"c,d", {true, '"', ','}, {"ab\"c", "d"}},  // undelimited: ordinary
      {"a  b", {true, '"', ' '}, {"a", "", "b"}},     // WITH BLANK
      {"'O''Neil' 7", {true, '\'', ' '}, {"O'Neil", "7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> got;
    const char* pos = c.line.data();
    const char* end = pos + c.line.size();
    while (pos < end) {
      char item[TEXT_ITEM_MAX + 1];
      int n = 0;
      // The returned position is where the next item starts, so the loop walks the line as an
      // append would. In the line with two commas in a row, the second call has to give an empty
      // item and still move on, or 3 would land in the wrong place.
      pos = table_split_delimited(item, n, pos, end, c.format);
      got.emplace_back(item, size_t(n));
    }
    EXPECT_EQ(got, c.items);
  }
  // A long item is cut to the longest field, never past its buffer.
  std::string long_item(600, 'z');
  char item[TEXT_ITEM_MAX + 1];
  int n = 0;
  // No separator or delimiter occurs in the 600 characters, so the limit alone ends the stored
  // item. The buffer has one byte more than TEXT_ITEM_MAX.
  table_split_delimited(item, n, long_item.data(), long_item.data() + long_item.size(), {true, '"', ','});
  EXPECT_EQ(n, TEXT_ITEM_MAX);
}

TEST_F(AppendTest, TextLinesFillTheFieldsByTheirTypes) {
  make_target();
  // The second line is wrong in three ways: toolong is cut to toolo, 1234567 cannot fit six
  // columns and becomes asterisks, and month 13 leaves the date blank. The third line has only two
  // items, so BORN and OK stay blank.
  put("WORK/D.TXT",
      "\"ab\",12.5,19600301,T\r\n"
      "\"toolong\",1234567,19601301,F\r\n"  // a number too wide, an invalid date
      "\"x\",-3\r\n");
  // SDF has no separators; the line is cut at columns 5, 11, 19 and 20. The short line fills NAME
  // and leaves the rest blank, and the text after column 20 is dropped.
  put("WORK/S.TXT", "ab    12.5019600301T\r\nshort\r\nabcde  1.00        Fsurplus\r\n");
  run("USE T");
  // The line after the one that does not fit must still arrive, which is why the record for x is
  // among those expected although the command raises 159.
  EXPECT_EQ(RAISED(run("APPEND FROM D DELIMITED")), 159);  // after every line
  run("APPEND FROM S SDF");
  std::vector<std::string> want = {" ab    12.5019600301T", " toolo******        F", " x     -3.00         ",
                                   " ab    12.5019600301T", " short               ", " abcde  1.00        F"};
  EXPECT_EQ(records(), want);
}

TEST_F(AppendTest, SdfFromOtherProgramsLoadsTheSame) {
  make_target();
  // The same two records with CR LF or a bare LF, with and without the 1A end mark, and with the
  // last line unterminated. Text behind the end mark must not become a record. The last literal is
  // split after \x1A because the a and f of the following word would otherwise be read as further
  // hex digits.
  const char* files[] = {
      "ab    12.5019600301T\r\ncd     1.0019991231F\r\n\x1A",
      "ab    12.5019600301T\r\ncd     1.0019991231F\r\n",
      "ab    12.5019600301T\ncd     1.0019991231F\n",
      "ab    12.5019600301T\ncd     1.0019991231F",
      "ab    12.5019600301T\r\ncd     1.0019991231F\x1A"
      "after the end",
  };
  std::vector<std::string> want = {" ab    12.5019600301T", " cd     1.0019991231F"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    put("WORK/S.TXT", file);
    run("USE T");
    // Empties the table left by the previous file, so that each form is compared from record 1.
    run("ZAP");
    run("APPEND FROM S SDF");
    EXPECT_EQ(records(), want);
    area_close_all();
  }
}

// A number already in the form its field stores is taken as it stands;
// every other text is formatted: either way the field holds what formatting
// the text's value gives.
TEST_F(AppendTest, NumbersArriveAsFormattingTheirValueGivesThem) {
  // The four fields differ in width and decimals, so one piece of text can be in stored form for
  // one field and need formatting for another.
  const std::vector<FieldSpec> fields = {
      {"A", 'N', 7, 2}, {"B", 'N', 5, 0}, {"C", 'N', 19, 15}, {"D", 'N', 4, 2}};
  create(1, "T.DBF", fields);
  area_close_all();
  const char* pieces[] = {"   1.50",
                          " -12.25",
                          "  -0.00",
                          "0001.50",
                          "1.5    ",
                          " 12.255",
                          "   0.00",
                          "9999.99",
                          "   -1",
                          "  007",
                          "    0",
                          "   -0",
                          "12345",
                          " 1e2 ",
                          "  1.5",
                          "-9999",
                          "   0.123456789012345",
                          "  12.123456789012345",
                          "-1.1234567890123450",
                          " 0.50",
                          ".50 ",
                          "-.50",
                          "9.99 "};
  std::string text;
  std::vector<std::vector<std::string>> rows;
  for (size_t i = 0; i < std::size(pieces); ++i) {
    std::vector<std::string> row;
    for (size_t f = 0; f < fields.size(); ++f) {
      // Stepping by 5 per field over the 23 pieces gives each field every piece once in the 23
      // rows. Row 0 takes pieces 0, 5, 10 and 15, that is 1.50, 12.255, 0 and -9999.
      std::string piece = pieces[(i + f * 5) % std::size(pieces)];
      // Cuts or pads the piece to the exact field width; a single column too many would shift the
      // fields behind it. For field B, " 12.255" becomes " 12.2", and for D, "-9999" becomes
      // "-999".
      piece.resize(size_t(fields[f].length), ' ');
      row.push_back(piece);
      text += piece;
    }
    text += "\r\n";
    rows.push_back(row);
  }
  put("WORK/N.TXT", text);
  run("USE T");
  RAISED(run("APPEND FROM N SDF"));  // some do not fit
  WorkArea& a = work_areas[1];
  ASSERT_EQ(a.record_count, int32_t(rows.size()));
  for (int32_t r = 1; r <= a.record_count; ++r) {
    table_goto(a, r);
    for (size_t f = 0; f < fields.size(); ++f) {
      const std::string& piece = rows[size_t(r - 1)][f];
      std::string want(size_t(fields[f].length), ' ');
      // The expected bytes come from the engine's own parser and formatter, applied to the padded
      // piece. The test therefore shows that taking text as it stands and formatting it agree, not
      // that either matches a fixed literal.
      field_put_number(reinterpret_cast<uint8_t*>(want.data()), fields[f].length, fields[f].decimals,
                       field_text_to_double(piece.data(), int(piece.size())));
      EXPECT_EQ(field_bytes(1, int(f)), want) << "\"" << piece << "\" into " << fields[f].name;
    }
  }
}

TEST_F(AppendTest, DatesArriveOnlyWhenTheyAreDays) {
  create(1, "T.DBF", {{"D", 'D', 8, 0}});
  area_close_all();
  // The cases sit on the edges: 2000 and 1600 are leap years but 1900 is not, day and month may be
  // neither zero nor too large, and the first Gregorian day, 15 October 1582, is accepted while
  // the day before it is not. Seven digits and a blank are no date either.
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"20000229", true},  {"19000229", false}, {"20240229", true},  {"20230229", false},
      {"20230431", false}, {"20231231", true},  {"20230132", false}, {"20231301", false},
      {"20230001", false}, {"20230100", false}, {"15821014", false}, {"15821015", true},
      {"99991231", true},  {"2023011 ", false}, {"16000229", true},  {"00010101", false},
  };
  std::string text;
  for (const Case& c : cases) text += std::string(c.text) + "\r\n";
  put("WORK/D.TXT", text);
  run("USE T");
  run("APPEND FROM D SDF");
  // A bad date still makes a record, with eight blanks in the field, so case i is always record i
  // + 1.
  for (size_t i = 0; i < std::size(cases); ++i) {
    table_goto(work_areas[1], int32_t(i + 1));
    EXPECT_EQ(field_bytes(1, 0), cases[i].valid ? cases[i].text : "        ") << cases[i].text;
  }
}

TEST_F(AppendTest, TooLongALineStopsWithTheRecordsBeforeIt) {
  make_target();
  put("WORK/L.TXT", "one\r\ntwo\r\n" + std::string(4001, 'x') + "\r\nfour\r\n");
  run("USE T");
  EXPECT_EQ(RAISED(run("APPEND FROM L SDF")), 209);
  // Closing and reopening makes the check read the count and records from the file, not from what
  // the area held when error 209 was raised.
  area_close_all();
  run("USE T");
  EXPECT_EQ(records(), (std::vector<std::string>{" one                 ", " two                 "}));
}

TEST_F(AppendTest, TableFieldsAreMatchedByNameAndConverted) {
  create(2, "SRC.DBF",
         // clang-format off
         {{"SALARY", 'N', 8, 2}, {"AMOUNT", 'N', 6, 2}, {"BORN", 'D', 8, 0}, {"CODE", 'C', 8, 0},
          {"WHEN", 'C', 10, 0}, {"FLAG", 'L', 1, 0}, {"OTHER", 'C', 3, 0}, {"NOTE", 'M', 10, 0}});
  // clang-format on
  append_raw(2, {" 1234.50", " 12.25", "19600301", "  42.7", "03/01/60", "T", "zzz"});
  WorkArea& s = work_areas[2];
  // append_raw was given only seven values, so the memo field, number 7 counting from 0, gets its
  // block number here.
  memo_set_field_block(s, 7, memo_write(s, 0, "the memo"));
  area_close_all();
  // Each destination takes one source field by name under another type or size. For example
  // 1234.50 goes into N 10 0 as 1235, while C 12 keeps both decimals, and a pair with no
  // conversion, such as number to date, leaves blanks.
  struct Case {
    FieldSpec dest;
    std::string bytes;
  } cases[] = {
      {{"SALARY", 'N', 10, 0}, "      1235"},    // reformatted with the field's decimals
      {{"SALARY", 'C', 12, 0}, "     1234.50"},  // with the source's decimals
      {{"SALARY", 'D', 8, 0}, "        "},       // no transfer
      {{"AMOUNT", 'N', 6, 2}, " 12.25"},         // the same: bytes
      {{"BORN", 'C', 8, 0}, "03/01/60"},         // SET DATE text, cut to the field
      {{"BORN", 'C', 4, 0}, "03/0"},
      {{"BORN", 'N', 8, 0}, "        "},
      {{"CODE", 'N', 5, 1}, " 42.7"},
      {{"WHEN", 'D', 8, 0}, "19600301"},
      {{"CODE", 'D', 8, 0}, "        "},  // no date: blank
      {{"FLAG", 'C', 3, 0}, "T  "},
      {{"FLAG", 'L', 1, 0}, "T"},
      {{"CODE", 'C', 3, 0}, "  4"},  // cut
      {{"NOTE", 'C', 10, 0}, "          "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dest.name) + " " + c.dest.type);
    create(1, "DST.DBF", {c.dest, {"KEEP", 'C', 2, 0}});
    area_close_all();
    run("USE DST");
    run("APPEND FROM SRC");
    // KEEP has no field of that name in the source, so the record must end in its two blanks.
    EXPECT_EQ(records(), (std::vector<std::string>{" " + c.bytes + "  "}));
    area_close_all();
  }
  create(1, "DST.DBF", {{"NOTE", 'M', 10, 0}, {"OTHER", 'C', 3, 0}, {"FLAG", 'L', 1, 0}});
  area_close_all();
  run("USE DST");
  run("APPEND FROM SRC FIELDS NOTE, FLAG");
  run("GO 1");
  EXPECT_EQ(memo_text(1, 0), "the memo");
  EXPECT_EQ(field_bytes(1, 1), "   ") << "OTHER is not in the list";
  EXPECT_EQ(field_bytes(1, 2), "T");
  // SALARY exists in SRC but not in DST, so the names in the list have to be fields of the table
  // being appended to.
  EXPECT_EQ(RAISED(run("APPEND FROM SRC FIELDS NOTE, SALARY")), 129);
  EXPECT_EQ(RAISED(run("APPEND FROM DST")), 132);
}

TEST_F(AppendTest, EachNewRecordIsTestedBeforeItIsWritten) {
  make_people("SRC.DBF");
  make_target();
  create(1, "T2.DBF", {{"NAME", 'C', 8, 0}, {"AGE", 'N', 3, 0}});
  area_close_all();
  // The second person fails AGE > 5: FOR skips that record and goes on, while WHILE ends the
  // append there, so AB alone arrives. GONE is a deleted record and is left out only when
  // set_deleted is on.
  struct Case {
    const char* command;
    bool deleted;
    std::vector<std::string> names;
  } cases[] = {
      {"APPEND FROM SRC", false, {"AB", "Say \"hi\"", "\x88\xA2\xA0\xAD", "GONE"}},
      {"APPEND FROM SRC", true, {"AB", "Say \"hi\"", "\x88\xA2\xA0\xAD"}},
      {"APPEND FROM SRC FOR AGE > 5", false, {"AB", "\x88\xA2\xA0\xAD", "GONE"}},
      {"APPEND FROM SRC WHILE AGE > 5", false, {"AB"}},
      {"APPEND FROM SRC FOR AGE < 100 WHILE NAME <> \"GONE\"", false, {"AB", "Say \"hi\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    set_deleted = c.deleted;
    run("USE T2");
    run("ZAP");
    run(c.command);
    std::vector<std::string> names;
    for (const std::string& r : records()) {
      std::string name = r.substr(1, 8);
      // For a blank name find_last_not_of gives npos, and adding 1 wraps to 0, so the result is an
      // empty string.
      names.push_back(name.substr(0, name.find_last_not_of(' ') + 1));
    }
    EXPECT_EQ(names, c.names);
    area_close_all();
  }
  set_deleted = false;
  run("USE T2");
  run("ZAP");
  run("APPEND FROM SRC");
  run("GO 4");
  EXPECT_EQ(work_areas[1].record[0], '*') << "the delete mark comes along";
}

// Table -> text -> table keeps every value of every non-memo field, and
// table -> table every memo text.
TEST_F(AppendTest, RoundTripsKeepEveryValue) {
  make_people();
  run("USE PEOPLE");
  // Gives an empty table with the same fields, so the records can be compared byte for byte after
  // the trip.
  run("COPY STRUCTURE TO BACK");
  std::vector<std::string> want = records();
  for (std::string& r : want) r[0] = ' ';  // text files hold no delete mark
  const char* forms[] = {"SDF", "DELIMITED", "DELIMITED WITH '", "DELIMITED WITH BLANK", "DELIMITED WITH |"};
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    run("USE PEOPLE");
    run((std::string("COPY TO X ") + form).c_str());
    run("USE BACK");
    run("ZAP");
    run((std::string("APPEND FROM X ") + form).c_str());
    std::vector<std::string> got = records();
    ASSERT_EQ(got.size(), want.size());
    // The first 29 bytes are the delete flag and the fields of 8, 3, 8, 8 and 1 bytes; the memo
    // field follows them and is not carried by text files.
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].substr(0, 29), want[i].substr(0, 29)) << "record " << i + 1;  // NOTE aside
  }
  run("USE BACK");
  run("ZAP");
  run("APPEND FROM PEOPLE");
  run("GO 3");
  EXPECT_EQ(memo_text(1, 5), std::string(700, 'x') + "end");
  run("GO 4");
  EXPECT_EQ(memo_text(1, 5), "deleted one");
}

TEST_F(AppendTest, AppendBlankAddsOneBlankRecord) {
  make_target();
  run("USE T");
  run("APPEND BLANK");
  run("APPEND BLANK");
  WorkArea& a = work_areas[1];
  EXPECT_EQ(a.record_count, 2);
  // The new record also becomes the current one, ready to be filled in.
  EXPECT_EQ(a.current_record, 2);
  area_close_all();
  EXPECT_EQ(record_count("T.DBF"), 2u);
  EXPECT_EQ(record_bytes("T.DBF", 2), std::string(21, ' '));
}

// The disk fails for good from each write of APPEND FROM into an indexed
// table in turn, exclusive (cached) and shared (written through): the
// failure is reported, and once what was cached is written back the table
// holds the source's first records in order, with the index holding each of
// them once.
TEST_F(AppendTest, WriteFailingAtEveryPointKeepsTheRecordsBefore) {
  create(2, "SRC.DBF", {{"NAME", 'C', 10, 0}});
  // The names run from N1001 to N1030, so key order equals record order; the index check at the
  // end relies on this.
  for (int i = 1; i <= 30; ++i) append_raw(2, {"N" + std::to_string(1000 + i)});
  area_close_all();
  for (bool exclusive : {true, false}) {
    int reported = 0;
    // n picks the write that fails first. The loop ends at the first run without an error, when n
    // lies beyond the last write; 400 is only a bound against looping on.
    for (int n = 1; n < 400; ++n) {
      SCOPED_TRACE(std::string(exclusive ? "exclusive" : "shared") + ", write #" + std::to_string(n));
      // The table and its index are built in exclusive mode in both rounds, before the fault is
      // armed, so only the append and the close can meet it.
      set_exclusive = true;
      create(1, "T.DBF", {{"NAME", 'C', 10, 0}});
      area_close_all();
      run("USE T");
      run("INDEX ON NAME TO TI");
      area_close_all();
      set_exclusive = exclusive;
      run("USE T INDEX TI");
      test_fail_nth(FAULT_WRITE, n, DOS_E_WRITE_FAULT, true);
      int error = RAISED(run("APPEND FROM SRC"));
      // In exclusive mode records may still be cached when the command ends, so the failure can
      // show up only on closing. An error from either step counts as reported.
      int closing = RAISED(area_close(1));
      if (error == -1) error = closing;
      // The faults must be gone before the area is closed again, because that close writes back
      // what is still cached.
      clear_faults();
      if (error != -1) {
        RAISED(area_close_all());
        RAISED(file_close_all());
      }
      run("USE T INDEX TI");
      WorkArea& a = work_areas[1];
      int32_t count = a.record_count;
      // A record takes 11 bytes, the delete flag and NAME. The header must never count more
      // records than the file has bytes for.
      EXPECT_GE(get("WORK/T.DBF").size(), size_t(a.header_length) + size_t(count) * 11);
      for (int32_t r = 1; r <= count; ++r)
        EXPECT_EQ(record_bytes("T.DBF", int(r)), " N" + std::to_string(1000 + r) + "     ");
      std::vector<Entry> entries;
      EXPECT_EQ(check_tree(a.first_index, &entries), "");
      EXPECT_EQ(entries.size(), size_t(count));
      // The second member is the record number. As the keys ascend with the records, entry i must
      // point to record i + 1, which also rules out missing and doubled entries.
      for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].second, i + 1);
      area_close_all();
      if (error == -1) {
        EXPECT_EQ(count, 30);
        break;
      }
      ++reported;
    }
    // Shared mode writes each of the 30 records through, so there must be more than 30 failing
    // points; the cache leaves far fewer to demand in exclusive mode.
    EXPECT_GT(reported, exclusive ? 1 : 30);
  }
  set_exclusive = true;
}

}  // namespace
