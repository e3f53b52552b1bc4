// Table files (DBF): a header and field descriptors of any bytes are refused
// or opened and walked; reading never writes the file, and a count the file
// cannot hold never walks phantom records.
#include <string>

#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset();
  std::string table(reinterpret_cast<const char*>(data), size);
  fuzz::put("T.DBF", table);
  std::string memo(512, '\0');
  memo[0] = 1;
  fuzz::put("T.DBT", memo);
  for (const char* line : {"USE T", "? RECCOUNT(), RECSIZE(), FCOUNT(), FIELD(1)", "GO BOTTOM", "SKIP -1",
                           "SKIP 3", "COUNT", "GO TOP", "LIST", "DISPLAY STRUCTURE", "USE"})
    fuzz::run(line);
  if (fuzz::get("T.DBF") != table) std::abort();  // reading wrote the table
  return 0;
}
