// The 8086 interpreter on a counting loop: DEC CX / JNZ ten million times
// (an outer loop of 160 passes over 62,500), against the same two loops
// compiled natively. The "instr/s" counter is 8086 instructions a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "interp/cpu8086.h"

namespace {

constexpr int OUTER = 160, INNER = 62500;
// Instructions of one run: mov bx; per outer pass mov cx, the inner pairs,
// dec bx and jnz; then hlt.
constexpr int64_t INSTRUCTIONS = 1 + int64_t(OUTER) * (1 + 2 * int64_t(INNER) + 2) + 1;

void BM_Interpreted(benchmark::State& state) {
  std::vector<uint8_t> mem(CPU_MEMORY_SIZE);
  const uint8_t code[] = {
      0xBB, OUTER,        0x00,        // mov bx, 160
      0xB9, INNER & 0xFF, INNER >> 8,  // outer: mov cx, 62500
      0x49,                            // inner: dec cx
      0x75, 0xFD,                      //        jnz inner
      0x4B,                            // dec bx
      0x75, 0xF7,                      // jnz outer
      0xF4,                            // hlt
  };
  std::copy(std::begin(code), std::end(code), mem.begin() + 0x10000);
  for (auto _ : state) {
    Cpu8086 c{};
    c.mem = mem.data();
    c.seg = {0, 0x1000, 0x2000, 0};
    c.reg[REG_SP] = 0x1000;
    c.code_base = 0x10000;
    c.code_size = sizeof code;
    c.budget = INSTRUCTIONS + 10;
    if (cpu_run(c) != CPU_STOP_HALT || c.reg[REG_BX] != 0) state.SkipWithError("loop did not finish");
  }
  state.counters["instr/s"] =
      benchmark::Counter(double(INSTRUCTIONS) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Interpreted)->Unit(benchmark::kMillisecond);

void BM_Native(benchmark::State& state) {
  for (auto _ : state) {
    for (uint16_t bx = OUTER; bx; --bx) {
      for (uint16_t cx = INNER; cx; --cx) asm volatile("" : "+r"(cx));
      asm volatile("" : "+r"(bx));
    }
  }
  state.counters["instr/s"] =
      benchmark::Counter(double(INSTRUCTIONS) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Native)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
