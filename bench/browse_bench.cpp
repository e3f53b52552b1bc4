// BROWSE over an indexed table of 10,000, 100,000 and 1,000,000 records:
// the screen opened, paged down 100 times, then sent to the last record with
// Ctrl-PgDn and left. Each page walks one screenful of index entries, so
// the work does not grow with the table; what does differ is whether the
// records of a page (spread over the file in index order) are still in the
// block cache, which the small table fits whole. The ratios printed at the
// end are the larger tables' times / the small one's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "bench/bench_session.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/tables.h"
#include "platform/test_hooks.h"

namespace {

constexpr int NAME_LENGTH = 10, ID_LENGTH = 8;
constexpr int RECORD_LENGTH = 1 + NAME_LENGTH + ID_LENGTH;
BenchTally small_table, middle_table, large_table;

void put16(std::string& s, size_t at, unsigned v) { s[at] = char(v), s[at + 1] = char(v >> 8); }
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

std::string descriptor(const char* name, char type, int length) {
  std::string d(32, '\0');
  std::memcpy(d.data(), name, std::strlen(name));
  d[11] = type;
  d[16] = char(length);
  return d;
}

// NAME.DBF: `records` random names with their numbers.
void write_table(const char* name, int32_t records) {
  std::mt19937 rng(12345);
  std::string h(32, '\0');
  h[0] = 3, h[1] = 126, h[2] = 12, h[3] = 21;
  put32(h, 4, uint32_t(records));
  put16(h, 8, 32 + 2 * 32 + 1);
  put16(h, 10, RECORD_LENGTH);
  h += descriptor("NAME", 'C', NAME_LENGTH) + descriptor("ID", 'N', ID_LENGTH) + "\r";
  FILE* dbf = std::fopen(name, "wb");
  std::fwrite(h.data(), 1, h.size(), dbf);
  for (int32_t i = 0; i < records; ++i) {
    char rec[RECORD_LENGTH + 1];
    rec[0] = ' ';
    for (int k = 0; k < NAME_LENGTH; ++k) rec[1 + k] = char('A' + rng() % 26);
    std::snprintf(rec + 1 + NAME_LENGTH, sizeof rec - 1 - NAME_LENGTH, "%8d", int(i + 1));
    std::fwrite(rec, 1, RECORD_LENGTH, dbf);
  }
  std::fputc(0x1A, dbf);
  std::fclose(dbf);
}

uint8_t line[COMMAND_AREA_SIZE];

void run(const char* source) {
  int n = compile_line(source, line, sizeof line);
  if (n <= 0) std::abort();
  code_set(line + 1, line, line + n);
  dispatch_handler(line[0])();
}

void setup_once() {
  static bool done = false;
  if (done) return;
  done = true;
  bench_fresh_session("varno_browse_bench");
  write_table("SMALL.DBF", 10000);
  write_table("MIDDLE.DBF", 100000);
  write_table("LARGE.DBF", 1000000);
  run("SELECT 1");
  run("USE SMALL");
  run("INDEX ON NAME TO SMALL");
  run("SELECT 2");
  run("USE MIDDLE");
  run("INDEX ON NAME TO MIDDLE");
  run("SELECT 3");
  run("USE LARGE");
  run("INDEX ON NAME TO LARGE");
}

std::string keys() {
  std::string k;
  for (int i = 0; i < 100; ++i) k += "\x1b[6~";  // PgDn
  return k + "\x1b[6;5~\x17";                    // Ctrl-PgDn, Ctrl-W
}

void browse_in(int area, BenchTally& tally, benchmark::State& state) {
  setup_once();
  std::string script = keys();
  for (auto _ : state) {
    char select[16];
    std::snprintf(select, sizeof select, "SELECT %d", area);
    run(select);
    run("GO TOP");
    test_push_text(script);
    tally.start();
    run("BROWSE");
    tally.stop();
  }
}

void BM_BrowseSmall(benchmark::State& state) { browse_in(1, small_table, state); }
void BM_BrowseMiddle(benchmark::State& state) { browse_in(2, middle_table, state); }
void BM_BrowseLarge(benchmark::State& state) { browse_in(3, large_table, state); }

void BM_Ratio(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.counters["middle_per_small"] = bench_ratio(middle_table, small_table);
  state.counters["large_per_small"] = bench_ratio(large_table, small_table);
}

}  // namespace

BENCHMARK(BM_BrowseSmall)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_BrowseMiddle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_BrowseLarge)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_Ratio)->Iterations(1);
BENCHMARK_MAIN();
