// Shared set-up of the fuzz targets: a private folder as drive C: (its root
// the current directory of C:), the system's state reset before every input as a fresh
// start has it, the input written as a file, and `fuzz_run`, which types a
// command line at the prompt and lets it run (output kept away). A target
// that finds the system in a state it must never reach stops with abort(),
// which libFuzzer reports with the input.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "base/set_words.h"
#include "engine/area_commands.h"
#include "storage/index_file.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "services/dictionary.h"
#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/loop.h"
#include "interp/program_files.h"
#include "interp/program_store.h"
#include "interp/variables.h"
#include "platform/test_hooks.h"
#include "services/block_cache.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace fuzz {

inline std::string& root() {
  static std::string r;
  return r;
}
inline std::string& output() {
  static std::string o;
  return o;
}

// Once per process: the folder, the drive and the error service. The host's
// working directory stays (libFuzzer reads its corpus by relative names);
// it lies outside drive C:, whose root is then C:'s current directory.
inline void start() {
  if (!root().empty()) return;
  char tmpl[] = "/tmp/varno_fuzz_XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  root() = tmpl;
  setenv("VARNO_DRIVE_C", root().c_str(), 1);
  std::atexit([] { std::system(("rm -rf '" + root() + "'").c_str()); });
  err_install_hooks();
}

inline std::string host(const std::string& name) { return root() + "/" + name; }
inline void put(const std::string& name, const uint8_t* data, size_t size) {
  std::ofstream(host(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
inline void put(const std::string& name, const std::string& bytes) {
  put(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}
inline std::string get(const std::string& name) {
  std::ifstream in(host(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Before every input: everything as a fresh start has it, no file open.
inline void reset() {
  start();
  area_close_all();
  for (int i = 0; i < MAX_INDEX_SLOTS; ++i)
    if (index_slots[size_t(i)].in_use) index_close(i);
  file_table_reset();
  test_platform_reset();
  mem_reset();
  mem_init();
  file_table_reset();
  set_default_text[0] = '\0';
  set_path_list[0] = '\0';
  cache_stamp_counter = 0;
  test_set_clock("2026-12-21 10:30:00");
  table_exit_reset();
  for (WorkArea& a : work_areas) {
    a = WorkArea{};
    a.table_file = a.memo_file = -1;
    a.name_map_size = -1;
    a.first_index = a.controlling_index = -1;
  }
  for (IndexSlot& s : index_slots) s = IndexSlot{}, s.file = -1, s.next = -1;
  name_reset();
  for (NameEntry& e : name_table) e.flags = 0, e.first_slot = 0;
  var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
  area_select(1);
  set_exclusive = true;
  set_safety = false;
  set_talk = true;
  procedure_file = -1;
  procedure_count = 0;
  loading_file = -1;
  scrambled_loaded = false;
  prog_store_init();
  prog_control_reset();
  test_end_input();
  output().clear();
  test_capture_output(&output());
  loop_depth = 1;
  guard_depth = 0;
  run_mode = RUN_INTERACTIVE;
  on_error_text[0] = 0;
  on_error_running = false;
  on_command_level = 0;
  file_open_reason = 0;
  current_error = 0;
}

// Types one command line and runs it to the next prompt; a command that
// still runs after that many steps is stuck.
inline void run(const char* line) {
  exec_set_pending_source(line);
  for (int step = 0; step < 10000; ++step) {
    try {
      exec_command_step();
    } catch (const LoopJump& jump) {
      exec_land(jump);
    } catch (const ErrorRaised&) {
      std::abort();  // an error that reached no command loop
    }
    if (!(run_mode & RUN_COMMAND_WAITING) && run_mode != RUN_PROGRAM) return;
  }
  std::fprintf(stderr, "still running: %s\n", line);
  std::abort();
}

// The record count in a table file's header.
inline uint32_t header_count(const std::string& file) {
  if (file.size() < 8) return 0;
  return uint8_t(file[4]) | uint8_t(file[5]) << 8 | uint8_t(file[6]) << 16 | uint32_t(uint8_t(file[7])) << 24;
}

}  // namespace fuzz
