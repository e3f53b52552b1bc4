// INDEX ON over a 1,000,000-record table and 100,000 SEEKs of random keys,
// beside SQLite's CREATE INDEX and 100,000 indexed SELECTs on the same rows
// (through the sqlite3 command-line program, so nothing links SQLite).
// The ratios are ours / SQLite's wall time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/index_commands.h"
#include "storage/index_file.h"
#include "storage/index_search.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "base/set_words.h"
#include "interp/tables.h"
#include "platform/test_hooks.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace {

// One set of random names is written both as DATA.DBF and into a SQLite database, and indexing and
// lookups are then timed on each side. setup_once resets the session's services itself and leaves
// the table open in area 1, so the benchmarks share that area and its index. The two seek
// benchmarks use the index BM_IndexOn left, or build it when they run without it. Each SQLite
// command is a new process, whose start is part of its time.
constexpr int32_t RECORDS = 1000000;
constexpr int LOOKUPS = 100000;
constexpr int NAME_LENGTH = 10, ID_LENGTH = 8;
constexpr int RECORD_LENGTH = 1 + NAME_LENGTH + ID_LENGTH;
std::string bench_root;
// names[i] is the name of the row with ID i + 1. lookups are drawn from names and may repeat.
std::vector<std::string> names, lookups;

void put16(std::string& s, size_t at, unsigned v) { s[at] = char(v), s[at + 1] = char(v >> 8); }
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// The zeros it starts from pad the name, which must end before byte 11, where the type goes.
std::string descriptor(const char* name, char type, int length) {
  std::string d(32, '\0');
  std::memcpy(d.data(), name, std::strlen(name));
  d[11] = type;
  d[16] = char(length);
  return d;
}

// The same rows as DATA.DBF and as table t of bench.db.
void write_data() {
  // The standard fixes this generator's output, so a given seed yields the same rows on every
  // platform.
  std::mt19937 rng(12345);
  names.resize(RECORDS);
  for (std::string& n : names) {
    n.assign(NAME_LENGTH, ' ');
    for (int i = 0; i < NAME_LENGTH; ++i) n[size_t(i)] = char('A' + rng() % 26);
  }
  std::string h(32, '\0');
  h[0] = 3, h[1] = 126, h[2] = 12, h[3] = 21;
  put32(h, 4, RECORDS);
  // 97 bytes: the header, two field descriptors and the 0x0D that ends them.
  put16(h, 8, 32 + 2 * 32 + 1);
  put16(h, 10, RECORD_LENGTH);
  h += descriptor("NAME", 'C', NAME_LENGTH) + descriptor("ID", 'N', ID_LENGTH) + "\r";
  FILE* dbf = std::fopen("DATA.DBF", "wb");
  FILE* csv = std::fopen("data.csv", "w");
  std::fwrite(h.data(), 1, h.size(), dbf);
  for (int32_t i = 0; i < RECORDS; ++i) {
    char rec[RECORD_LENGTH + 1];
    // The number is right-justified in 8 characters: the first record ends in seven spaces and a
    // 1. The largest ID, 1000000, takes 7 of them.
    std::snprintf(rec, sizeof rec, " %s%8d", names[size_t(i)].c_str(), int(i + 1));
    std::fwrite(rec, 1, RECORD_LENGTH, dbf);
    std::fprintf(csv, "%s,%d\n", names[size_t(i)].c_str(), int(i + 1));
  }
  std::fputc(0x1A, dbf);
  std::fclose(dbf);
  lookups.resize(LOOKUPS);
  FILE* keys = std::fopen("keys.csv", "w");
  for (std::string& k : lookups) {
    // Each key is taken from an existing row, so every seek must succeed; the benchmarks check
    // their counts against that.
    k = names[rng() % RECORDS];
    std::fprintf(keys, "%s\n", k.c_str());
  }
  // Both CSV files must be closed before sqlite3 starts, or rows still in the stdio buffers would
  // be missing from the import.
  std::fclose(keys);
  std::fclose(csv);
  // The tables are created before the imports because .import takes the first line as column names
  // when the table doesn't exist, which would lose a row.
  if (std::system("sqlite3 bench.db \"CREATE TABLE t(name TEXT, id INTEGER); CREATE TABLE k(name TEXT);\""
                  " \".import --csv data.csv t\" \".import --csv keys.csv k\"") != 0)
    std::abort();
}

// Shared by all calls of run; each command overwrites the compiled code of the one before.
uint8_t line[COMMAND_AREA_SIZE];

void run(const char* source) {
  int n = compile_line(source, line, sizeof line);
  if (n <= 0) std::abort();
  code_set(line + 1, line, line + n);
  dispatch_handler(line[0])();
}

void setup_once() {
  if (!bench_root.empty()) return;
  char tmpl[] = "/tmp/varno_index_bench_XXXXXX";
  // mkdtemp writes the final name over the X's, so the template has to be a writable array.
  bench_root = mkdtemp(tmpl);
  setenv("VARNO_DRIVE_C", bench_root.c_str(), 1);
  // The data files, bench.db and the sqlite3 commands all use relative names and depend on this
  // folder being current.
  if (chdir(bench_root.c_str()) != 0) std::abort();
  test_platform_reset();
  mem_reset();
  mem_init();
  file_table_reset();
  name_reset();
  for (IndexSlot& s : index_slots) s = IndexSlot{}, s.file = -1, s.next = -1;
  for (WorkArea& a : work_areas) {
    a = WorkArea{};
    a.table_file = a.memo_file = -1;
    a.name_map_size = -1;
    // -1 stands for no index; the seek benchmarks test for a negative value to decide whether to
    // build one.
    a.first_index = a.controlling_index = -1;
  }
  area_select(1);
  set_exclusive = true;
  set_safety = false;
  set_talk = false;
  set_status = false;
  write_data();
  run("USE DATA");
}

// The text is put between double quotes in a shell command, so it must not contain double quotes,
// dollar signs or backquotes.
void sqlite(const char* sql) {
  std::string cmd = std::string("sqlite3 bench.db \"") + sql + "\" > /dev/null";
  if (std::system(cmd.c_str()) != 0) std::abort();
}

void BM_IndexOn(benchmark::State& state) {
  setup_once();
  for (auto _ : state) run("INDEX ON NAME TO X");
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_SqliteCreateIndex(benchmark::State& state) {
  setup_once();
  // The drop lets the second and later passes create the index again, and its time is counted too.
  for (auto _ : state) sqlite("DROP INDEX IF EXISTS i; CREATE INDEX i ON t(name);");
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
}

void BM_Seek(benchmark::State& state) {
  setup_once();
  if (work_areas[1].controlling_index < 0) run("INDEX ON NAME TO X");
  // The key values are prepared before the timed loop, so only the copy and the seek are measured.
  std::vector<ValueSlot> values(LOOKUPS);
  for (int i = 0; i < LOOKUPS; ++i) val_set_text(values[size_t(i)], lookups[size_t(i)].data(), NAME_LENGTH);
  int64_t found = 0;
  for (auto _ : state) {
    for (const ValueSlot& v : values) {
      // Each seek gets its own copy, so the prepared values stay the same for the next pass.
      ValueSlot key = v;
      index_seek_value(key);
      found += (work_areas[1].flags & AREA_FOUND) != 0;
    }
  }
  // With 5 passes the count has to be 500,000.
  if (found != int64_t(state.iterations()) * LOOKUPS) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}

// The index search alone, without moving the area to the record.
void BM_SeekKeyOnly(benchmark::State& state) {
  setup_once();
  if (work_areas[1].controlling_index < 0) run("INDEX ON NAME TO X");
  int slot = work_areas[1].controlling_index;
  int64_t found = 0;
  for (auto _ : state)
    for (const std::string& k : lookups) found += index_seek_key(slot, k.data(), NAME_LENGTH) != 0;
  if (found != int64_t(state.iterations()) * LOOKUPS) state.SkipWithError("a key was not found");
  state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}

void BM_SqliteSelect(benchmark::State& state) {
  setup_once();
  // Reuses the index of BM_SqliteCreateIndex if it is there, and stays outside the timed loop.
  sqlite("CREATE INDEX IF NOT EXISTS i ON t(name);");
  // One lookup for each row of k. LIMIT 1 stops at the first of any equal names, and the sum
  // leaves a single row to print.
  for (auto _ : state) sqlite("SELECT sum((SELECT id FROM t WHERE t.name = k.name LIMIT 1)) FROM k;");
  state.SetItemsProcessed(int64_t(state.iterations()) * LOOKUPS);
}

}  // namespace

// Real time is needed for the comparison, because SQLite's work happens in child processes that
// this process's CPU time leaves out.
BENCHMARK(BM_IndexOn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SqliteCreateIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Seek)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SeekKeyOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SqliteSelect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
