// Memory files (MEM): a file of any bytes restores or is refused with the
// bad-memory-file error; what it restored saves and restores again.
#include "tests/fuzz/fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset();
  fuzz::put("X.MEM", data, size);
  fuzz::run("RESTORE FROM X");
  fuzz::run("RESTORE FROM X ADDITIVE");
  fuzz::run("DISPLAY MEMORY");
  fuzz::run("SAVE TO Y");
  current_error = 0;
  fuzz::run("RESTORE FROM Y");
  if (current_error != 0) std::abort();  // its own file refused
  return 0;
}
