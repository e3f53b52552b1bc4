// What the program fuzz targets ask of a program that loaded: every one of
// its lines turns back into source text, as the error report and SET ECHO
// show it.
#pragma once
#include <cstdlib>

#include "interp/code.h"
#include "interp/decompile.h"
#include "interp/program_store.h"

namespace fuzz {

// Walks the current program from its first line to its end line.
inline void check_lines_decode() {
  for (int n = 0; n < 70000; ++n) {
    int length = 0;
    const uint8_t* line = prog_line_bytes(&length);
    if (length <= 0) std::abort();
    char text[512];
    try {
      ErrorProbe probe;
      decompile_line(line, line + length, text, sizeof text);
    } catch (const ErrorRaised&) {
      std::abort();  // a loaded line the report could not show
    }
    if (line[0] == CMD_END_OF_PROGRAM) return;
    prog_next_line();
  }
  std::abort();  // no end line
}

}  // namespace fuzz
