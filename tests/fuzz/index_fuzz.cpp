// Index files (IDX): a file of any bytes opens as an index of a fixed table
// or is refused; every move, search and walk over its nodes ends (no node
// entered twice, no more keys than records), and whatever the index holds,
// the table keeps its five records: a damaged index never makes a change
// land on a phantom record.
#include <string>

#include "tests/fuzz/fuzz_session.h"
#include "tests/fuzz/people_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset();
  const std::string& people = fuzz::people_table();
  fuzz::put("PEOPLE.DBF", people);
  fuzz::put("I.IDX", data, size);
  for (const char* line : {"USE PEOPLE INDEX I", "GO TOP", "SKIP 2", "GO BOTTOM", "SKIP -3", "SEEK \"SMITH\"",
                           "SKIP", "FIND JONES", "COUNT WHILE .T.", "GO TOP", "SKIP 100", "SKIP -100",
                           "REPLACE ALL AGE WITH AGE + 1", "GO BOTTOM", "REPLACE NAME WITH \"X\"", "USE"})
    fuzz::run(line);
  std::string table = fuzz::get("PEOPLE.DBF");
  if (fuzz::header_count(table) != 5 || table.size() != people.size()) std::abort();
  return 0;
}
