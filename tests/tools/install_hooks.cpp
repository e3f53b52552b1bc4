// Every unit test runs with the hooks the program installs from its first
// line (the error service, the name rebuild, the areas, the index keys).
#include "interp/startup.h"

namespace {
const bool installed = (startup_install_hooks(), true);
}
