// Memo files: texts written back in place or appended with the file's bytes
// checked (block 0's next-free number, one end mark, no padding), reads and
// copies bounded by the file on damaged files, memo values stored into
// other records and tables as copies, and appends from two processes under
// the memo lock.
#include "storage/memo_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "tests/engine/engine_fixture.h"
#include "engine/area_commands.h"

namespace {

class MemoTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    make("M.DBF");
  }
  static void make(const char* name, int n = 1) {
    create(n, name, {{"NAME", 'C', 8, 0}, {"NOTE", 'M', 10, 0}});
    append_raw(n, {"ONE"});
    append_raw(n, {"TWO"});
    area_commit_record(work_areas[size_t(n)]);
  }
  static WorkArea& area(int n = 1) { return work_areas[size_t(n)]; }
  // The memo file's bytes as they are on disk.
  std::string dbt(const char* name = "M.DBT") {
    cache_flush(area().memo_file);
    for (WorkArea& a : work_areas)
      if (a.memo_file >= 0) cache_flush(a.memo_file);
    return get(std::string("WORK/") + name);
  }
  static uint32_t next_free(const std::string& file) {
    return uint8_t(file[0]) | uint8_t(file[1]) << 8 | uint8_t(file[2]) << 16 |
           uint32_t(uint8_t(file[3])) << 24;
  }
  static std::string read(uint32_t block, int n = 1) {
    std::string text;
    memo_read(area(n).memo_file, block, text);
    return text;
  }
};

TEST_F(MemoTest, NewFileIsBlockZeroAlone) {
  std::string file = dbt();
  ASSERT_EQ(file.size(), 512u);
  EXPECT_EQ(file, std::string("\x01\0\0\0", 4) + std::string(508, '\0'));
}

// Each case writes `before` (when given), then `after` over it.
TEST_F(MemoTest, TextsStayInTheirBlocksOrMoveToTheNextFree) {
  struct Case {
    size_t before, after;  // lengths; before 0 = no old memo
    bool moved;            // the new text is appended
    uint32_t next;         // next free afterwards
  } cases[] = {
      {0, 3, true, 2},                             // a new memo at block 1
      {0, 511, true, 2},                           // 511 characters and the end mark: one block
      {0, 512, true, 3},                           // 512 need two
      {500, 600, true, 4},                         // growth past a block boundary moves the text
      {600, 100, false, 3},                        // shrinking keeps the block
      {511, 400, false, 2}, {100, 511, false, 2},  // grows, still within its block
      {100, 0, false, 2},                          // emptied: the end mark alone, in place
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    std::string old_text(c.before, 'o'), new_text(c.after, 'n');
    for (size_t i = 0; i < new_text.size(); i += 50) new_text[i] = char('A' + i / 50 % 26);
    int32_t old_block = c.before ? memo_write(area(), 0, old_text) : 0;
    std::string old_file = dbt();
    int32_t block = memo_write(area(), old_block, new_text);
    std::string file = dbt();
    SCOPED_TRACE(testing::Message() << c.before << " -> " << c.after);
    EXPECT_EQ(block, c.moved ? int32_t(next_free(old_file)) : old_block);
    EXPECT_EQ(next_free(file), c.next);
    size_t at = size_t(block) * 512;
    ASSERT_GE(file.size(), at + c.after + 1);
    EXPECT_EQ(file.substr(at, c.after + 1), new_text + '\x1A');
    if (c.moved) {
      EXPECT_EQ(file.size(), at + c.after + 1);                            // no padding after an append
      EXPECT_EQ(file.substr(4, old_file.size() - 4), old_file.substr(4));  // old texts kept
    }
    EXPECT_EQ(read(uint32_t(block)), new_text);
  }
}

TEST_F(MemoTest, EmptyTextWithoutAnOldMemoStaysNone) {
  EXPECT_EQ(memo_write(area(), 0, ""), 0);
  EXPECT_EQ(dbt().size(), 512u);
}

TEST_F(MemoTest, DamagedFilesAreReadWithinTheirBytes) {
  int32_t first = memo_write(area(), 0, "first");
  ASSERT_EQ(first, 1);
  // A last text that lost its end mark: the read stops at the file's end,
  // and an edit of it never writes over what may follow.
  file_write_at(area().memo_file, 512 + 5, "tail", 4);
  EXPECT_EQ(memo_stored_length(area().memo_file, 1), -1);
  EXPECT_EQ(read(1), "firsttail");
  int32_t again = memo_write(area(), 1, "x");
  EXPECT_EQ(again, 2);
  EXPECT_EQ(dbt().substr(512, 9), "firsttail");
  // Numbers at or past the end of the file.
  EXPECT_EQ(RAISED(read(3)), 104);
  EXPECT_EQ(RAISED(read(1000000)), 104);
  EXPECT_EQ(RAISED(memo_stored_length(area().memo_file, 3)), 104);
  EXPECT_EQ(memo_copy(area().memo_file, 3, area()), 0);
  // A next-free number pointing into the texts: appends go behind them.
  file_write_at(area().memo_file, 0, "\x01\0\0\0", 4);
  int32_t third = memo_write(area(), 0, "third");
  EXPECT_EQ(third, 3);
  EXPECT_EQ(dbt().substr(512, 9), "firsttail");
  EXPECT_EQ(read(2), "x");
  EXPECT_EQ(next_free(dbt()), 4u);
}

TEST_F(MemoTest, CopyWithinOneFileEndsAtTheSourceEnd) {
  memo_write(area(), 0, "keep");
  // The source text runs to the end of the file without an end mark: the
  // copy appends behind it and must not go on reading what it appends.
  file_write_at(area().memo_file, 512 + 4, "no mark", 7);
  int32_t copy = memo_copy(area().memo_file, 1, area());
  EXPECT_EQ(copy, 2);
  EXPECT_EQ(read(2), "keepno mark");
  std::string file = dbt();
  EXPECT_EQ(file.size(), 1024u + 12);
  EXPECT_EQ(file.back(), '\x1A');
  EXPECT_EQ(next_free(file), 3u);
}

// A memo value stored anywhere but its own field gets its own copy of the
// text; stored back where it came from it stays as it is.
TEST_F(MemoTest, StoredMemoValuesAreCopies) {
  make("OTHER.DBF", 2);
  WorkArea& a = area();
  WorkArea& b = area(2);
  table_goto(b, 1);
  memo_set_field_block(b, 1, memo_write(b, 0, "from other"));
  table_goto(a, 1);
  ValueSlot v{};
  field_load(v, 2, 1);
  ASSERT_EQ(v.type, VT_MEMO);
  field_store(v, a, 1);
  int32_t here = memo_field_block(a, 1);
  EXPECT_EQ(here, 1);
  EXPECT_EQ(read(uint32_t(here)), "from other");
  EXPECT_EQ(next_free(dbt()), 2u);

  field_load(v, 1, 1);
  field_store(v, a, 1);  // its own field: no copy
  EXPECT_EQ(memo_field_block(a, 1), here);
  EXPECT_EQ(next_free(dbt()), 2u);

  table_goto(a, 2);
  field_store(v, a, 1);  // another record: a copy of its own
  int32_t second = memo_field_block(a, 1);
  EXPECT_EQ(second, 2);
  EXPECT_EQ(read(uint32_t(second)), "from other");

  ValueSlot none{};
  none.type = VT_MEMO;
  none.info = 1;
  field_store(none, a, 1);
  EXPECT_EQ(field_bytes(1, 1), std::string(10, ' '));
}

TEST_F(MemoTest, WritesNeedAWritableRecord) {
  area_close_all();
  set_exclusive = false;
  table_open(1, "M.DBF", 0, -1, 0);
  ASSERT_EQ(area().lock_state, LOCK_NONE);
  EXPECT_EQ(RAISED(memo_write(area(), 0, "text")), 703);
  ASSERT_EQ(lock_acquire(area(), LOCK_KIND_RECORD), 1);
  EXPECT_EQ(memo_write(area(), 0, "text"), 1);
}

// Two processes append texts to one shared memo file at the same time, each
// under its own record's lock: the memo lock gives every text its own blocks.
TEST_F(MemoTest, SharedAppendsNeverTakeTheSameBlocks) {
  constexpr int EACH = 40;
  area_close_all();
  set_exclusive = false;
  std::fflush(nullptr);
  pid_t pids[2];
  for (int c = 0; c < 2; ++c) {
    pids[c] = fork();
    if (pids[c] != 0) continue;
    int code = 0;
    try {
      table_open(1, "M.DBF", 0, -1, 0);
      WorkArea& a = area();
      table_goto(a, c + 1);
      if (!lock_acquire(a, LOCK_KIND_RECORD)) _exit(2);
      int32_t block = 0;
      for (int i = 0; i < EACH; ++i) {
        // Each text one block longer than the last: every write appends.
        std::string text(size_t(i) * 512 + 10, char('a' + c));
        block = memo_write(a, block, text);
        std::FILE* log = std::fopen(c ? "B.LOG" : "A.LOG", "a");
        std::fprintf(log, "%d %zu\n", int(block), text.size());
        std::fclose(log);
      }
      memo_set_field_block(a, 1, block);
      table_write_record(a);
      area_close_all();
    } catch (const ErrorRaised& e) {
      std::fprintf(stderr, "child %d: error %d\n", c, e.number);
      code = 1;
    }
    _exit(code);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string file = get("WORK/M.DBT");
  std::set<uint32_t> used;
  uint32_t end = 1;
  for (const char* log : {"WORK/A.LOG", "WORK/B.LOG"}) {
    std::string lines = get(log);
    char letter = log[5] == 'A' ? 'a' : 'b';
    int block;
    size_t length, at = 0;
    int count = 0;
    while (std::sscanf(lines.c_str() + at, "%d %zu", &block, &length) == 2) {
      for (uint32_t k = 0; k < (length + 512) / 512; ++k)
        EXPECT_TRUE(used.insert(uint32_t(block) + k).second) << "block " << block + k;
      end = std::max(end, uint32_t(block) + uint32_t((length + 512) / 512));
      ++count;
      at = lines.find('\n', at) + 1;
    }
    EXPECT_EQ(count, EACH);
    // The last text of each is whole: no other write went over it.
    size_t from = size_t(block) * 512;
    EXPECT_EQ(file.substr(from, length + 1), std::string(length, letter) + '\x1A');
  }
  EXPECT_EQ(next_free(file), end);
}

}  // namespace
