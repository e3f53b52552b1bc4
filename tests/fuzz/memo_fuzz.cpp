// Memo files (DBT): a memo file of any bytes behind a table whose memo fields
// name blocks inside it, past its end and past what 32-bit offsets reach:
// every memo reads as a text (empty or cut at the file's end) or an error,
// never a walk, and reading writes neither file.
#include <string>

#include "tests/fuzz/fuzz_session.h"

namespace {

// M.DBF: NAME C 10 and NOTES M 10, one record for each block number.
std::string memo_table() {
  const char* blocks[] = {"         1", "         2", "         5", "     99999", "9999999999", "          "};
  const int count = 6, record = 1 + 10 + 10, header = 32 + 2 * 32 + 1;
  std::string t(size_t(header), '\0');
  t[0] = char(0x83);
  t[1] = 126, t[2] = 12, t[3] = 21;
  t[4] = char(count);
  t[8] = char(header), t[9] = char(header >> 8);
  t[10] = char(record);
  auto field = [&](int at, const char* name, char type, int offset) {
    for (int i = 0; name[i]; ++i) t[size_t(at + i)] = name[i];
    t[size_t(at + 11)] = type;
    t[size_t(at + 12)] = char(offset);
    t[size_t(at + 16)] = 10;
  };
  field(32, "NAME", 'C', 1);
  field(64, "NOTES", 'M', 11);
  t[size_t(header - 1)] = 0x0D;
  for (int r = 0; r < count; ++r) t += std::string(" ROW") + char('1' + r) + "      " + blocks[r];
  return t + '\x1A';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset();
  static const std::string table = memo_table();
  std::string memo(reinterpret_cast<const char*>(data), size);
  fuzz::put("M.DBF", table);
  fuzz::put("M.DBT", memo);
  for (const char* line : {"USE M", "? NOTES", "SKIP", "? LEN(NOTES)", "GO 3", "x = NOTES", "GO 4", "? NOTES",
                           "GO 5", "? NOTES", "LIST", "GO 1", "DISPLAY", "USE"})
    fuzz::run(line);
  if (fuzz::get("M.DBF") != table || fuzz::get("M.DBT") != memo) std::abort();  // reading wrote
  return 0;
}
