// LIST of 1,000,000 records into the alternate file (SET ALTERNATE TO, SET
// CONSOLE OFF), through the command handler as the user runs it, beside a
// plain loop that reads the table and writes the same bytes through a
// buffer. The ratio printed at the end is LIST / plain loop.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "bench/bench_tables.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/tables.h"
#include "platform/cp866.h"
#include "services/output.h"

namespace {

constexpr int32_t RECORDS = 1000000;
constexpr int NAME_LENGTH = BENCH_NAME_LENGTH, NUMBER_LENGTH = BENCH_NUMBER_LENGTH;
constexpr int RECORD_LENGTH = BENCH_RECORD_LENGTH;
constexpr int HEADER_LENGTH = BENCH_HEADER_LENGTH;
std::string bench_root;
BenchTally listing, plain;

void run(const char* source) {
  int n = compile_line(source, command_area, COMMAND_AREA_SIZE);
  if (n <= 0) std::abort();
  code_set_command_area();
  ++code_ptr;
  dispatch_handler(command_area[0])();
}

// The plain loop: the table's records read in large blocks by the host's
// stdio, each line formatted and gathered in a buffer written when full.
void plain_listing(const char* table, const char* out) {
  FILE* in = std::fopen(table, "rb");
  FILE* h = std::fopen(out, "wb");
  if (!in || !h) std::abort();
  std::vector<char> buffer;
  buffer.reserve(1 << 16);
  auto put = [&](const char* s, size_t n) {
    if (buffer.size() + n > buffer.capacity()) {
      std::fwrite(buffer.data(), 1, buffer.size(), h);
      buffer.clear();
    }
    buffer.insert(buffer.end(), s, s + n);
  };
  std::string heading = "\r\n";
  heading += "Запись#  NAME             N"_cp;
  put(heading.data(), heading.size());
  std::vector<char> records(4096 * RECORD_LENGTH);
  std::fseek(in, HEADER_LENGTH, SEEK_SET);
  int32_t number = 0;
  while (number < RECORDS) {
    auto got = int64_t(std::fread(records.data(), 1, records.size(), in));
    if (got <= 0) std::abort();
    for (int64_t at = 0; at + RECORD_LENGTH <= got && number < RECORDS; at += RECORD_LENGTH) {
      const char* r = records.data() + at;
      char text[64];
      int n = std::snprintf(text, sizeof text, "\r\n%7ld %c%.*s %.*s", long(++number), r[0], NAME_LENGTH,
                            r + 1, NUMBER_LENGTH, r + 1 + NAME_LENGTH);
      put(text, size_t(n));
    }
  }
  put("\r\n\x1a", 3);
  std::fwrite(buffer.data(), 1, buffer.size(), h);
  std::fclose(h);
  std::fclose(in);
}

void list_to_alternate() {
  run("SET ALTERNATE TO LISTED.TXT");
  run("SET ALTERNATE ON");
  set_console = false;
  run("LIST");
  set_console = true;
  run("CLOSE ALTERNATE");
}

std::string file_bytes(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (!f) std::abort();
  std::string s;
  char chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) s.append(chunk, n);
  std::fclose(f);
  return s;
}

void setup_once() {
  if (!bench_root.empty()) return;
  bench_root = bench_fresh_session("varno_list_bench");
  bench_write_numbers("DATA.DBF", RECORDS);
  run("USE DATA");
  // Both sides write the same bytes.
  list_to_alternate();
  plain_listing("DATA.DBF", "PLAIN.TXT");
  if (file_bytes("LISTED.TXT") != file_bytes("PLAIN.TXT")) {
    std::fprintf(stderr, "LIST and the plain loop wrote different bytes\n");
    std::abort();
  }
}

void BM_ListToAlternate(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    listing.start();
    list_to_alternate();
    listing.stop();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_PlainLoop(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    plain.start();
    plain_listing("DATA.DBF", "PLAIN.TXT");
    plain.stop();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_Ratio(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.counters["list_per_plain"] = bench_ratio(listing, plain);
}

}  // namespace

BENCHMARK(BM_ListToAlternate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ratio)->Iterations(1);
BENCHMARK_MAIN();
