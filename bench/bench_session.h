// What the table benchmarks share: a fresh host folder as drive C: with the
// platform, memory, files, dictionary and work areas reset, and a wall-time
// tally per benchmark so that one can report the ratio of two.
#pragma once
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "storage/index_file.h"
#include "storage/workarea.h"
#include "services/dictionary.h"
#include "base/set_words.h"
#include "interp/variables.h"
#include "platform/test_hooks.h"
#include "services/file_table.h"
#include "services/memory.h"

// Makes a new folder the current one as C: and resets the system's state;
// returns the folder.
inline std::string bench_fresh_session(const char* prefix) {
  std::string tmpl = std::string("/tmp/") + prefix + "_XXXXXX";
  std::string root = mkdtemp(tmpl.data());
  setenv("VARNO_DRIVE_C", root.c_str(), 1);
  if (chdir(root.c_str()) != 0) std::abort();
  test_platform_reset();
  mem_reset();
  mem_init();
  file_table_reset();
  name_reset();
  var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
  for (IndexSlot& s : index_slots) s = IndexSlot{}, s.file = -1, s.next = -1;
  for (WorkArea& a : work_areas) {
    a = WorkArea{};
    a.table_file = a.memo_file = -1;
    a.name_map_size = -1;
    a.first_index = a.controlling_index = -1;
  }
  area_select(1);
  set_exclusive = true;
  set_safety = false;
  set_talk = false;
  set_status = false;
  return root;
}

// Wall time of the runs of one benchmark.
struct BenchTally {
  double seconds = 0;
  int runs = 0;
  std::chrono::steady_clock::time_point started;
  void start() { started = std::chrono::steady_clock::now(); }
  void stop() {
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++runs;
  }
  double mean() const { return runs ? seconds / runs : 0; }
};

inline double bench_ratio(const BenchTally& a, const BenchTally& b) {
  return b.mean() > 0 ? a.mean() / b.mean() : 0;
}
