// Report forms (FRM): a file of any bytes is refused as a damaged form or
// printed as a report of a fixed table, to the screen and to a file, whole
// or as a summary; an accepted form is never refused when it is read again,
// and the table is left as it was.
#include <string>

#include "tests/fuzz/fuzz_session.h"
#include "tests/fuzz/people_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset();
  const std::string& people = fuzz::people_table();
  fuzz::put("PEOPLE.DBF", people);
  fuzz::put("X.FRM", data, size);
  fuzz::run("USE PEOPLE");
  fuzz::run("REPORT FORM X");
  bool accepted = current_error != ERR_BAD_REPORT_FORM;
  current_error = 0;
  for (const char* line : {"REPORT FORM X SUMMARY TO FILE OUT", "REPORT FORM X PLAIN NOEJECT NEXT 2",
                           "REPORT FORM X HEADING NAME FOR AGE > 0"}) {
    fuzz::run(line);
    if (accepted && current_error == ERR_BAD_REPORT_FORM) std::abort();  // read differently the second time
  }
  fuzz::run("USE");
  if (fuzz::get("PEOPLE.DBF") != people) std::abort();
  return 0;
}
