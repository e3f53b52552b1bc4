// Every unit test runs with the interpreter's error service installed, as
// the program has it from its first line.
#include "interp/error.h"

namespace {
const bool installed = (err_install_hooks(), true);
}
