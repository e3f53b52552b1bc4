// varno_m: the database system's program entry.
#include "interp/loop.h"

int main(int argc, char** argv) { exec_main(argc, argv); }
