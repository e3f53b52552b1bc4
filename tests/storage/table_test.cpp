// Table file engine: golden bytes of created tables and of headers after
// appends, memo files, damaged headers refused, the older format, moves,
// the shared record count and the header rules under locks.
#include "storage/memo_file.h"
#include "tests/engine/engine_fixture.h"

namespace {

// The offsets in the tests below follow from these widths: a record is 1 mark byte + 10 + 7 = 18
// bytes, and the header is 32 + 2 * 32 + 1 = 97 bytes.
const std::vector<FieldSpec> NAME_AMT = {{"NAME", 'C', 10, 0}, {"AMT", 'N', 7, 2}};

// A DBF header and descriptors as bytes, for hand-made files.
std::string dbf_header(int version, uint32_t count, int header_length, int record_length,
                       const std::vector<FieldSpec>& fields) {
  // Count and lengths are written as passed, without checking them against the fields, so that
  // callers can build headers that contradict themselves.
  std::string h(32, '\0');
  h[0] = char(version);
  h[1] = char(126), h[2] = 12, h[3] = 1;
  // Numbers are stored low byte first: a header length of 97 becomes 0x61, 0.
  for (int i = 0; i < 4; ++i) h[4 + i] = char(count >> (8 * i));
  h[8] = char(header_length), h[9] = char(header_length >> 8);
  h[10] = char(record_length), h[11] = char(record_length >> 8);
  for (const FieldSpec& f : fields) {
    std::string d(32, '\0');
    // The name is copied without a terminator into 11 zeroed bytes, since the type follows at byte
    // 11. Bytes 12 to 15, where a created table holds the field's offset, stay zero.
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = f.type;
    d[16] = char(f.length);
    d[17] = char(f.decimals);
    h += d;
  }
  h += '\r';
  return h;
}

}  // namespace

TEST_F(EngineTest, CreatedTableGoldenBytes) {
  create(1, "T.DBF", NAME_AMT);
  table_close(1);
  // After the version come the date as year minus 1900, month and day, a count of 0, then the
  // header length 0x61 = 97 and the record length 0x12 = 18.
  std::string golden = bytes({0x03, 126, 12, 21, 0, 0, 0, 0, 0x61, 0, 0x12, 0}) + std::string(20, '\0');
  // Each name is zero-filled to 11 bytes. The number after the type is the field's offset in the
  // record: NAME starts at 1, behind the mark byte, and AMT at 1 + 10 = 11.
  golden += "NAME" + std::string(7, '\0') + "C" + bytes({1, 0, 0, 0, 10, 0}) + std::string(14, '\0');
  golden += "AMT" + std::string(8, '\0') + "N" + bytes({11, 0, 0, 0, 7, 2}) + std::string(14, '\0');
  golden += "\r";
  EXPECT_EQ(get("WORK/T.DBF"), golden);  // no end mark without appends
}

TEST_F(EngineTest, HeaderAfterAppendsGoldenBytes) {
  create(1, "T.DBF", NAME_AMT);
  append_raw(1, {"ANNA", "  12.50"});
  append_raw(1, {"BORIS", "   3.00"});
  append_raw(1, {"VERA", "-100.00"});
  table_close(1);
  std::string file = get("WORK/T.DBF");
  ASSERT_EQ(file.size(), 97u + 3 * 18 + 1);
  EXPECT_EQ(file.substr(0, 8), bytes({0x03, 126, 12, 21, 3, 0, 0, 0}));
  // The leading blank is the record's mark byte, and short values are padded with blanks to the
  // field width.
  EXPECT_EQ(file.substr(97, 18), " ANNA        12.50");
  EXPECT_EQ(file.substr(97 + 36, 18), " VERA      -100.00");
  EXPECT_EQ(file.back(), '\x1A');
}

TEST_F(EngineTest, MemoFilesBesideTables) {
  std::vector<FieldSpec> memo = {{"NOTE", 'M', 10, 0}};
  create(1, "X.DBF", memo);
  table_close(1);
  // A memo field changes the version byte from 0x03 to 0x83. The memo file's extension depends on
  // the table's: .DBF gets .DBT, while .DAT gets .TBK.
  EXPECT_EQ(uint8_t(get("WORK/X.DBF")[0]), 0x83);
  EXPECT_EQ(get("WORK/X.DBT"), bytes({1, 0, 0, 0}) + std::string(508, '\0'));
  create(2, "Y.DAT", memo);
  table_close(2);
  EXPECT_EQ(get("WORK/Y.TBK").size(), 512u);
  // A table named *.TBK would be its own memo file: refused before anything
  // is written.
  put("WORK/Z.TBK", "keep");
  EXPECT_EQ(RAISED(create(3, "Z.TBK", memo)), 102);
  EXPECT_EQ(get("WORK/Z.TBK"), "keep");
  EXPECT_FALSE(area_is_open(3));
}

TEST_F(EngineTest, OpenReadsWhatCreateWrote) {
  create(1, "T.DBF", NAME_AMT);
  append_raw(1, {"ANNA", "  12.50"});
  table_close(1);
  ASSERT_EQ(table_open(2, "T.DBF", 0, -1, 0), 0);
  WorkArea& a = work_areas[2];
  EXPECT_EQ(a.field_count, 2);
  EXPECT_EQ(a.record_length, 18);
  EXPECT_EQ(a.current_record, 1);
  EXPECT_EQ(a.table_kind, TABLE_DBF);
  EXPECT_EQ(a.lock_state, LOCK_NONE);
  EXPECT_EQ(field_bytes(2, 0), "ANNA      ");
  EXPECT_EQ(a.fields[1].offset, 11);
  // The table is still open in area 2, so a second open from another area is refused.
  EXPECT_EQ(RAISED(table_open(3, "T.DBF", 0, -1, 0)), 132);
}

TEST_F(EngineTest, EmptyTableOpensAtEnd) {
  create(1, "T.DBF", NAME_AMT);
  table_close(1);
  table_open(1, "T.DBF", 0, -1, FILE_EXCLUSIVE);
  const WorkArea& a = work_areas[1];
  // With no records, position 1 is already one past the last, hence the end flag and the blank
  // record buffer.
  EXPECT_EQ(a.current_record, 1);
  EXPECT_TRUE(a.flags & AREA_EOF);
  EXPECT_EQ(field_bytes(1, 0), std::string(10, ' '));
  EXPECT_EQ(a.lock_state, LOCK_EXCLUSIVE);
}

TEST_F(EngineTest, DamagedHeadersRefusedAndAreaClosed) {
  // The true values are a record of 1 + 10 + 10 = 21 bytes and a header of 97. Each case using
  // these fields departs from them in one respect; cutting at 70 bytes, for example, ends the file
  // six bytes into the second descriptor.
  std::vector<FieldSpec> two = {{"A", 'C', 10, 0}, {"B", 'C', 10, 0}};
  struct Case {
    const char* what;
    std::string file;
    int error;
  } cases[] = {
      {"unknown version", dbf_header(5, 0, 97, 21, two), 123},
      {"record length short of the fields", dbf_header(3, 1, 97, 5, two) + std::string(5, ' '), 123},
      {"record length past the fields", dbf_header(3, 0, 97, 40, two), 123},
      {"header shorter than its descriptors", dbf_header(3, 0, 64, 21, two), 123},
      {"descriptors cut off", dbf_header(3, 0, 97, 21, two).substr(0, 70), 123},
      {"header cut off", std::string("\x03\x7e\x0c", 3), 123},
      {"no field at all", dbf_header(3, 0, 33, 1, {}), 600},
      {"memo table without memo file", dbf_header(0x83, 0, 65, 11, {{"M", 'M', 10, 0}}), 603},
  };
  // The cases share one file name and one area, so a refused open that left either in use would
  // spoil the next case as well as fail its own checks.
  for (const Case& c : cases) {
    put("WORK/BAD.DBF", c.file);
    EXPECT_EQ(RAISED(table_open(1, "BAD.DBF", 0, -1, 0)), c.error) << c.what;
    EXPECT_FALSE(area_is_open(1)) << c.what;
    EXPECT_FALSE(file_find_open("BAD.DBF")) << c.what;  // the file was closed
  }
}

TEST_F(EngineTest, FieldListEndsAtNonLetterName) {
  for (const char* first : {"1X", "_X", "\xA0X"}) {  // digit, underscore, Cyrillic a
    std::vector<FieldSpec> fields = {{"A", 'C', 4, 0}, {first, 'C', 6, 0}};
    // The record length of 11 counts both fields (1 + 4 + 6), yet the table must open with only
    // the first one listed.
    put("WORK/T.DBF", dbf_header(3, 0, 97, 11, fields));
    ASSERT_EQ(table_open(1, "T.DBF", 0, -1, 0), 0) << first;
    EXPECT_EQ(work_areas[1].field_count, 1) << first;
    table_close(1);
  }
}

TEST_F(EngineTest, OlderFormatReadOnly) {
  for (int version : {2, 0xFB}) {
    std::string h(8, '\0');
    h[0] = char(version);
    // The count is two bytes, low byte first: 0x8001 is 32769, but would be -32767 if read as a
    // signed 16-bit number.
    h[1] = char(0x01), h[2] = char(0x80);  // 32769 records: read unsigned
    h[3] = 5, h[4] = 6, h[5] = 88;
    // Descriptors here are 16 bytes, with the length right after the type and no offset field.
    std::string d(16, '\0');
    std::memcpy(d.data(), "A:B", 3);
    d[11] = 'C', d[12] = 3;
    // This is where the first record starts. The 8-byte header and one 16-byte descriptor make 24
    // bytes, and zeros fill the rest. Records are 4 bytes each: " xyz" and 32768 blank ones make
    // up the 32769 claimed.
    int header = version == 2 ? 521 : 777;
    // The file holds every record the count claims: a count it cannot
    // hold is refused.
    std::string file = h + d + std::string(header - 24, '\0') + " xyz" + std::string(32768 * 4, ' ');
    put("WORK/OLD.DBF", file);
    ASSERT_EQ(table_open(1, "OLD.DBF", 0, -1, 0), 0);
    WorkArea& a = work_areas[1];
    char name[11];
    // The colon in the stored name is turned into an underscore when the table is opened.
    EXPECT_STREQ(name_text(a.fields[0].name, name), "A_B");
    EXPECT_EQ(a.table_kind, TABLE_OLDER);
    EXPECT_EQ(a.record_count, 32769);
    EXPECT_EQ(field_bytes(1, 0), "xyz");
    ValueSlot v = text_value("abc");
    EXPECT_EQ(RAISED(field_store(v, a, 0)), 146);
    EXPECT_EQ(RAISED(table_write_record(a)), 146);
    table_close(1);
  }
}

TEST_F(EngineTest, MovesAndTheirBounds) {
  create(1, "T.DBF", NAME_AMT);
  append_raw(1, {"ANNA"});
  append_raw(1, {"BORIS"});
  WorkArea& a = work_areas[1];
  table_goto(a, 1);
  EXPECT_EQ(field_bytes(1, 0), "ANNA      ");
  // Byte 0 of the buffer is the mark, so this overwrites the first letter of NAME. The X survives
  // the repeated move and disappears only at the explicit reread.
  a.record[1] = 'X';  // a move to the current record neither writes nor rereads
  table_goto(a, 1);
  EXPECT_EQ(a.record[1], 'X');
  table_reread(a);
  EXPECT_EQ(a.record[1], 'A');
  // With two records, position 3 is a legal place at the end, showing a blank record; 0 and 4 lie
  // outside the range and raise an error.
  EXPECT_EQ(table_goto(a, 3), 0);
  EXPECT_TRUE(a.flags & AREA_EOF);
  EXPECT_EQ(field_bytes(1, 0), std::string(10, ' '));
  EXPECT_EQ(RAISED(table_goto(a, 0)), 109);
  EXPECT_EQ(RAISED(table_goto(a, 4)), 109);
}

TEST_F(EngineTest, ChangedRecordReachesFileAtNextMove) {
  create(1, "T.DBF", NAME_AMT);
  append_raw(1, {"ANNA"});
  append_raw(1, {"BORIS"});
  WorkArea& a = work_areas[1];
  table_goto(a, 1);
  ValueSlot v = text_value("ZED");
  field_store(v, a, 0);
  table_write_record(a);
  // Releasing the cache rules it out as the place where the change waits: the file still has the
  // old name, because table_write_record only marks the record buffer and the next move writes it.
  // Offset 98 is the 97-byte header plus the mark byte.
  cache_release(a.table_file);
  EXPECT_EQ(get("WORK/T.DBF").substr(98, 4), "ANNA");
  table_goto(a, 2);
  cache_release(a.table_file);
  EXPECT_EQ(get("WORK/T.DBF").substr(98, 4), "ZED ");
  // A store that was never marked for writing is lost with the buffer.
  field_store(v, a, 0);
  table_goto(a, 1);
  table_goto(a, 2);
  EXPECT_EQ(field_bytes(1, 0), "BORIS     ");
}

TEST_F(EngineTest, SharedCountAndHeaderUnderLocks) {
  create(1, "T.DBF", NAME_AMT);
  append_raw(1, {"ANNA"});
  table_close(1);
  ASSERT_EQ(table_open(1, "T.DBF", 0, -1, 0), 0);
  WorkArea& a = work_areas[1];
  table_set_cache_mode(1);
  // Another user appended: the count is read again in shared use.
  int other = dos_open("T.DBF", DOS_ACCESS_RW | DOS_SHARE_DENY_NONE);
  ASSERT_GE(other, 0);
  // Only the count at offset 4 is overwritten; no second record is added to the file.
  uint8_t two[4] = {2, 0, 0, 0};
  dos_seek(other, 4, DOS_SEEK_SET);
  dos_write(other, two, 4);
  EXPECT_EQ(table_record_count(a), 2);
  // Under a record lock a change is written but the header is left alone.
  ASSERT_EQ(lock_acquire(a, LOCK_KIND_RECORD), 1);
  ValueSlot v = text_value("ZED");
  field_store(v, a, 0);
  table_write_record(a);
  table_update_header(1);
  EXPECT_TRUE(a.flags & AREA_HEADER_DIRTY);
  EXPECT_EQ(get("WORK/T.DBF").substr(98, 3), "ZED");
  // The clock moves on so that the date bytes show which release wrote the header: the record
  // lock's release leaves 2026-12-21, and the file lock's release writes the pending header with
  // 2027-01-02.
  test_set_clock("2027-01-02 08:00:00");
  lock_release(a, LOCK_CLASS_EXPLICIT);
  EXPECT_EQ(get("WORK/T.DBF").substr(1, 3), bytes({126, 12, 21}));  // still the old date
  ASSERT_EQ(lock_acquire(a, LOCK_KIND_FILE), 1);
  lock_release(a, LOCK_CLASS_EXPLICIT);
  EXPECT_EQ(get("WORK/T.DBF").substr(1, 3), bytes({127, 1, 2}));
  // Appending needs a file-level or append state.
  table_goto(a, table_record_count(a) + 1);
  EXPECT_EQ(RAISED(table_write_record(a)), 502);
  dos_close(other);
}

TEST_F(EngineTest, ZapEmptiesTableAndMemo) {
  create(1, "X.DBF", {{"NOTE", 'M', 10, 0}, {"N", 'C', 2, 0}});
  WorkArea& a = work_areas[1];
  for (const char* n : {"ab", "cd"}) {
    append_raw(1, {"", n});
    // 1500 characters and the end mark need three 512-byte blocks, so the texts start at blocks 1
    // and 4. The second ends at 2048 + 1501 = 3549, beyond the 3072 checked below.
    memo_set_field_block(a, 0, memo_write(a, 0, std::string(1500, 'm')));
    table_write_record(a);
  }
  ASSERT_GT(memo_file_end(a.memo_file), 512u * 6);  // a header, then two texts of three blocks
  table_zap(1);
  table_close(1);
  std::string file = get("WORK/X.DBF");
  // Unlike a newly created table, a zapped one keeps an end mark directly behind its header. The
  // memo file shrinks to block 0, with block 1 as the next free one.
  EXPECT_EQ(file.size(), 97u + 1);
  EXPECT_EQ(file.substr(4, 4), bytes({0, 0, 0, 0}));
  EXPECT_EQ(file.back(), '\x1A');
  EXPECT_EQ(get("WORK/X.DBT"), bytes({1, 0, 0, 0}) + std::string(508, '\0'));
}
