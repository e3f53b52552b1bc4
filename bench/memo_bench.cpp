// Reading 100,000 memo texts of 100 to 1,500 characters, record by record
// through the table, beside a plain sequential read of the same memo file.
// The ratio printed at the end is memos / plain read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_session.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "platform/dos.h"

namespace {

// write_files makes a table and its memo file, in which each record holds the number of the
// 512-byte block where its text begins. BM_ReadMemos goes to each record, takes that number from
// the field and reads the text, while BM_PlainRead reads the memo file straight through. Both fill
// a tally, and BM_Ratio divides the two, so it has to run last.
constexpr int32_t RECORDS = 100000;
std::string bench_root;
// Set by write_files, so it is valid only after setup_once. It counts the head block and the
// padding as well as the texts.
uint64_t memo_bytes = 0;
BenchTally memos, plain;

void put16(std::string& s, size_t at, unsigned v) { s[at] = char(v), s[at + 1] = char(v >> 8); }
void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// NOTES.DBF with one memo field and NOTES.DBT with a text for each record.
void write_files() {
  std::mt19937 rng(777);
  std::string h(32, '\0');
  h[0] = char(0x83), h[1] = 126, h[2] = 12, h[3] = 21;
  put32(h, 4, RECORDS);
  put16(h, 8, 32 + 32 + 1);
  // The deletion mark and a block number of 10 characters.
  put16(h, 10, 11);
  std::string d(32, '\0');
  std::memcpy(d.data(), "NOTE", 4);
  d[11] = 'M';
  d[16] = 10;
  h += d + "\r";
  FILE* dbf = std::fopen("NOTES.DBF", "wb");
  FILE* dbt = std::fopen("NOTES.DBT", "wb");
  std::fwrite(h.data(), 1, h.size(), dbf);
  // Block 0 is the head of the memo file, so the first text starts at block 1.
  uint32_t block = 1;
  std::string texts;
  for (int32_t i = 0; i < RECORDS; ++i) {
    size_t length = 100 + rng() % 1400;
    std::string text(length, 'x');
    for (size_t k = 0; k < length; k += 7) text[k] = ' ';
    // The end mark is added before the blocks are counted, so that it always has room.
    text += '\x1A';
    char rec[16];
    std::snprintf(rec, sizeof rec, " %10u", unsigned(block));
    std::fwrite(rec, 1, 11, dbf);
    // Rounds up to whole blocks: 600 characters and the mark make 601 bytes, which take 2 blocks,
    // while 511 and the mark fit exactly into 1.
    size_t blocks = (text.size() + 511) / 512;
    text.resize(blocks * 512, '\0');
    texts += text;
    block += uint32_t(blocks);
  }
  std::fputc(0x1A, dbf);
  std::string head(512, '\0');
  // After the loop, block is the number following the last one used, which is why the head is
  // filled in only now.
  put32(head, 0, block);
  std::fwrite(head.data(), 1, head.size(), dbt);
  std::fwrite(texts.data(), 1, texts.size(), dbt);
  memo_bytes = head.size() + texts.size();
  std::fclose(dbf);
  std::fclose(dbt);
}

void setup_once() {
  if (!bench_root.empty()) return;
  bench_root = bench_fresh_session("varno_memo_bench");
  write_files();
}

void BM_ReadMemos(benchmark::State& state) {
  setup_once();
  if (table_open(1, "NOTES.DBF", 0, -1, FILE_EXCLUSIVE) != 0) std::abort();
  WorkArea& a = work_areas[1];
  // One string serves all the reads.
  std::string text;
  for (auto _ : state) {
    memos.start();
    uint64_t total = 0;
    for (int32_t r = 1; r <= RECORDS; ++r) {
      table_goto(a, r);
      // Field 0 is the memo field, the only one in the table.
      memo_read(a.memo_file, uint32_t(memo_field_block(a, 0)), text);
      total += text.size();
    }
    benchmark::DoNotOptimize(total);
    memos.stop();
  }
  table_close(1);
  state.SetBytesProcessed(int64_t(state.iterations() * memo_bytes));
}

void BM_PlainRead(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(1 << 16);
  for (auto _ : state) {
    plain.start();
    int h = dos_open("NOTES.DBT", DOS_ACCESS_READ | DOS_SHARE_DENY_NONE);
    uint64_t total = 0;
    int64_t n;
    while ((n = dos_read(h, buf.data(), uint32_t(buf.size()))) > 0) total += uint64_t(n);
    dos_close(h);
    benchmark::DoNotOptimize(total);
    plain.stop();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * memo_bytes));
}

// Measures nothing itself; the empty loop is there because the library expects every benchmark to
// run through its state.
void BM_Ratio(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.counters["memos_per_plain"] = bench_ratio(memos, plain);
}

}  // namespace

BENCHMARK(BM_ReadMemos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Benchmarks run in the order they are registered, so both tallies are filled by now.
BENCHMARK(BM_Ratio)->Iterations(1);
BENCHMARK_MAIN();
