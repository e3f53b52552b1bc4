// Shared fixture of the table engine tests: the file fixture's fresh drive
// C:, a fixed clock, an empty dictionary and closed work areas; helpers to
// describe and create tables, and to read bytes of a file back.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "storage/field_codec.h"
#include "storage/locking.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "services/dictionary.h"
#include "base/set_words.h"
#include "tests/services/file_fixture.h"
#include "engine/area_commands.h"

struct FieldSpec {
  const char* name;
  char type;
  int length;
  int decimals;
};

class EngineTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    test_set_clock("2026-12-21 10:30:00");
    table_exit_reset();
    reset_areas();
  }
  void TearDown() override {
    area_close_all();
    reset_areas();
    FileTest::TearDown();
  }

  static void reset_areas() {
    for (WorkArea& a : work_areas) {
      a = WorkArea{};
      a.table_file = a.memo_file = -1;
      a.name_map_size = -1;
      a.first_index = a.controlling_index = -1;
    }
    name_reset();
    for (NameEntry& e : name_table) e.flags = 0, e.first_slot = 0;
    area_select(1);
    set_exclusive = true;
    set_fields = false;
    field_overflow = 0;
  }

  // Describes the fields in area n and creates the table there (left open
  // for exclusive use).
  static void create(int n, const char* name, const std::vector<FieldSpec>& fields) {
    WorkArea& a = work_areas[size_t(n)];
    table_alloc_fields(a, int(fields.size()));
    for (const FieldSpec& s : fields) {
      int id = name_lookup(s.name, 1);
      FieldEntry& f = a.fields[a.field_count++];
      f = FieldEntry{uint16_t(id), 0, uint8_t(s.type), uint8_t(s.length), uint8_t(s.decimals), 0, 0};
    }
    table_create(n, name);
  }

  // Appends a record with these field texts (stored bytes as given).
  static void append_raw(int n, const std::vector<std::string>& values) {
    WorkArea& a = work_areas[size_t(n)];
    table_goto(a, table_record_count(a) + 1);
    std::memset(a.record, ' ', a.record_length);
    for (size_t i = 0; i < values.size(); ++i)
      std::memcpy(a.record + a.fields[i].offset, values[i].data(),
                  std::min<size_t>(values[i].size(), a.fields[i].length));
    table_write_record(a);
  }

  static ValueSlot text_value(const std::string& s) {
    ValueSlot v{};
    val_set_text(v, s.data(), int(s.size()));
    return v;
  }
  static ValueSlot number_value(double x, int width = 10, int decimals = 2) {
    ValueSlot v{};
    val_set_number(v, x, width, decimals);
    return v;
  }
  static std::string field_bytes(int n, int field) {
    const WorkArea& a = work_areas[size_t(n)];
    const FieldEntry& f = a.fields[field];
    return std::string(reinterpret_cast<const char*>(a.record + f.offset), f.length);
  }
};

inline std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += char(b);
  return s;
}
