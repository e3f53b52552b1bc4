// SORT of 1,000,000 records on a 10-character key beside GNU sort of the
// same keys as a text file, and APPEND FROM and COPY TO an SDF file of
// 1,000,000 records beside a plain copy of the same bytes; each command
// run through its handler as the user runs it. The ratios are printed at
// the end, and the folder of the tables goes.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/set_words.h"
#include "bench/bench_session.h"
#include "engine/area_commands.h"
#include "engine/record_sort.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/tables.h"
#include "platform/dos.h"
#include "storage/table.h"

namespace {

// Every benchmark starts with setup_once, so whichever runs first builds the session and its
// files, and the later ones find them ready. Commands go through run, which compiles one source
// line and calls its handler. Opening and emptying tables is kept off the benchmark clock with
// PauseTiming, while the BenchTally objects time the measured stretch on their own. main divides
// those tallies once all the benchmarks have finished.
constexpr int32_t RECORDS = 1000000;
constexpr int KEY_LENGTH = 10;
// KEY C 10, AMT N 7 2, BORN D, VIP L.
constexpr int RECORD_LENGTH = 1 + KEY_LENGTH + 7 + 8 + 1;
// 32 bytes of table header, 32 for each of the four fields and the closing 0x0D: 161 bytes.
constexpr int HEADER_LENGTH = 32 + 4 * 32 + 1;
std::string bench_root;
// BM_SortInMemory feeds none of these, so the printed SORT ratio covers only the sort with default
// memory.
BenchTally sort_tally, gnu_tally, append_tally, copy_tally, plain_tally;

// Low byte first, whatever the host's byte order: 161 is stored as A1 00.
void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
// Low half first: 1,000,000 is 0x000F4240 and is stored as 40 42 0F 00.
void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

// Clearing all 32 bytes first leaves the name padded with zeros. The name must stay within bytes 0
// to 10, because the type goes into byte 11.
void descriptor(uint8_t* p, const char* name, char type, int length, int decimals) {
  std::memset(p, 0, 32);
  std::memcpy(p, name, std::strlen(name));
  p[11] = uint8_t(type);
  p[16] = uint8_t(length);
  p[17] = uint8_t(decimals);
}

// A short write aborts as an error does, so no benchmark runs on a cut-off file.
void write_all(int h, const std::vector<char>& bytes) {
  if (dos_write(h, bytes.data(), uint32_t(bytes.size())) != int64_t(bytes.size())) std::abort();
}

// DATA.DBF written directly, with random keys of capital letters, and the
// same keys one a line in KEYS.TXT.
void write_data() {
  std::vector<uint8_t> header(HEADER_LENGTH, 0);
  header[0] = 3;
  header[1] = 126, header[2] = 12, header[3] = 21;
  // This count must equal the number of records the loop below appends.
  put32(&header[4], RECORDS);
  put16(&header[8], HEADER_LENGTH);
  put16(&header[10], RECORD_LENGTH);
  descriptor(&header[32], "KEY", 'C', KEY_LENGTH, 0);
  descriptor(&header[64], "AMT", 'N', 7, 2);
  descriptor(&header[96], "BORN", 'D', 8, 0);
  descriptor(&header[128], "VIP", 'L', 1, 0);
  header[HEADER_LENGTH - 1] = 0x0D;
  std::vector<char> table(header.begin(), header.end()), keys;
  table.reserve(size_t(RECORDS) * RECORD_LENGTH + HEADER_LENGTH + 1);
  keys.reserve(size_t(RECORDS) * (KEY_LENGTH + 1));
  // The fixed seed gives the same keys in every run, so timings of different runs can be compared.
  uint32_t seed = 2024;
  char record[RECORD_LENGTH + 1];
  for (int32_t i = 1; i <= RECORDS; ++i) {
    char key[KEY_LENGTH];
    for (char& c : key) {
      seed = seed * 1103515245u + 12345u;
      // The letter comes from bit 16 upwards, because the low bits of such a generator repeat
      // after short periods.
      c = char('A' + (seed >> 16) % 26);
    }
    // The key has no terminating null, so the precision bounds it. Record 12345 gets the amount "
    // 123.45" and T, being odd. The amounts start again every 100,000 records and reach at most
    // 999.99, which fits the 7 characters.
    std::snprintf(record, sizeof record, " %.*s%7.2f20240229%c", KEY_LENGTH, key, (i % 100000) / 100.0,
                  i & 1 ? 'T' : 'F');
    // Copies 27 bytes and leaves out the null that snprintf added.
    table.insert(table.end(), record, record + RECORD_LENGTH);
    keys.insert(keys.end(), key, key + KEY_LENGTH);
    keys.push_back('\n');
  }
  table.push_back(0x1A);
  // The pairs hold pointers, so the 27 MB table isn't copied into the list.
  for (auto [name, bytes] : {std::pair{"DATA.DBF", &table}, std::pair{"KEYS.TXT", &keys}}) {
    int h = dos_create(name, DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
    if (h < 0) std::abort();
    write_all(h, *bytes);
    dos_close(h);
  }
}

// The first compiled byte selects the handler, and the handler's operands start at the byte after
// it. The buffer is local, so the compiled code is valid only until run returns.
void run(const char* source) {
  uint8_t line[CODE_LINE_MAX + 1];
  int n = compile_line(source, line, int(sizeof line));
  if (n <= 0) std::abort();
  code_set(line + 1, line, line + n);
  dispatch_handler(line[0])();
}

void setup_once() {
  if (!bench_root.empty()) return;
  bench_root = bench_fresh_session("varno_exchange_bench");
  write_data();
  // DATA must be in use for both copies: the first writes the SDF text that the append and the
  // plain copy read, the second makes the empty table TARGET.
  run("USE DATA");
  run("COPY TO DATA SDF");
  run("COPY STRUCTURE TO TARGET");
  area_close_all();
}

void BM_Sort(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    state.PauseTiming();
    run("USE DATA");
    state.ResumeTiming();
    sort_tally.start();
    run("SORT ON KEY TO SORTED");
    sort_tally.stop();
    state.PauseTiming();
    area_close_all();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

// The same with memory enough for every record: no scratch file.
void BM_SortInMemory(benchmark::State& state) {
  setup_once();
  // 1 GB against some 27 MB of records.
  sort_memory = size_t(1) << 30;
  for (auto _ : state) {
    state.PauseTiming();
    run("USE DATA");
    state.ResumeTiming();
    run("SORT ON KEY TO SORTED");
    state.PauseTiming();
    area_close_all();
    state.ResumeTiming();
  }
  // The setting is global, so it goes back to the default before another benchmark sorts.
  sort_memory = SORT_MEMORY_DEFAULT;
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_GnuSortOfTheKeys(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    gnu_tally.start();
    char sort_path[] = "/usr/bin/sort", out[] = "-oKEYS.OUT", in[] = "KEYS.TXT";
    char* argv[] = {sort_path, out, in, nullptr};
    // This replaces the whole environment. The C locale makes sort compare plain bytes rather than
    // apply language rules.
    std::vector<std::string> env = {"LC_ALL=C"};
    char* envp[] = {env[0].data(), nullptr};
    pid_t pid;
    // Starting the process counts towards sort's time, since the tally is already running.
    if (posix_spawn(&pid, sort_path, nullptr, nullptr, argv, envp) != 0) std::abort();
    int status = 0;
    waitpid(pid, &status, 0);
    gnu_tally.stop();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_AppendFromSdf(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    state.PauseTiming();
    run("USE TARGET");
    // Emptied off the clock, so each pass appends to an empty table instead of a growing one.
    run("ZAP");
    state.ResumeTiming();
    append_tally.start();
    run("APPEND FROM DATA SDF");
    // Closing is inside the timed stretch, so whatever is written at the close counts as part of
    // the append.
    area_close_all();
    append_tally.stop();
  }
  // An SDF line lacks the deletion mark but has CR and LF: 27 - 1 + 2 = 28 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * RECORDS * (RECORD_LENGTH + 1));
}

void BM_CopyToSdf(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    state.PauseTiming();
    run("USE DATA");
    state.ResumeTiming();
    copy_tally.start();
    run("COPY TO OUT SDF");
    copy_tally.stop();
    state.PauseTiming();
    area_close_all();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * RECORDS * (RECORD_LENGTH + 1));
}

// The SDF file's bytes read and written again in 64 KB pieces.
void BM_PlainCopyOfTheSdfBytes(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    plain_tally.start();
    int from = dos_open("DATA.TXT", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
    int to = dos_create("PLAIN.TXT", DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
    if (from < 0 || to < 0) std::abort();
    int64_t n;
    while ((n = dos_read(from, buf.data(), uint32_t(buf.size()))) > 0)
      if (dos_write(to, buf.data(), uint32_t(n)) != n) std::abort();
    dos_close(from);
    dos_close(to);
    plain_tally.stop();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * RECORDS * (RECORD_LENGTH + 1));
}

}  // namespace

BENCHMARK(BM_Sort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GnuSortOfTheKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendFromSdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyToSdf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainCopyOfTheSdfBytes)->Unit(benchmark::kMillisecond);

// Written out in place of BENCHMARK_MAIN so that the ratios can be printed after the last
// benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("SORT / GNU sort of the keys: %.2f\n", bench_ratio(sort_tally, gnu_tally));
  std::printf("APPEND FROM SDF / plain copy: %.2f\n", bench_ratio(append_tally, plain_tally));
  std::printf("COPY TO SDF / plain copy: %.2f\n", bench_ratio(copy_tally, plain_tally));
  benchmark::Shutdown();
  // The name is still empty when a filter selected no benchmark, and then there is no folder to
  // remove.
  if (!bench_root.empty()) std::filesystem::remove_all(bench_root);  // a few hundred MB
  return 0;
}
