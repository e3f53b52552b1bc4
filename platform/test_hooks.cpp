// Test interface of the stand-in: reset, fault injection and fixed values.
#include "platform/test_hooks.h"

#include <cstdlib>

#include <array>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/ems.h"
#include "platform/platform_internal.h"

namespace {

struct Fault {
  int countdown = 0;  // calls until the failing one; 0 = none
  int code = 0;
  bool persist = false;  // the calls after it fail as well
};
std::array<Fault, FAULT_OPS> faults;
int64_t fixed_free = -1;

}  // namespace

bool plat_fault_hit(int op, int* code) {
  Fault& f = faults[op];
  if (f.countdown <= 0) return false;
  if (--f.countdown > 0) return false;
  if (f.persist) f.countdown = 1;
  *code = f.code;
  return true;
}

void plat_faults_reset() {
  faults = {};
  fixed_free = -1;
}

// VARNO_FREE_SPACE (bytes) fixes the free space for whole-process tests,
// whose transcripts must not depend on the disk they run on.
int64_t plat_fixed_free_space() {
  if (fixed_free >= 0) return fixed_free;
  const char* env = std::getenv("VARNO_FREE_SPACE");
  if (env && *env) {
    char* end = nullptr;
    long long v = std::strtoll(env, &end, 10);
    if (end && *end == 0 && v >= 0) return v;
  }
  return -1;
}

void test_fail_nth(TestFaultOp op, int n, int dos_error, bool persist) {
  if (op < 0 || op >= FAULT_OPS) return;
  faults[op].countdown = n > 0 ? n : 0;
  faults[op].code = dos_error ? dos_error : DOS_E_WRITE_FAULT;
  faults[op].persist = persist;
}

void test_fail_write_short(int n, bool persist) {
  faults[FAULT_WRITE].countdown = n > 0 ? n : 0;
  faults[FAULT_WRITE].code = 0;
  faults[FAULT_WRITE].persist = persist;
}

void test_set_free_space(int64_t bytes) { fixed_free = bytes; }

void test_set_dos_memory(uint32_t bytes) { plat_set_dos_memory_size(bytes); }

void test_platform_reset() {
  backend_reset_for_test();
  plat_keys_reset();
  plat_faults_reset();
  dos_files_reset();
  dos_memory_reset();
  dos_env_reset();
  ems_reset();
  bios_ports_close();
  bios_video_init();
  plat_clock_reset();
  dos_names_init();
}
