// A 1,000,000-record table read record by record with every field loaded,
// and 1,000,000 records appended field by field, each beside a plain
// sequential read or write of the same bytes at the DOS level.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "storage/field_codec.h"
#include "storage/table.h"
#include "storage/workarea.h"
#include "services/dates.h"
#include "services/dictionary.h"
#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "services/block_cache.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace {

// Times the table engine against bare DOS-level reads and writes of a table with one character,
// one numeric, one date and one logical field. setup_once makes a temporary directory, resets the
// platform and engine state and writes DATA.DBF, which the read benchmarks then share.
// append_table serves both that setup and the timed append. Each benchmark reports its throughput
// over the same byte count, so the rates can be set side by side.
constexpr int32_t RECORDS = 1000000;
// The deletion mark and the four field lengths of define_fields, 27 bytes in all. The two must be
// changed together.
constexpr int RECORD_LENGTH = 1 + 10 + 7 + 8 + 1;
std::string bench_root;

void define_fields(WorkArea& a) {
  struct Spec {
    const char* name;
    char type;
    int length, decimals;
  } specs[] = {{"NAME", 'C', 10, 0}, {"AMT", 'N', 7, 2}, {"BORN", 'D', 8, 0}, {"VIP", 'L', 1, 0}};
  table_alloc_fields(a, 4);
  for (const Spec& s : specs)
    a.fields[a.field_count++] = FieldEntry{
        uint16_t(name_lookup(s.name, 1)), 0, uint8_t(s.type), uint8_t(s.length), uint8_t(s.decimals), 0, 0};
}

// Appends `count` records to a new table through the field stores.
void append_table(const char* name, int32_t count) {
  WorkArea& a = work_areas[1];
  define_fields(a);
  table_create(1, name);
  ValueSlot text{}, number{}, date{}, truth{};
  val_set_text(text, "ABCDEFGHIJ", 10);
  date.type = VT_DATE;
  date.real = date_from_mdy(2, 29, 2024);
  for (int32_t i = 1; i <= count; ++i) {
    // One past the last record is the append position. Writing the record raises the count, so the
    // next pass moves on by one.
    table_goto(a, a.record_count + 1);
    // The remainder keeps the value within 0.00 to 999.99, which fits width 7 with 2 decimals:
    // record 123456 gets 23456 / 100 = 234.56.
    val_set_number(number, (i % 100000) / 100.0, 7, 2);
    val_set_logical(truth, i & 1);
    field_store(text, a, 0);
    field_store(number, a, 1);
    field_store(date, a, 2);
    field_store(truth, a, 3);
    table_write_record(a);
  }
  table_close(1);
}

void setup_once() {
  // The benchmark library may call a function several times to settle its iteration count, but the
  // table is built once.
  if (!bench_root.empty()) return;
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/varno_table_bench_XXXXXX";
  bench_root = mkdtemp(tmpl);
  setenv("VARNO_DRIVE_C", bench_root.c_str(), 1);
  if (chdir(bench_root.c_str()) != 0) std::abort();
  test_platform_reset();
  mem_reset();
  mem_init();
  file_table_reset();
  name_reset();
  area_select(1);
  append_table("DATA.DBF", RECORDS);
}

// Record bytes alone, without the header: 1,000,000 * 27 = 27,000,000.
uint64_t table_bytes() { return uint64_t(RECORDS) * RECORD_LENGTH; }

void BM_TableReadFields(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    table_open(1, "DATA.DBF", 0, -1, FILE_EXCLUSIVE | FILE_READ_ONLY);
    WorkArea& a = work_areas[1];
    ValueSlot v{};
    double sum = 0;
    for (int32_t n = 1; n <= a.record_count; ++n) {
      table_goto(a, n);
      for (int f = 0; f < a.field_count; ++f) {
        field_load(v, 1, f);
        // The sum gives each load a use, and DoNotOptimize below keeps the compiler from dropping
        // it.
        sum += v.type == VT_INTEGER ? v.integer : v.real;
      }
    }
    benchmark::DoNotOptimize(sum);
    table_close(1);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * table_bytes()));
}

// The records alone: what the engine adds to the plain read before any
// field is decoded.
void BM_TableReadRecords(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    table_open(1, "DATA.DBF", 0, -1, FILE_EXCLUSIVE | FILE_READ_ONLY);
    WorkArea& a = work_areas[1];
    uint32_t deleted = 0;
    for (int32_t n = 1; n <= a.record_count; ++n) {
      table_goto(a, n);
      // Reading the deletion mark touches each record's buffer without decoding a field.
      deleted += a.record[0] == '*';
    }
    benchmark::DoNotOptimize(deleted);
    table_close(1);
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
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * table_bytes()));
}

void BM_TableAppendFields(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    append_table("NEW.DBF", RECORDS);
    // Deleting the file is left out of the time, and the next pass creates it anew.
    state.PauseTiming();
    dos_delete("NEW.DBF");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * table_bytes()));
}

void BM_PlainWrite(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(1 << 16, ' ');
  for (auto _ : state) {
    int h = dos_create("PLAIN.DBF", DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
    // 27,000,000 bytes take 411 full blocks of 65,536 and a last one of 64,704. The step then
    // carries done past the total, which ends the loop before the subtraction could wrap.
    for (uint64_t done = 0; done < table_bytes(); done += buf.size())
      dos_write(h, buf.data(), uint32_t(std::min<uint64_t>(buf.size(), table_bytes() - done)));
    dos_close(h);
    state.PauseTiming();
    dos_delete("PLAIN.DBF");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * table_bytes()));
}

}  // namespace

BENCHMARK(BM_TableReadFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableAppendFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
