// CLEAR through the headless screen: the whole screen blanked in the current
// attribute with the cursor home, the status area drawn again and the GET
// list emptied; CLEAR ALL and CLEAR MEMORY leave the screen and the GET list
// alone.
#include "screen/clear.h"

#include "interp/startup.h"
#include "interp/variables.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "screen/status_line.h"
#include "services/console.h"
#include "services/storage_pools.h"
#include "tests/engine/index_fixture.h"

namespace {

// Every test starts from rows marked with ten X's, the cursor at 10,5 and one entry in the GET
// pool, so whatever a command blanks, moves or empties shows as a difference.
class ClearTest : public IndexTest {
 protected:
  void SetUp() override {
    IndexTest::SetUp();
    con_reset();
    con_detect_video();
    set_status = true;
    status_line = StatusLineState{};
    status_line.mode = "Команда --\x10 "_cp;
    // TearDown clears the pool but doesn't destroy it, so a later test finds the block in place
    // and only has to empty it.
    if (!get_pool.block) pool_create(get_pool, 8192, 1024, 0, "GET");
    pool_clear(get_pool);
    for (int row = 0; row < 25; ++row) {
      con_set_cursor(row, 0);
      con_write_text("XXXXXXXXXX");
    }
    con_set_cursor(10, 5);
    pool_add(get_pool, "entry", 5);
  }
  void TearDown() override {
    pool_clear(get_pool);
    status_line = StatusLineState{};
    IndexTest::TearDown();
  }
  // Rewinds first, since pool_next continues from the pool's read position; a 0 for the first
  // entry means there is none. The buffer matches the 1024 passed to pool_create.
  static bool get_list_empty() {
    uint8_t entry[1024];
    uint16_t length = 0;
    pool_rewind(get_pool);
    return pool_next(get_pool, entry, &length) == 0;
  }
  static std::string row(int r) { return test_screen_row(r); }
};

}  // namespace

TEST_F(ClearTest, ClearBlanksTheScreenRedrawsTheStatusAndEmptiesTheGets) {
  uint8_t attribute = 0x1E;
  con_set_attribute(attribute);
  run("CLEAR");
  for (int r = 0; r < 22; ++r) {
    ASSERT_EQ(row(r), std::string(80, ' ')) << "row " << r;
    // A cell is two bytes, character then attribute: row 1, column 2 has its attribute at (80 + 2)
    // * 2 + 1 = 165.
    for (int c = 0; c < 80; ++c) ASSERT_EQ(bios_video[(r * 80 + c) * 2 + 1], attribute) << r << "," << c;
  }
  EXPECT_EQ(row(22).substr(0, 12), "Команда --\x10 "_cp);
  int r = -1, c = -1;
  con_get_cursor(&r, &c);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(c, 0);
  EXPECT_TRUE(get_list_empty());
}

TEST_F(ClearTest, StateFormsKeepTheScreenAndTheGetList) {
  for (const char* command : {"CLEAR ALL", "CLEAR MEMORY", "CLEAR FIELDS", "CLEAR INDEX"}) {
    SCOPED_TRACE(command);
    run(command);
    EXPECT_EQ(row(3).substr(0, 10), "XXXXXXXXXX");
    EXPECT_FALSE(get_list_empty());
  }
  // The counterpart to the loop: the list goes while the X's stay.
  run("CLEAR GETS");
  EXPECT_TRUE(get_list_empty());
  EXPECT_EQ(row(3).substr(0, 10), "XXXXXXXXXX");
}
