// varno_m: the database system's program entry.
#include <cstdio>
#include "platform/cp866.h"

int main() {
  std::fputs("VARNO_M\n", stdout);
  return 0;
}
