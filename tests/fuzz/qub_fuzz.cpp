// Compiled program files (QUB): a file of any bytes is refused with 309 or
// loads into the store, and then every line of it decodes.
#include "interp/program_files.h"
#include "tests/fuzz/fuzz_session.h"
#include "tests/fuzz/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset();
  fuzz::put("X.QUB", data, size);
  try {
    ErrorGuard guard;
    prog_do_file("X");
  } catch (const ErrorRaised&) {
    return 0;
  }
  fuzz::check_lines_decode();
  return 0;
}
