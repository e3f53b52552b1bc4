// A relation walk: SKIP over 100,000 parent records, each reading a field
// of the child that a SET RELATION moves by a search of the child's index,
// beside the same number of plain SEEKs of the same keys in the child.
// The ratio printed at the end is walk / SEEKs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "storage/field_codec.h"
#include "engine/index_commands.h"
#include "engine/relations.h"
#include "storage/table.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/tables.h"

namespace {

// Builds a parent and a child table in a fresh session, then times two ways of reaching the same
// child records. setup_once leaves the parent in area 1, related by KEY to the indexed child in
// area 2, and both timed functions count on that state and on area 1 being current. Commands pass
// through run as source text, while the plain seeks call the index directly. The tallies walk and
// seeks gather the times for BM_Ratio, which is therefore registered last.
constexpr int32_t RECORDS = 100000;
constexpr int KEY_LENGTH = 8, NAME_LENGTH = 12;
std::string bench_root;
std::vector<std::string> keys;  // the parent's keys in record order
BenchTally walk, seeks;

void put16(std::string& s, size_t at, unsigned v) { s[at] = char(v), s[at + 1] = char(v >> 8); }
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// A 32-byte DBF field descriptor. The type sits at byte 11, so a name may take bytes 0 to 10 at
// most.
std::string descriptor(const char* name, char type, int length) {
  std::string d(32, '\0');
  std::memcpy(d.data(), name, std::strlen(name));
  d[11] = type;
  d[16] = char(length);
  return d;
}

// A table KEY C 8, NAME C 12 with the rows given.
void write_table(const char* file, const std::vector<std::string>& rows) {
  int record_length = 1 + KEY_LENGTH + NAME_LENGTH;
  std::string h(32, '\0');
  h[0] = 3, h[1] = 126, h[2] = 12, h[3] = 21;
  put32(h, 4, uint32_t(rows.size()));
  // The header size is 97: 32 bytes of head, two descriptors of 32 and the closing carriage
  // return. Another field would raise it to 129.
  put16(h, 8, 32 + 2 * 32 + 1);
  put16(h, 10, unsigned(record_length));
  h += descriptor("KEY", 'C', KEY_LENGTH) + descriptor("NAME", 'C', NAME_LENGTH) + "\r";
  FILE* f = std::fopen(file, "wb");
  std::fwrite(h.data(), 1, h.size(), f);
  for (const std::string& key : rows) {
    char rec[64];
    // The leading space marks the record as not deleted. With the padded texts it makes 1 + 8 + 12
    // = 21 bytes, which is record_length.
    std::snprintf(rec, sizeof rec, " %-8s%-12s", key.c_str(), ("N" + key).c_str());
    std::fwrite(rec, 1, size_t(record_length), f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}

uint8_t line[COMMAND_AREA_SIZE];

void run(const char* source) {
  int n = compile_line(source, line, sizeof line);
  if (n <= 0) std::abort();
  // The first compiled byte picks the handler, so reading starts at the second. The next call
  // overwrites the shared buffer.
  code_set(line + 1, line, line + n);
  dispatch_handler(line[0])();
}

void setup_once() {
  if (!bench_root.empty()) return;
  bench_root = bench_fresh_session("varno_relation_bench");
  keys.resize(RECORDS);
  for (int32_t i = 0; i < RECORDS; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "K%07d", int(i));
    keys[size_t(i)] = k;
  }
  std::vector<std::string> shuffled = keys;
  // The fixed seed gives the same parent order on every run, so results can be compared.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(4321));
  write_table("PARENT.DBF", shuffled);
  write_table("CHILD.DBF", keys);
  // The seeks then visit the index in the same scattered order as the walk.
  keys = shuffled;
  run("SELECT 2");
  run("USE CHILD");
  run("INDEX ON KEY TO CHILD");
  run("SELECT 1");
  run("USE PARENT");
  run("SET RELATION TO KEY INTO CHILD");
}

void BM_RelationWalk(benchmark::State& state) {
  setup_once();
  int name_field = 1;
  for (auto _ : state) {
    walk.start();
    run("GO TOP");
    int found = 0;
    for (int32_t i = 0; i < RECORDS; ++i) {
      ValueSlot v{};
      field_load(v, 2, name_field);
      // NAME is "N" plus the key, as in "NK0000042", so position 1 holds K when a child was
      // loaded.
      found += v.text[1] == 'K';
      run("SKIP");
    }
    if (found != RECORDS) state.SkipWithError("a child was not found");
    walk.stop();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_PlainSeeks(benchmark::State& state) {
  setup_once();
  run("SELECT 2");
  for (auto _ : state) {
    seeks.start();
    int found = 0;
    for (const std::string& key : keys) {
      ValueSlot v{};
      val_set_text(v, key.data(), int(key.size()));
      index_seek_value(v);
      found += (work_areas[2].flags & AREA_FOUND) != 0;
    }
    if (found != RECORDS) state.SkipWithError("a key was not found");
    seeks.stop();
  }
  // The walk's GO TOP and SKIP must move the parent, so area 1 is made current again.
  run("SELECT 1");
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_Ratio(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.counters["walk_per_seek"] = bench_ratio(walk, seeks);
}

}  // namespace

BENCHMARK(BM_RelationWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainSeeks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ratio)->Iterations(1);
BENCHMARK_MAIN();
