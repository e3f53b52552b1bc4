// Program start and end: command-line switches, config.vn, the banner, the
// first command from the command line, and QUIT.
#pragma once
#include "services/storage_pools.h"

struct StartupConfig {
  int buffers, bucket, maxmem, hmemory, mvarsiz, mvcount, pcache;
  bool ems;
  char tedit[64], wp[64];
};
extern StartupConfig startup_config;
extern bool bios_output;  // -notibm: output through the BIOS, not video memory

// The three lists the start-up routine creates: the command history
// (drops its oldest lines), the pending GETs and the MENU prompts (refuse
// when full).
extern PoolList history_pool, get_pool, menu_pool;

// Plugs the interpreter, the engine's commands and the screen into the
// hooks of the floors below (errors, names, areas, index keys): the first
// thing the program does, and what every unit test runs with.
void startup_install_hooks();
void startup_run(int argc, char** argv);
// Reads one config.vn text; unknown words are ignored.
void startup_read_config(const char* text);
// Closes everything and writes back what is cached (never raises).
void startup_shutdown();
// The rows that command output fills before the window scrolls.
void startup_set_work_rows(int rows);
// QUIT: closes everything, prints the end message and ends with status 0.
[[noreturn]] void startup_quit();
