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
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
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

  // REPLACE keeps its line in the command area, as at the dot prompt.
  int replace(const char* source) {
    int n = compile_line(source, command_area, COMMAND_AREA_SIZE);
    if (n <= 0) return -2;
    code_set(command_area + 1, command_area, command_area + n);
    return RAISED(dispatch_handler(command_area[0])());
  }

  std::string dbf, idx, screen;
};

// Read-only moves over a table or index that the lines below damage.
const std::initializer_list<const char*> MOVES = {"USE T INDEX I", "GO TOP", "SKIP 50",         "GO BOTTOM",
                                                  "SKIP -30",      "GO 150", "SEEK \"N00120\"", "SKIP",
                                                  "FIND N00199",   "GO TOP"};

}  // namespace

TEST_F(DamagedTest, DamagedTableHeadersAreRefusedOrReadSafely) {
  enum Open { EITHER, REFUSED, OPENS };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    Open open;
  } cases[] = {
      {"cut inside the header", [](std::string& f) { f.resize(20); }, REFUSED},
      {"cut inside the descriptors", [](std::string& f) { f.resize(40); }, REFUSED},
      {"cut inside the records", [](std::string& f) { f.resize(HEADER + 100 * REC_LEN + 5); }, REFUSED},
      {"count past the end", [](std::string& f) { put_le(f, 4, 5000, 4); }, REFUSED},
      {"count near 2^32", [](std::string& f) { put_le(f, 4, 0xFFFFFFF0u, 4); }, REFUSED},
      {"count 2^31 - 1", [](std::string& f) { put_le(f, 4, 0x7FFFFFFFu, 4); }, REFUSED},
      // Other programs leave the end mark out or cut the last record short.
      {"no end mark", [](std::string& f) { f.resize(HEADER + COUNT * REC_LEN); }, OPENS},
      {"last record cut short", [](std::string& f) { f.resize(HEADER + COUNT * REC_LEN - 4); }, OPENS},
      {"header length past the end", [](std::string& f) { put_le(f, 8, 0xFFF0, 2); }, EITHER},
      {"header length inside the descriptors", [](std::string& f) { put_le(f, 8, 40, 2); }, EITHER},
      {"record length 0", [](std::string& f) { put_le(f, 10, 0, 2); }, EITHER},
      {"record length past the fields", [](std::string& f) { put_le(f, 10, 0xFFFF, 2); }, EITHER},
      {"field length 0", [](std::string& f) { f[32 + 16] = 0; }, EITHER},
      {"no descriptor end", [](std::string& f) { f[64] = 'X'; }, EITHER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = dbf;
    c.damage(damaged);
    put("WORK/T.DBF", damaged);
    put("WORK/I.IDX", idx);
    int open_error = RAISED(run("USE T"));
    area_close_all();
    if (c.open == REFUSED) {
      EXPECT_EQ(open_error, ERR_NOT_DATABASE);
    } else if (c.open == OPENS) {
      EXPECT_EQ(open_error, -1);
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
      {"root has a neighbour", [&](std::string& f) { put_le(f, root_at + 8, child, 4); }},
      {"entry names record count + 1",
       [&](std::string& f) { set_be(f, child + IDX_NODE_HEADER + 10, COUNT + 1); }},
      {"entry names record 0", [&](std::string& f) { set_be(f, child + IDX_NODE_HEADER + 10, 0); }},
      {"file cut inside a node", [&](std::string& f) { f.resize(f.size() - 300); }},
      {"file cut to its header", [&](std::string& f) { f.resize(512); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = idx;
    c.damage(damaged);
    put("WORK/T.DBF", dbf);
    put("WORK/I.IDX", damaged);
    // Every damage is met by the moves above.
    EXPECT_EQ(run_all(MOVES), ERR_BAD_INDEX_FILE);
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

namespace {

uint32_t first_leaf(const std::string& idx) {
  uint32_t node = get_le(idx, 0);
  while (!(uint8_t(idx[node]) & NODE_LEAF)) {
    size_t p = node + IDX_NODE_HEADER + 10;  // the first entry's big-endian child
    node = uint8_t(idx[p]) << 24 | uint8_t(idx[p + 1]) << 16 | uint8_t(idx[p + 2]) << 8 | uint8_t(idx[p + 3]);
  }
  return node;
}

}  // namespace

// Leaf links that run in a circle: a walk over them ends with the
// damaged-index error, and no record is met twice (a REPLACE that moves
// every key behind the walk would otherwise go round and round).
TEST_F(DamagedTest, WalkOverALeafCircleEnds) {
  std::string damaged = idx;
  uint32_t first = first_leaf(idx), last = first;
  int leaves = 1;
  while (get_le(idx, last + 8) != INDEX_NONE) last = get_le(idx, last + 8), ++leaves;
  ASSERT_GE(leaves, 3);
  put_le(damaged, last + 8, first, 4);
  put("WORK/T.DBF", dbf);
  put("WORK/I.IDX", damaged);
  EXPECT_EQ(run_all({"USE T INDEX I", "COUNT WHILE .T."}), ERR_BAD_INDEX_FILE);
  EXPECT_EQ(run_all({"USE T INDEX I", "SKIP 1000"}), ERR_BAD_INDEX_FILE);
  EXPECT_EQ(get("WORK/T.DBF"), dbf);
  (void)RAISED(run("USE T INDEX I"));
  EXPECT_EQ(replace("REPLACE ALL NAME WITH \"Z\" + TRIM(NAME)"), ERR_BAD_INDEX_FILE);
  area_close_all();
  std::string table = get("WORK/T.DBF");
  EXPECT_EQ(get_le(table, 4), uint32_t(COUNT));
  for (int i = 0; i < COUNT; ++i)
    EXPECT_NE(table.substr(HEADER + size_t(i) * REC_LEN + 1, 2), "ZZ")
        << "record " << i + 1 << " replaced twice";
}

// After a move that failed on a damaged index the area is at end of file or
// where it was: a REPLACE then never appends a phantom record.
TEST_F(DamagedTest, FailedMovesLeaveNoPhantomRecord) {
  uint32_t root_at = get_le(idx, 0), leaf = first_leaf(idx);
  auto set_be = [](std::string& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + size_t(i)] = char(v >> (24 - 8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  } cases[] = {
      {"root is its own child", [&](std::string& f) { set_be(f, root_at + IDX_NODE_HEADER + 10, root_at); }},
      {"second entry names record count + 1",
       [&](std::string& f) { set_be(f, leaf + IDX_NODE_HEADER + 14 + 10, COUNT + 1); }},
      {"last entry names record count + 1",
       [&](std::string& f) {
         uint32_t last = leaf;
         while (get_le(f, last + 8) != INDEX_NONE) last = get_le(f, last + 8);
         int n = uint8_t(f[last + 2]);
         set_be(f, last + IDX_NODE_HEADER + size_t(n - 1) * 14 + 10, COUNT + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string damaged = idx;
    c.damage(damaged);
    put("WORK/T.DBF", dbf);
    put("WORK/I.IDX", damaged);
    for (const char* move : {"GO TOP", "SKIP", "GO BOTTOM", "SKIP -1", "SEEK \"N00002\"", "GO 200", "SKIP"}) {
      SCOPED_TRACE(move);
      (void)RAISED(run("USE T INDEX I"));
      (void)RAISED(run(move));
      WorkArea& a = work_areas[1];
      EXPECT_TRUE(a.current_record <= COUNT || (a.flags & AREA_EOF)) << a.current_record;
      (void)replace("REPLACE NAME WITH \"X\"");
      area_close_all();
      EXPECT_EQ(get_le(get("WORK/T.DBF"), 4), uint32_t(COUNT));
    }
  }
}
