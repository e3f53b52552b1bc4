// Sequential reads and writes of one file through the block cache against
// plain DOS-level reads and writes of the same file, in the same pieces.
// The cache works inside the memory manager's pools (320 KB by default), so
// a long file keeps it shrinking and writing back as it goes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/test_hooks.h"
#include "services/block_cache.h"
#include "services/file_table.h"
#include "services/memory.h"

namespace {

// 33,554,432 bytes. This is a multiple of the 64 KB setup chunk and of every piece size registered
// below, so the write loops end exactly on it.
constexpr uint32_t FILE_BYTES = 32u << 20;
// Empty until setup_once has made the folder; setup_once uses that to run once, and main to know
// whether there is anything to remove.
std::string bench_root;

// Called at the top of each benchmark, before its timed loop, so any one of them can be selected
// alone and still find DATA.DBF. The file is written with the plain DOS calls, not through the
// cache being measured.
void setup_once() {
  if (!bench_root.empty()) return;
  char tmpl[] = "/tmp/varno_cache_bench_XXXXXX";
  bench_root = mkdtemp(tmpl);
  setenv("VARNO_DRIVE_C", bench_root.c_str(), 1);
  if (chdir(bench_root.c_str()) != 0) std::abort();
  test_platform_reset();
  mem_reset();
  mem_init();
  file_table_reset();
  std::vector<char> chunk(1 << 16);
  const uint32_t size = uint32_t(chunk.size());
  // The cast keeps the low byte, so the values run 0, 7, 14 and so on, and index 37 gives 259 -
  // 256 = 3. Since 7 is odd, all 256 values occur before the pattern repeats.
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 7);
  int h = dos_create("DATA.DBF", DOS_ACCESS_RW | DOS_SHARE_DENY_NONE);
  // 512 passes of 64 KB. A file that came out short would show up in the read benchmarks, which
  // compare their totals with FILE_BYTES.
  for (uint32_t done = 0; done < FILE_BYTES; done += size) dos_write(h, chunk.data(), size);
  dos_close(h);
}

// Holds for all four benchmarks because each iteration moves the whole file once. The product is
// taken in 64 bits: 64 iterations already make 2^31 bytes.
void finish(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * FILE_BYTES); }

// Opening and closing are inside the timed loop, here and in the other three benchmarks, so their
// cost counts on both sides of the comparison. The argument of the run is the number of bytes
// asked for per call.
void BM_CacheRead(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(state.range(0));
  const uint32_t size = uint32_t(buf.size());
  for (auto _ : state) {
    int fi = file_open("DATA.DBF", FILE_EXCLUSIVE | FILE_READ_ONLY);
    uint64_t total = 0;
    uint32_t n;
    while ((n = file_read(fi, buf.data(), size)) > 0) total += n;
    file_close(fi);
    // Makes the run an error instead of a misleadingly fast result, and ends the loop after this
    // iteration.
    if (total != FILE_BYTES) state.SkipWithError("short read");
    // Makes the buffer count as used, so the compiler cannot treat the reads into it as needless.
    benchmark::DoNotOptimize(buf.data());
  }
  finish(state);
}

// The baseline for BM_CacheRead: the same file in the same pieces, through a DOS handle.
void BM_PlainRead(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(state.range(0));
  const uint32_t size = uint32_t(buf.size());
  for (auto _ : state) {
    int h = dos_open("DATA.DBF", DOS_ACCESS_READ | DOS_SHARE_DENY_ALL);
    uint64_t total = 0;
    // Signed, unlike the count in BM_CacheRead, so a negative result ends the loop too; the total
    // then falls short and the run is marked as an error.
    int64_t n;
    while ((n = dos_read(h, buf.data(), size)) > 0) total += n;
    dos_close(h);
    if (total != FILE_BYTES) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buf.data());
  }
  finish(state);
}

// The close belongs to the measured work: without it, data still waiting in the cache would be
// left out of the time and the cache would look faster than it is.
void BM_CacheWrite(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(state.range(0), 'w');
  const uint32_t size = uint32_t(buf.size());
  for (auto _ : state) {
    int fi = file_open("OUT.DBF", FILE_CREATE | FILE_EXCLUSIVE);
    // With pieces of 4096 bytes this makes 8192 calls.
    for (uint32_t done = 0; done < FILE_BYTES; done += size) file_write(fi, buf.data(), size);
    file_close(fi);  // writes back what is still cached
  }
  finish(state);
}

// The baseline for BM_CacheWrite, with the same output name, fill and piece sizes.
void BM_PlainWrite(benchmark::State& state) {
  setup_once();
  std::vector<char> buf(state.range(0), 'w');
  const uint32_t size = uint32_t(buf.size());
  for (auto _ : state) {
    int h = dos_create("OUT.DBF", DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
    for (uint32_t done = 0; done < FILE_BYTES; done += size) dos_write(h, buf.data(), size);
    dos_close(h);
  }
  finish(state);
}

}  // namespace

// All four take the same three piece sizes, so their rows compare pairwise. A new size must divide
// FILE_BYTES: with 5000 the write loops would put out 33,555,000 bytes while finish still counted
// 33,554,432.
BENCHMARK(BM_CacheRead)->Arg(512)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(512)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheWrite)->Arg(512)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(512)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// Written out in place of the library's ready-made main, because the data folder has to be removed
// after the last benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::string cmd = "rm -rf '" + bench_root + "'";
  // The test for an empty name comes first, so when no benchmark ran, no command is started. A
  // removal that fails makes the program exit with 1.
  if (!bench_root.empty() && std::system(cmd.c_str()) != 0) return 1;
  return 0;
}
