// LOCATE FOR a condition that only the last of 1,000,000 records meets,
// through the command handler as the user runs it, beside a plain
// sequential read of the same file at the DOS level.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/navigation.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "base/set_words.h"
#include "interp/variables.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace {

// setup_once writes the table a single time, and both benchmarks then go over that same file.
// BM_LocateLastRecord opens the table and compiles the command off the clock, so only the search
// itself is timed. BM_PlainRead reads the file in 64 KB pieces without looking at the records.
// Both report their speed over the same number of bytes, so the two rates can be compared
// directly.
constexpr int32_t RECORDS = 1000000;
constexpr int NAME_LENGTH = 10, NUMBER_LENGTH = 7;
constexpr int RECORD_LENGTH = 1 + NAME_LENGTH + NUMBER_LENGTH;
// 97 bytes: the header, two field descriptors and the closing 0x0D.
constexpr int HEADER_LENGTH = 32 + 2 * 32 + 1;
std::string bench_root;

void put16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
// Low half first, and low byte first within each half, independent of the host's byte order.
void put32(uint8_t* p, uint32_t v) { put16(p, v), put16(p + 2, v >> 16); }

void descriptor(uint8_t* p, const char* name, char type, int length) {
  std::memset(p, 0, 32);
  std::memcpy(p, name, std::strlen(name));
  p[11] = uint8_t(type);
  p[16] = uint8_t(length);
}

// Writes the table's bytes directly: NAME C 10, N N 7, N counting from 1.
void write_table(const char* name) {
  std::vector<uint8_t> header(HEADER_LENGTH, 0);
  header[0] = 3;
  header[1] = 126, header[2] = 12, header[3] = 21;
  put32(&header[4], RECORDS);
  put16(&header[8], HEADER_LENGTH);
  put16(&header[10], RECORD_LENGTH);
  descriptor(&header[32], "NAME", 'C', NAME_LENGTH);
  descriptor(&header[64], "N", 'N', NUMBER_LENGTH);
  header[HEADER_LENGTH - 1] = 0x0D;
  int h = dos_create(name, DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
  if (h < 0) std::abort();
  dos_write(h, header.data(), uint32_t(header.size()));
  std::vector<char> chunk;
  // 4096 records of 18 bytes make 73,728 bytes for each write.
  chunk.reserve(4096 * RECORD_LENGTH);
  char record[RECORD_LENGTH + 1];
  for (int32_t i = 1; i <= RECORDS; ++i) {
    // The name is padded on the right and the number on the left. 1000000 fills its 7 characters
    // exactly, so a larger RECORDS would need a wider field.
    std::snprintf(record, sizeof record, " %-*s%*d", NAME_LENGTH, "NAME", NUMBER_LENGTH, int(i));
    chunk.insert(chunk.end(), record, record + RECORD_LENGTH);
    // The second condition writes the last, partly filled chunk: 1,000,000 is 244 chunks of 4096
    // records and 576 more.
    if (chunk.size() >= 4096u * RECORD_LENGTH || i == RECORDS) {
      dos_write(h, chunk.data(), uint32_t(chunk.size()));
      chunk.clear();
    }
  }
  const char end = 0x1A;
  dos_write(h, &end, 1);
  dos_close(h);
}

void setup_once() {
  if (!bench_root.empty()) return;
  char tmpl[] = "/tmp/varno_locate_bench_XXXXXX";
  bench_root = mkdtemp(tmpl);
  setenv("VARNO_DRIVE_C", bench_root.c_str(), 1);
  // DATA.DBF is named without a path, so the new folder must be current before the table is
  // written.
  if (chdir(bench_root.c_str()) != 0) std::abort();
  test_platform_reset();
  mem_reset();
  mem_init();
  file_table_reset();
  name_reset();
  var_init(VAR_DEFAULT_CAPACITY, VAR_DEFAULT_HEAP);
  area_select(1);
  set_talk = false;
  write_table("DATA.DBF");
}

// Only the records count; the header and the final 0x1A are left out.
uint64_t table_bytes() { return uint64_t(RECORDS) * RECORD_LENGTH; }

void BM_LocateLastRecord(benchmark::State& state) {
  setup_once();
  uint8_t line[CODE_LINE_MAX + 1];
  for (auto _ : state) {
    state.PauseTiming();
    // Opening the table anew for each pass means that no record position or found flag is left
    // over from the pass before.
    if (table_open(1, "DATA.DBF", 0, -1, FILE_EXCLUSIVE) != 0) std::abort();
    WorkArea& a = work_areas[1];
    int n = compile_line("LOCATE FOR N = 1000000", line, int(sizeof line));
    if (n <= 0) std::abort();
    state.ResumeTiming();
    // cmd_locate is called directly, so reading starts after the command byte that would otherwise
    // select the handler.
    code_set(line + 1, line, line + n);
    cmd_locate();
    // N counts from 1, so only the last record can match. Stopping anywhere else would mean that
    // the time doesn't cover the whole table, and the run aborts.
    if (a.current_record != RECORDS || !(a.flags & AREA_FOUND)) std::abort();
    state.PauseTiming();
    table_close(1);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * table_bytes()));
}

void BM_PlainRead(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    int h = dos_open("DATA.DBF", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
    uint64_t total = 0;
    int64_t n;
    while ((n = dos_read(h, buf.data(), uint32_t(buf.size()))) > 0) total += uint64_t(n);
    dos_close(h);
    // Keeps the compiler from dropping the sum as unused.
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * table_bytes()));
}

}  // namespace

BENCHMARK(BM_LocateLastRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
