// Field codec: the number scan, loads and stores of every field type with
// their round trips, overflow, and the store errors.
#include <cfloat>
#include <cmath>

#include "services/dates.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Runs the field codec over a real table and over plain text. CodecTest creates T.DBF in area 1
// from this list with one record; its tests put bytes into the record buffer with raw or a value
// with store, then look at the result through load or field_bytes. The FieldTextTest cases need no
// table file: one scans strings directly, the other builds a work area by hand to compare two ways
// of reading a number.
const std::vector<FieldSpec> ALL_TYPES = {
    {"NAME", 'C', 10, 0}, {"QTY", 'N', 9, 0}, {"WIDE", 'N', 10, 0}, {"PRICE", 'N', 8, 2},
    {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0},  {"NOTE", 'M', 10, 0}, {"SMALL", 'N', 3, 0},
};
// These values index both ALL_TYPES and the area's fields, so their order must follow the list
// above.
enum { NAME, QTY, WIDE, PRICE, BORN, OK, NOTE, SMALL };

class CodecTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    create(1, "T.DBF", ALL_TYPES);
    append_raw(1, {});
  }
  WorkArea& a() { return work_areas[1]; }
  // Blanks the whole field first, then copies the text to its left end. The copy takes the text's
  // own length, so the text must not be longer than the field.
  void raw(int field, const std::string& text) {
    const FieldEntry& f = a().fields[field];
    std::memset(a().record + f.offset, ' ', f.length);
    std::memcpy(a().record + f.offset, text.data(), text.size());
  }
  ValueSlot load(int field) {
    ValueSlot v{};
    field_load(v, 1, field);
    return v;
  }
  void store(ValueSlot v, int field) { field_store(v, a(), field); }
};

}  // namespace

TEST(FieldTextTest, NumberScan) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5E2", 150},
      {"   -0.25", -0.25},
      {"12 34", 12},
      {"12345678901234567890", 1234567890123456.0 * 1e4},
      {"+7", 7},
      {"1-2", 1},
      {"       ", 0},
      {"1234567890", 1234567890},
      {"0.12345678901234567890", 0.123456789012345},
      {"2.5e-3", 0.0025},
      {"1E99999999999", HUGE_VAL},  // a runaway exponent ends, it does not loop
  };
  // The comparison allows four units in the last place. Stopping 0.12345678901234567890 after 15
  // decimals changes it by far more than that, so the case does pin down the digit limit.
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(field_text_to_double(c.text, int(std::strlen(c.text))), c.value) << c.text;
  int32_t n = -1;
  EXPECT_EQ(field_text_to_long(" -42 x", 6, &n), 1);
  EXPECT_EQ(n, -42);
  // A point or an exponent makes the integer scan answer 0, even where the value is whole, as in
  // 1e3.
  EXPECT_EQ(field_text_to_long("12.5", 4, &n), 0);
  EXPECT_EQ(field_text_to_long("1e3", 3, &n), 0);
}

TEST_F(CodecTest, NumericLoadForms) {
  // Nine characters is the widest field here on the integer path: 999999999 fits 32 bits, while
  // ten digits may not.
  raw(QTY, "     1234");
  ValueSlot v = load(QTY);
  EXPECT_EQ(v.type, VT_INTEGER);
  EXPECT_EQ(v.integer, 1234);
  raw(WIDE, "      1234");  // length 10: always the double path
  v = load(WIDE);
  EXPECT_EQ(v.type, VT_NUMBER);
  EXPECT_EQ(v.real, 1234);
  EXPECT_EQ(v.width, 10);
  raw(QTY, "     12.5");  // the point stops the integer path
  v = load(QTY);
  EXPECT_EQ(v.type, VT_NUMBER);
  EXPECT_EQ(v.real, 12.5);
  raw(SMALL, "***");
  EXPECT_EQ(load(SMALL).real, DBL_MAX);
  field_load_number(v, 1, QTY);
  EXPECT_EQ(v.type, VT_NUMBER);
}

TEST_F(CodecTest, RoundTripsOfEveryType) {
  store(text_value("ab"), NAME);
  EXPECT_EQ(field_bytes(1, NAME), "ab        ");
  store(text_value("abcdefghijklmnopqrst"), NAME);
  EXPECT_EQ(field_bytes(1, NAME), "abcdefghij");
  EXPECT_STREQ(load(NAME).text, "abcdefghij");

  // The store rounds to the field's two decimals and aligns right in 8 bytes, so the load returns
  // -3.14 and not the value stored.
  store(number_value(-3.14159), PRICE);
  EXPECT_EQ(field_bytes(1, PRICE), "   -3.14");
  EXPECT_DOUBLE_EQ(load(PRICE).real, -3.14);
  ValueSlot i{};
  val_set_integer(i, 77, 10);
  store(i, QTY);
  EXPECT_EQ(field_bytes(1, QTY), "       77");
  EXPECT_EQ(load(QTY).integer, 77);

  ValueSlot d{};
  d.type = VT_DATE;
  d.real = date_from_mdy(2, 29, 2024);
  store(d, BORN);
  EXPECT_EQ(field_bytes(1, BORN), "20240229");
  EXPECT_EQ(load(BORN).real, d.real);
  d.real = 0;
  store(d, BORN);
  EXPECT_EQ(field_bytes(1, BORN), "        ");
  EXPECT_EQ(load(BORN).real, 0);
  raw(BORN, "20241301");  // month 13: the blank date
  EXPECT_EQ(load(BORN).real, 0);

  ValueSlot l{};
  val_set_logical(l, true);
  store(l, OK);
  EXPECT_EQ(field_bytes(1, OK), "T");
  raw(OK, "y");
  EXPECT_EQ(load(OK).info, 1);
  raw(OK, " ");
  EXPECT_EQ(load(OK).info, 0);

  ValueSlot m{};
  m.type = VT_MEMO;
  // A memo value carries its number in real and the area it belongs to in info; number 0 below
  // means no memo and blanks the field.
  m.real = 5;
  m.info = 1;
  raw(NOTE, "         5");  // stored back into the field it names
  store(m, NOTE);
  EXPECT_EQ(field_bytes(1, NOTE), "         5");
  ValueSlot back = load(NOTE);
  EXPECT_EQ(back.type, VT_MEMO);
  EXPECT_EQ(back.real, 5);
  EXPECT_EQ(back.info, 1);  // the area it came from
  m.real = 0;
  store(m, NOTE);
  EXPECT_EQ(field_bytes(1, NOTE), std::string(10, ' '));
}

TEST_F(CodecTest, OverflowIsReportedNotRaised) {
  ValueSlot i{};
  val_set_integer(i, 12345, 10);
  // Cleared before each store so that the flag tells about that store alone.
  field_overflow = 0;
  store(i, SMALL);
  EXPECT_NE(field_overflow, 0);
  EXPECT_EQ(field_bytes(1, SMALL), "***");
  field_overflow = 0;
  val_set_integer(i, 123, 10);
  store(i, SMALL);
  EXPECT_EQ(field_overflow, 0);
}

TEST_F(CodecTest, StoreErrors) {
  EXPECT_EQ(RAISED(store(text_value("x"), PRICE)), 302);
  EXPECT_EQ(RAISED(store(number_value(1), NAME)), 302);
  // A memo number of an area without a memo file names no text.
  create(2, "U.DBF", {{"N", 'N', 3, 0}});
  append_raw(2, {});
  ValueSlot m{};
  m.type = VT_MEMO;
  m.real = 3;
  m.info = 2;
  EXPECT_EQ(RAISED(store(m, NOTE)), 302);
  m.info = 5;  // a closed area
  EXPECT_EQ(RAISED(store(m, NOTE)), 302);
  // Shared use without the record's lock.
  table_close(1);
  table_open(1, "T.DBF", 0, -1, 0);
  EXPECT_EQ(RAISED(store(text_value("x"), NAME)), 703);
  ASSERT_EQ(lock_acquire(a(), LOCK_KIND_RECORD), 1);
  // RAISED gives -1 when nothing was raised. The same store failed above, so the lock makes the
  // difference.
  EXPECT_EQ(RAISED(store(text_value("x"), NAME)), -1);
}

TEST_F(CodecTest, DisplayTexts) {
  char buf[300];
  raw(OK, "t");
  EXPECT_EQ(field_display_text(a(), OK, buf, 0), 3);
  EXPECT_STREQ(buf, ".T.");
  EXPECT_EQ(field_display_text(a(), OK, buf, 1), 1);
  EXPECT_STREQ(buf, "t");
  EXPECT_EQ(field_display_text(a(), NOTE, buf, 0), 4);
  EXPECT_STREQ(buf, "Memo");
  // The field has a blank where its point belongs, at offset 8 - 2 - 1 = 5; the display text puts
  // the point there.
  raw(PRICE, "   12 50");
  field_display_text(a(), PRICE, buf, 1);
  EXPECT_STREQ(buf, "   12.50");
  raw(BORN, "20240229");
  field_display_text(a(), BORN, buf, 0);
  EXPECT_STREQ(buf, "02/29/24");
  EXPECT_EQ(field_display_text(a(), 99, buf, 0), 0);
}

// The quick read of a number field gives the load's value bit for bit over
// every shape of field text: blanks, signs, points, stars, exponents, junk,
// too many digits, in every width and number of decimals.
TEST(FieldTextTest, QuickNumberReadIsTheLoads) {
  // Has 18 characters, the number used in next() % 18 below.
  const char* alphabet = " 0123456789-+.*Ex9";
  unsigned seed = 12345;
  // Steps the generator, then returns 15 of its upper bits. The fixed seed gives the same texts on
  // every run.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::vector<std::string> texts = {"  52", "-0",        "  -0.00",    "1.",     ".5",
                                    "-.5",  "999999999", "9999999999", "12.345", "1.2.3",
                                    "**",   " 1 2",      "-",          ".",      "0000000001"};
  for (int k = 0; k < 20000; ++k) {
    std::string t(1 + next() % 12, ' ');
    // A third of the characters are blanks; of the rest, three in four are digits and the others
    // come from the whole alphabet.
    for (char& c : t)
      c = (next() % 3 == 0) ? ' ' : (next() % 4 ? "0123456789"[next() % 10] : alphabet[next() % 18]);
    texts.push_back(t);
  }
  WorkArea a{};
  uint8_t record[64];
  a.record = record;
  a.flags = AREA_OPEN;
  for (const std::string& t : texts) {
    for (int decimals : {0, 1, 2, 5}) {
      FieldEntry f{0, 1, 'N', uint8_t(t.size()), uint8_t(decimals), 0, 0};
      if (decimals >= int(t.size())) continue;
      std::memcpy(record + 1, t.data(), t.size());
      FieldEntry fields[1] = {f};
      a.fields = fields;
      a.field_count = 1;
      // field_load_number takes an area number, so the hand-made area has to sit in the global
      // table.
      work_areas[2] = a;
      ValueSlot v{};
      field_load_number(v, 2 + FIELD_NO_SYNC, 0);
      double quick = field_number_value(reinterpret_cast<const char*>(record + 1), f);
      // Compares bytes because == would take -0.0 and 0.0 as equal.
      EXPECT_EQ(std::memcmp(&quick, &v.real, sizeof quick), 0)
          << "[" << t << "] " << decimals << ": " << quick << " against " << v.real;
    }
  }
  // The area still points to the local record and fields, which end with this test.
  work_areas[2] = WorkArea{};
}
