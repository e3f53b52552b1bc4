// REPORT FORM of 1,000,000 records TO FILE (two columns, a total, a group
// of every thousand records, pages of 58 lines; SET DELETED is off, so the
// records marked deleted are printed as LIST lists them) beside LIST of the same
// fields into the alternate file, both with SET CONSOLE OFF, through the
// command handlers as the user runs them. The ratio printed at the end is
// REPORT / LIST.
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
#include "screen/report_form.h"
#include "services/file_names.h"
#include "services/output.h"

namespace {

constexpr int32_t RECORDS = 1000000;
std::string bench_root;
BenchTally report, listing;

void write_form(const char* file) {
  ReportFormImage im;
  frm_init(im);
  frm_put_string(im, FRM_GROUPS + 2 * FRM_TITLE, "Numbers;by thousands");
  frm_put_string(im, FRM_GROUPS + 2 * FRM_GROUP1_EXPR, "INT((N - 1) / 1000)");
  frm_set_word(im, FRM_COLUMN_COUNT, 2);
  frm_put_string(im, FRM_COLUMNS + FRM_COL_CONTENTS, "NAME");
  frm_put_string(im, FRM_COLUMNS + FRM_COL_HEADING, "Name");
  frm_set_column_word(im, 0, FRM_COL_WIDTH, BENCH_NAME_LENGTH);
  frm_put_string(im, FRM_COLUMNS + FRM_COLUMN_SIZE + FRM_COL_CONTENTS, "N");
  frm_put_string(im, FRM_COLUMNS + FRM_COLUMN_SIZE + FRM_COL_HEADING, "Number");
  frm_set_column_word(im, 1, FRM_COL_WIDTH, 12);
  im.bytes[FRM_COLUMNS + FRM_COLUMN_SIZE + FRM_COL_FLAGS] = FRM_COLUMN_TOTALS;
  char name[FILE_NAME_SIZE];
  std::strcpy(name, file);
  fname_resolve(name, "FRM", 1);
  frm_save(name, im);
}

void run(const char* source) {
  int n = compile_line(source, command_area, COMMAND_AREA_SIZE);
  if (n <= 0) std::abort();
  code_set_command_area();
  ++code_ptr;
  dispatch_handler(command_area[0])();
}

void report_to_file() {
  set_console = false;
  run("REPORT FORM NUMBERS TO FILE REPORTED");
  set_console = true;
}

void list_to_alternate() {
  run("SET ALTERNATE TO LISTED.TXT");
  run("SET ALTERNATE ON");
  set_console = false;
  run("LIST NAME, N");
  set_console = true;
  run("CLOSE ALTERNATE");
}

long file_size(const char* name) {
  FILE* f = std::fopen(name, "rb");
  if (!f) std::abort();
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n;
}

void setup_once() {
  if (!bench_root.empty()) return;
  bench_root = bench_fresh_session("varno_report_bench");
  bench_write_numbers("DATA.DBF", RECORDS);
  write_form("NUMBERS");
  run("USE DATA");
  report_to_file();
  list_to_alternate();
  // A record's line, the group lines and the page headings are all there.
  if (file_size("REPORTED.TXT") < long(RECORDS) * (BENCH_NAME_LENGTH + 12) ||
      file_size("LISTED.TXT") < RECORDS * 20L) {
    std::fprintf(stderr, "REPORT or LIST wrote too little\n");
    std::abort();
  }
}

void BM_ReportToFile(benchmark::State& state) {
  setup_once();
  for (auto _ : state) {
    report.start();
    report_to_file();
    report.stop();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * RECORDS);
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

void BM_Ratio(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.counters["report_per_list"] = bench_ratio(report, listing);
}

}  // namespace

BENCHMARK(BM_ReportToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ListToAlternate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Ratio)->Iterations(1);
BENCHMARK_MAIN();
