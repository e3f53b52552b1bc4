// The program loop: a DO WHILE loop of 1,000,000 passes with one assignment
// and one comparison per pass, run from the program store as DO runs it,
// against the same loop in Python 3 and in a shell's arithmetic loop.
// The counters show the allocations made per pass (operator new and the
// memory manager): the loop makes none.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/loop.h"
#include "interp/program_store.h"
#include "base/set_words.h"
#include "services/dictionary.h"
#include "interp/variables.h"
#include "platform/test_hooks.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace {

std::atomic<uint64_t> new_calls{0};
constexpr int PASSES = 1000000;
std::string bench_root;
std::string sink;

void setup_once() {
  if (!bench_root.empty()) return;
  char tmpl[] = "/tmp/varno_loop_bench_XXXXXX";
  bench_root = mkdtemp(tmpl);
  setenv("VARNO_DRIVE_C", bench_root.c_str(), 1);
  if (chdir(bench_root.c_str()) != 0) std::abort();
  std::ofstream("LOOP.PRG") << "i = 0\r\nDO WHILE i < " << PASSES << "\r\n  i = i + 1\r\nENDDO\r\n";
  test_platform_reset();
  mem_reset();
  mem_init();
  file_table_reset();
  name_reset();
  var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
  prog_store_init();
  prog_control_reset();
  test_end_input();
  test_capture_output(&sink);
  loop_depth = 1;
  set_talk = false;
  run_mode = RUN_INTERACTIVE;
}

// DO LOOP as typed at the prompt, until the prompt would read again.
void run_do() {
  exec_set_pending_source("DO loop");
  for (;;) {
    try {
      exec_command_step();
    } catch (const LoopJump& jump) {
      exec_land(jump);
    }
    if (!(run_mode & RUN_COMMAND_WAITING) && run_mode != RUN_PROGRAM) return;
  }
}

// Argument 1: SET ESCAPE ON, so every line checks the keyboard for a break.
void BM_ProgramLoop(benchmark::State& state) {
  setup_once();
  set_escape = state.range(0) != 0;
  run_do();  // compiled into the store once; later DOs reposition only
  uint64_t news = 0, allocs = 0;
  for (auto _ : state) {
    uint64_t n0 = new_calls.load();
    uint32_t a0 = mem_stats[MEM_STAT_ALLOCS];
    run_do();
    news += new_calls.load() - n0;
    allocs += mem_stats[MEM_STAT_ALLOCS] - a0;
  }
  double passes = double(state.iterations()) * PASSES;
  state.counters["new_per_pass"] = double(news) / passes;
  state.counters["mem_alloc_per_pass"] = double(allocs) / passes;
  state.SetItemsProcessed(int64_t(passes));
  set_escape = false;
}

void run_host(benchmark::State& state, const std::string& command) {
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("the command failed");
  state.SetItemsProcessed(int64_t(state.iterations()) * PASSES);
}

void BM_Python3Loop(benchmark::State& state) {
  run_host(state, "python3 -c 'i = 0\nwhile i < " + std::to_string(PASSES) + ":\n    i = i + 1\n'");
}

void BM_ShellLoop(benchmark::State& state) {
  run_host(state, "bash -c 'i=0; while (( i < " + std::to_string(PASSES) + " )); do i=$((i + 1)); done'");
}

}  // namespace

void* operator new(std::size_t n) {
  new_calls.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// GCC takes the free() of the replaced operator delete for a mismatch with
// the replaced operator new, though both go through malloc.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

BENCHMARK(BM_ProgramLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Python3Loop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ShellLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
