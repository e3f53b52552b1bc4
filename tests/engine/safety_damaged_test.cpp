// Damaged files: truncated tables, header counts and lengths that do not
// fit the file, index nodes pointing outside the file, over-full nodes and
// nodes that point back at themselves. Opening and moving report an error
// (or read what is there); nothing crashes, loops or writes into the files.
#include "tests/engine/index_fixture.h"
#include "engine/area_commands.h"

namespace {

constexpr int COUNT = 200;  // two index levels with 10-byte keys
constexpr int HEADER = 65, REC_LEN = 11;

std::string name_of(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "N%05d", i);
  return buf;
}

void put_le(std::string& s, size_t at, uint32_t v, int width) {
  for (int i = 0; i < width; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
uint32_t get_le(const std::string& s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

class DamagedTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    test_capture_output(&screen);
    create(1, "T.DBF", {{"NAME", 'C', 10, 0}});
    for (int i = 1; i <= COUNT; ++i) append_raw(1, {name_of(i)});
    area_commit_record(work_areas[1]);
    run("INDEX ON NAME TO I");
    area_close_all();
    dbf = get("WORK/T.DBF");
    idx = get("WORK/I.IDX");
  }

  // Runs each line; returns the first error number (-1: none). Every line
  // runs even after an error, as typed at the dot prompt.
  int run_all(std::initializer_list<const char*> lines) {
    int first = -1;
    for (const char* line : lines) {
      int e = RAISED(run(line));
      if (first < 0) first = e;
    }
    area_close_all();
    return first;
  }

  void TearDown() override {
    IndexTest::TearDown();
    test_capture_output(nullptr);
  }

  std::string dbf, idx, screen;
};

// Read-only moves over a table or index that the lines below damage.
const std::initializer_list<const char*> MOVES = {
    "USE T INDEX I", "GO TOP", "SKIP 50",     "GO BOTTOM", "SKIP -30",  "GO 150", "SEEK \"N00120\"",
    "SKIP",          "FIND N00199", "GO TOP"};

}  // namespace

TEST_F(DamagedTest, DamagedTableHeadersAreRefusedOrReadSafely) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    bool must_fail;  // the open itself must refuse it
  } cases[] = {
      {"cut inside the header", [](std::string& f) { f.resize(20); }, true},
      {"cut inside the descriptors", [](std::string& f) { f.resize(40); }, true},
      {"cut inside the records", [](std::string& f) { f.resize(HEADER + 100 * REC_LEN + 5); }, false},
      {"count past the end", [](std::string& f) { put_le(f, 4, 5000, 4); }, false},
      {"count near 2^32", [](std::string& f) { put_le(f, 4, 0xFFFFFFF0u, 4); }, false},
      {"header length past the end", [](std::string& f) { put_le(f, 8, 0xFFF0, 2); }, false},
      {"header length inside the descriptors", [](std::string& f) { put_le(f, 8, 40, 2); }, false},
      {"record length 0", [](std::string& f) { put_le(f, 10, 0, 2); }, false},
      {"record length past the fields", [](std::string& f) { put_le(f, 10, 0xFFFF, 2); }, false},
      {"field length 0", [](std::string& f) { f[32 + 16] = 0; }, false},
      {"no descriptor end", [](std::string& f) { f[64] = 'X'; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = dbf;
    c.damage(damaged);
    put("WORK/T.DBF", damaged);
    put("WORK/I.IDX", idx);
    int open_error = RAISED(run("USE T"));
    area_close_all();
    if (c.must_fail) {
      EXPECT_NE(open_error, -1);
    }
    run_all({"USE T", "GO TOP", "SKIP 150", "GO BOTTOM", "SKIP -30", "GO 4000", "GO 199"});
    run_all(MOVES);
    EXPECT_EQ(get("WORK/T.DBF"), damaged) << "the table was written";
    EXPECT_EQ(get("WORK/I.IDX"), idx) << "the index was written";
  }
}

TEST_F(DamagedTest, DamagedIndexNodesRaiseAndAreNotWritten) {
  uint32_t root_at = get_le(idx, 0);
  ASSERT_EQ(idx.size() % 512, 0u);
  ASSERT_EQ(uint8_t(idx[root_at]) & NODE_LEAF, 0) << "the fixture needs an inner root";
  size_t first_child = root_at + IDX_NODE_HEADER + 10;  // big-endian pointer of the root's first entry
  auto set_be = [](std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  uint32_t child = uint8_t(idx[first_child]) << 24 | uint8_t(idx[first_child + 1]) << 16 |
                   uint8_t(idx[first_child + 2]) << 8 | uint8_t(idx[first_child + 3]);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"root past the end", [&](std::string& f) { put_le(f, 0, uint32_t(f.size()) + 512, 4); }},
      {"root off a node boundary", [&](std::string& f) { put_le(f, 0, root_at + 7, 4); }},
      {"root at the header", [&](std::string& f) { put_le(f, 0, 0, 4); }},
      {"end of file past the file", [&](std::string& f) { put_le(f, 8, uint32_t(f.size()) * 4, 4); }},
      {"child past the end", [&](std::string& f) { set_be(f, first_child, uint32_t(f.size()) + 1024); }},
      {"child is the root itself", [&](std::string& f) { set_be(f, first_child, root_at); }},
      {"root count above capacity", [&](std::string& f) { put_le(f, root_at + 2, 0xFFFF, 2); }},
      {"leaf count above capacity", [&](std::string& f) { put_le(f, child + 2, 500, 2); }},
      {"leaf links to itself", [&](std::string& f) { put_le(f, child + 8, child, 4); }},
      {"leaf links past the end", [&](std::string& f) { put_le(f, child + 8, 0x7FFFFE00u, 4); }},
      {"file cut inside a node", [&](std::string& f) { f.resize(f.size() - 300); }},
      {"file cut to its header", [&](std::string& f) { f.resize(512); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = idx;
    c.damage(damaged);
    put("WORK/T.DBF", dbf);
    put("WORK/I.IDX", damaged);
    // A leaf that links to itself is not seen by moves that count their
    // steps; every other damage is met by the moves above.
    int error = run_all(MOVES);
    if (std::string(c.what) != "leaf links to itself") {
      EXPECT_EQ(error, ERR_BAD_INDEX_FILE);
    }
    EXPECT_EQ(get("WORK/T.DBF"), dbf) << "the table was written";
    EXPECT_EQ(get("WORK/I.IDX"), damaged) << "the index was written";
    // Changes through the damaged index: reported, and the index grows by
    // no more than the nodes one insert may add.
    put("WORK/I.IDX", damaged);
    int change_error = RAISED({
      run("USE T INDEX I");
      append_raw(1, {"N00001"});
      area_commit_record(work_areas[1]);
    });
    // A change the damage does not reach may go through.
    (void)RAISED({
      table_goto(work_areas[1], 1);
      ValueSlot v = text_value("N99999");
      field_store(v, work_areas[1], 0);
      table_write_record(work_areas[1]);
      area_commit_record(work_areas[1]);
    });
    area_close_all();
    EXPECT_EQ(change_error, ERR_BAD_INDEX_FILE);
    EXPECT_LE(get("WORK/I.IDX").size(), damaged.size() + 2 * INDEX_NODE_SIZE);
    std::string table = get("WORK/T.DBF");
    EXPECT_LE(HEADER + size_t(get_le(table, 4)) * REC_LEN, table.size()) << "count past the table's end";
  }
}
