// Program source (PRG): every line that compiles decodes again, and a whole
// file compiled into the store decodes line by line.
#include <cstring>
#include <string>

#include "interp/compiler.h"
#include "interp/program_files.h"
#include "tests/fuzz/fuzz_session.h"
#include "tests/fuzz/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::reset();
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (int lines = 0; at < text.size() && lines < 200; ++lines) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.find('\0') != std::string::npos) continue;
    uint8_t code[256];
    int n = compile_line(line.c_str(), code, 255);
    if (n <= 0) continue;
    char back[512];
    try {
      ErrorProbe probe;
      decompile_line(code, code + n, back, sizeof back);
    } catch (const ErrorRaised&) {
      std::abort();  // compiled code that cannot be shown
    }
  }
  text_block_open = false;
  fuzz::put("X.PRG", data, size);
  try {
    ErrorGuard guard;
    prog_do_file("X");
  } catch (const ErrorRaised&) {
    return 0;
  }
  fuzz::check_lines_decode();
  return 0;
}
