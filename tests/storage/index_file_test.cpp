// Index files: key bytes of every type and their order, golden bytes of a
// new and of a small built index, damaged files refused with 133, the
// limits at creation, the fields a key marks (also through an alias), and
// the rebuild of a МОРТА index file when it is opened.
#include "interp/func_string.h"
#include "tests/engine/index_fixture.h"
#include "engine/scope.h"

namespace {

// Checks index files from the key bytes up to whole files. The first tests turn single values into
// keys and compare a new file with its expected bytes; IndexTableTest then builds indexes with
// INDEX commands over a three-record table and compares the record order, the field marks or the
// file. The damage tests build a good index, close it, change bytes in the file and open it again.
// Tests that read or write the file first close the index, through index_close or a USE command.
std::string key_bytes(ValueSlot v) {
  index_key_from_value(v);
  return std::string(v.text, v.info);
}
ValueSlot date_value(double day) {
  ValueSlot v{};
  v.type = VT_DATE;
  v.real = day;
  return v;
}
ValueSlot logical_value(bool t) {
  ValueSlot v{};
  v.type = VT_LOGICAL;
  v.info = t;
  return v;
}

const std::vector<FieldSpec> PEOPLE = {
    {"NAME", 'C', 10, 0}, {"AGE", 'N', 3, 0}, {"BORN", 'D', 8, 0}, {"OK", 'L', 1, 0}};

// The records are entered out of key order, so the expected orders are lists of record numbers: 1
// is OLGA, 30, 1996, T; 2 is ANNA, -12, no date, F; 3 is BORIS, 7, 2001, T.
class IndexTableTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    create(1, "T.DBF", PEOPLE);
    append_raw(1, {"OLGA", " 30", "19960105", "T"});
    append_raw(1, {"ANNA", "-12", "        ", "F"});
    append_raw(1, {"BORIS", "  7", "20010302", "T"});
    area_commit_record(work_areas[1]);
  }
  // Returns the record numbers in key order; check_tree answers with an empty string when it finds
  // no fault.
  std::vector<uint32_t> order(int slot) {
    std::vector<Entry> e;
    EXPECT_EQ(check_tree(slot, &e), "");
    std::vector<uint32_t> r;
    for (auto& x : e) r.push_back(x.second);
    return r;
  }
};

}  // namespace

TEST_F(IndexTest, KeyBytesOfEveryTypeSortInValueOrder) {
  // The key is the double with its high byte first and the sign bit flipped: 1.0 is 3F F0 and
  // becomes BF F0.
  EXPECT_EQ(key_bytes(number_value(1.0)), bytes({0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(key_bytes(number_value(0.0)), bytes({0x80, 0, 0, 0, 0, 0, 0, 0}));
  // Negative values have all bits inverted, BF F0 00 to 40 0F FF, so that a larger magnitude sorts
  // lower.
  EXPECT_EQ(key_bytes(number_value(-1.0)), bytes({0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(key_bytes(date_value(0)), bytes({0x80, 0, 0, 0, 0, 0, 0, 0}));  // the blank date
  EXPECT_EQ(key_bytes(logical_value(true)), "T");
  EXPECT_EQ(key_bytes(logical_value(false)), "F");
  EXPECT_EQ(key_bytes(text_value("AB")), "AB");
  ValueSlot i{};
  val_set_integer(i, 1, 1);
  EXPECT_EQ(key_bytes(i), key_bytes(number_value(1.0)));
  std::vector<double> values = {-1e300, -2.5, -1, -0.0, 0, 1e-300, 1, 2.5, 1e300};
  // std::string compares bytes as unsigned, which puts 0x80 above 0x7F. The test is strict, so
  // -0.0 must sort just below 0.
  for (size_t k = 1; k < values.size(); ++k)
    EXPECT_LT(key_bytes(number_value(values[k - 1])), key_bytes(number_value(values[k]))) << values[k];
  EXPECT_LT(key_bytes(date_value(0)), key_bytes(date_value(2299161)));
  ValueSlot memo{};
  memo.type = VT_MEMO;
  EXPECT_EQ(RAISED(index_key_from_value(memo)), 602);
}

TEST_F(IndexTest, NewIndexGoldenBytesAndLimits) {
  int slot = new_index("E.IDX", 10);
  index_close(slot);
  // Low byte first: root at 512, no free list, end of file at 1024, key length 10, and the
  // expression from byte 16.
  std::string golden = bytes({0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 4, 0, 0, 10, 0, 0, 0}) + "K";
  golden += std::string(512 - golden.size(), '\0');
  // The only node is root and leaf at once (3), has count 0 and no neighbour on either side.
  golden += bytes({3, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) + std::string(500, '\0');
  EXPECT_EQ(get("WORK/E.IDX"), golden);
  slot = index_alloc_slot();
  EXPECT_EQ(RAISED(index_create(slot, "B.IDX", "K", 0, 0)), 107);
  EXPECT_EQ(RAISED(index_create(slot, "B.IDX", "K", 101, 0)), 107);
  EXPECT_EQ(RAISED(index_create(slot, "B.IDX", std::string(221, 'A').c_str(), 10, 0)), 125);
  // The text has only 81 characters, so its compiled size is what gets refused, not its length as
  // in the case above.
  std::string long_code = "1";
  for (int i = 0; i < 40; ++i) long_code += "+1";  // 3 bytes a term: over 150 compiled
  EXPECT_EQ(RAISED(index_create(slot, "B.IDX", long_code.c_str(), 10, 0)), 124);
  EXPECT_EQ(index_capacity(100), 4);
  EXPECT_EQ(index_capacity(8), 41);
  // A node has 512 - 12 = 500 bytes for entries of key length + 4: 500 / 14 gives 35.
  EXPECT_EQ(index_capacity(10), 35);
}

TEST_F(IndexTableTest, BuiltIndexGoldenBytes) {
  run("INDEX ON NAME TO X");
  run("USE");
  std::string h = get("WORK/X.IDX");
  ASSERT_EQ(h.size(), 1024u);
  EXPECT_EQ(h.substr(0, 20), bytes({0, 2, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 4, 0, 0, 10, 0, 0, 0}) + "NAME");
  std::string leaf = bytes({3, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  // Each entry is the blank-padded key and the record number, which has its high byte first,
  // unlike the numbers in the header.
  leaf += "ANNA      " + bytes({0, 0, 0, 2}) + "BORIS     " + bytes({0, 0, 0, 3}) + "OLGA      " +
          bytes({0, 0, 0, 1});
  leaf += std::string(512 - leaf.size(), '\0');
  EXPECT_EQ(h.substr(512), leaf);
}

TEST_F(IndexTableTest, KeysOfEachTypeOrderTheRecords) {
  struct Case {
    const char* line;
    int key_length;
    std::vector<uint32_t> order;
  } cases[] = {
      {"INDEX ON NAME TO X", 10, {2, 3, 1}},
      {"INDEX ON AGE TO X", 8, {2, 3, 1}},          // -12 < 7 < 30
      {"INDEX ON BORN TO X", 8, {2, 1, 3}},         // the blank date first
      {"INDEX ON OK TO X", 1, {2, 1, 3}},           // F before T, equal keys by record
      {"INDEX ON TRIM(NAME) TO X", 10, {2, 3, 1}},  // full width despite TRIM
      {"INDEX ON -AGE TO X", 8, {1, 3, 2}},
      {"INDEX ON STR(AGE,3)+NAME TO X", 13, {3, 1, 2}},  // "  7" < " 30" < "-12"
  };
  // Each INDEX command builds X again, so the slot must be read anew from the area. For -AGE the
  // keys are -30, -7 and 12, hence records 1, 3, 2.
  for (const Case& c : cases) {
    run(c.line);
    int slot = work_areas[1].controlling_index;
    ASSERT_GE(slot, 0) << c.line;
    EXPECT_EQ(index_slots[size_t(slot)].key_length, c.key_length) << c.line;
    EXPECT_EQ(order(slot), c.order) << c.line;
    EXPECT_EQ(trim_suppressed, 0);
  }
}

TEST_F(IndexTableTest, KeyMarksItsFieldsAlsoThroughAnAlias) {
  area_select(2);
  create(2, "U.DBF", {{"CODE", 'C', 4, 0}});
  // Makes U known as an alias, so that U->CODE in the key finds area 2.
  area_register_alias(name_lookup("U", 1), true);
  area_select(1);
  run("INDEX ON NAME+U->CODE TO X");
  // Bit n of a field's index_mask stands for index slot n, in the other area too.
  uint32_t bit = 1u << work_areas[1].controlling_index;
  EXPECT_EQ(work_areas[1].fields[0].index_mask, bit);
  EXPECT_EQ(work_areas[1].fields[1].index_mask, 0u);
  EXPECT_EQ(work_areas[2].fields[0].index_mask, bit);
  run("USE T");
  EXPECT_EQ(work_areas[2].fields[0].index_mask, 0u);  // closing clears the bits
}

TEST_F(IndexTableTest, DamagedFilesAreRefusedWith133) {
  run("INDEX ON NAME TO X");
  run("USE T");
  std::string good = get("WORK/X.IDX");
  // Changes bytes in a copy, so each case has one fault. Offsets: 0 root, 4 free list, 8 end of
  // file, 12 key length, 512 the node's attributes, 514 its count.
  auto patched = [&](int at, std::initializer_list<int> b) {
    std::string f = good;
    int i = at;
    for (int v : b) f[size_t(i++)] = char(v);
    return f;
  };
  // Patched numbers have their low byte first: 2C 01 is 300 and BC 02 is 700, neither a multiple
  // of 512; 00 10 is 4096, in a file of 1024 bytes.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"key length 300", patched(12, {0x2C, 0x01})},
      {"key length 0 with no МОРТА text", patched(12, {0, 0}).substr(0, 16) + std::string(1008, '\0')},
      {"root 700", patched(0, {0xBC, 0x02, 0, 0})},
      {"root 300", patched(0, {0x2C, 0x01, 0, 0})},
      {"root in the header block", patched(0, {0, 0, 0, 0})},
      {"end of file beyond the file", patched(8, {0, 0x10, 0, 0})},
      {"free list inside the header", patched(4, {0x10, 0, 0, 0})},
      {"count 60 in a node of 35", patched(514, {60, 0})},
      {"attributes 9", patched(512, {9, 0})},
      {"a short file", good.substr(0, 700)},
      {"an empty file", ""},
  };
  for (const Case& c : cases) {
    put("WORK/X.IDX", c.file);
    int raised = RAISED(run("USE T INDEX X"));
    if (raised == -1) raised = RAISED(area_go_top());  // node faults show on the first read
    EXPECT_EQ(raised, 133) << c.what;
    run("USE T");
    // A refused open must give its slot back.
    for (const IndexSlot& s : index_slots) EXPECT_FALSE(s.in_use) << c.what;
  }
}

TEST_F(IndexTableTest, CycleInTheTreeIsRefused) {
  // 63 records do not fit one leaf of 35, so the root becomes an inner node with children.
  for (int i = 0; i < 60; ++i) append_raw(1, {"N" + std::to_string(i), "  1", "        ", "T"});
  run("INDEX ON NAME TO X");
  run("USE T");
  std::string f = get("WORK/X.IDX");
  // The root (the last node) points its first child back at itself.
  uint32_t root_at = uint8_t(f[0]) | uint8_t(f[1]) << 8;
  // The child pointer follows the 12-byte node header and the 10-byte key, high byte first. A
  // descent without a check would circle here forever.
  f[root_at + 12 + 10] = 0, f[root_at + 12 + 11] = 0, f[root_at + 12 + 12] = char(root_at >> 8),
                   f[root_at + 12 + 13] = char(root_at);
  put("WORK/X.IDX", f);
  EXPECT_EQ(RAISED(run("USE T INDEX X")), 133);  // on the way to the first record
  int slot = work_areas[1].controlling_index;
  // The index stays open after the error, so a seek and an insert must each notice the cycle
  // themselves.
  EXPECT_EQ(RAISED(index_seek_key(slot, "A", 1)), 133);
  EXPECT_EQ(RAISED(insert(slot, "AAAAAAAAAA", 1)), 133);
}

TEST_F(IndexTableTest, MortaIndexIsRebuiltWhenOpened) {
  // A МОРТА header: its own fields up to 23 (a key length at 12), the
  // UNIQUE byte at 23, the expression at 24.
  std::string morta(512, '\0');
  morta[0] = 1, morta[4] = 2, morta[12] = 1;
  // Fills 16 to 22 with F0 to F6, so that reading the expression from 16, where X.IDX has it,
  // cannot give OK.
  for (int i = 16; i < 23; ++i) morta[size_t(i)] = char(0xE0 + i);
  morta[23] = 1;  // UNIQUE
  std::memcpy(morta.data() + 24, "OK", 2);
  // The file is a header without nodes, so the entries checked below must come from the table's
  // records.
  put("WORK/OLD.NDX", morta);
  testing::internal::CaptureStdout();
  run("USE T INDEX OLD");
  int slot = work_areas[1].controlling_index;
  ASSERT_GE(slot, 0);
  const IndexSlot& s = index_slots[size_t(slot)];
  EXPECT_EQ(s.key_length, 1);
  EXPECT_TRUE(s.flags & INDEX_UNIQUE);
  // Record 2 has F, records 1 and 3 have T; UNIQUE keeps the first T, so 3 is left out.
  EXPECT_EQ(order(slot), (std::vector<uint32_t>{2, 1}));  // one entry per key
  run("USE T");
  std::string idx = get("WORK/OLD.IDX");
  // Key length 1, then the UNIQUE flag at 14, then the expression at 16.
  EXPECT_EQ(idx.substr(12, 6), bytes({1, 0, 1, 0}) + "OK");
  EXPECT_EQ(get("WORK/OLD.NDX"), morta);  // the old file stays as it was
  EXPECT_EQ(work_areas[1].current_record, 1);
  EXPECT_EQ(field_bytes(1, 0), "OLGA      ");  // the record read again after the trial key
  testing::internal::GetCapturedStdout();
}
