// Clock of the stand-in: DOS date and time from the local time, the BIOS tick
// counter (1193182 / 65536 Hz since midnight), and the fixed test clock of
// VARNO_TEST_CLOCK.
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/platform_internal.h"
#include "platform/test_hooks.h"

namespace {

struct ClockState {
  bool fixed = false;
  struct tm fixed_tm {};
  uint64_t added_ticks = 0;  // ticks added to the fixed time
  bool ready = false;
  // The local time of day is taken from the system once per minute (offsets
  // change on whole minutes only) and moved on by the seconds since.
  time_t base_second = -1;   // when base_of_day was taken
  uint32_t base_of_day = 0;  // local seconds since midnight then
};
ClockState clk;

constexpr uint64_t PIT_HZ = 1193182, TICK_DIV = 65536;
constexpr uint64_t TICKS_PER_DAY = 86400ULL * PIT_HZ / TICK_DIV;  // 1573040

// The tick word the timer moves on, as the BIOS kept it at 0040:006C: the
// break check reads it before every program line and record, so a read is
// one load. A thread of its own (all signals blocked) stores each new tick.
bool ticker_running = false;
bool ticker_tried = false;

// Local seconds since midnight at s, through a cache of the minute's start
// that the caller keeps (the ticker thread has its own).
uint32_t second_of_day(time_t s, time_t& base_second, uint32_t& base_of_day) {
  time_t base = base_second;
  if (base >= 0 && s >= base && s / 60 == base / 60 && base_of_day + uint32_t(s - base) < 86400)
    return base_of_day + uint32_t(s - base);
  struct tm t;
  localtime_r(&s, &t);
  base_second = s;
  base_of_day = uint32_t(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
  return base_of_day;
}

// Local time of day in microseconds.
uint64_t usec_of_day(time_t& base_second, uint32_t& base_of_day) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return uint64_t(second_of_day(tv.tv_sec, base_second, base_of_day)) * 1000000ULL + uint64_t(tv.tv_usec);
}

uint32_t ticks_of(uint64_t usec) { return uint32_t(usec * PIT_HZ / (TICK_DIV * 1000000ULL)); }

// Microseconds from usec to the start of the next tick (at least 1).
uint64_t usec_to_next_tick(uint64_t usec) {
  uint64_t next_tick = usec * PIT_HZ / (TICK_DIV * 1000000ULL) + 1;
  uint64_t next_us = (next_tick * TICK_DIV * 1000000ULL + PIT_HZ - 1) / PIT_HZ;
  return next_us > usec ? next_us - usec : 1;
}

void ticker_main() {
  time_t base_second = -1;
  uint32_t base_of_day = 0;
  for (;;) {
    uint64_t usec = usec_of_day(base_second, base_of_day);
    bios_tick_word.store(ticks_of(usec), std::memory_order_relaxed);
    uint64_t wait = usec_to_next_tick(usec);
    struct timespec ts = {time_t(wait / 1000000), long(wait % 1000000) * 1000};
    nanosleep(&ts, nullptr);
  }
}

// Starts the ticker once; signals stay with the main thread.
void start_ticker() {
  ticker_tried = true;
  time_t base_second = -1;
  uint32_t base_of_day = 0;
  bios_tick_word.store(ticks_of(usec_of_day(base_second, base_of_day)), std::memory_order_relaxed);
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread(ticker_main).detach();
    ticker_running = true;
  } catch (...) {
    // Without a thread every read takes the clock.
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void ensure_ready() {
  if (!clk.ready) plat_clock_init();
}

// Local time now, with microseconds.
void now_local(struct tm* t, long* usec) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  time_t s = tv.tv_sec;
  localtime_r(&s, t);
  *usec = tv.tv_usec;
}

// The fixed time moved on by the ticks added to it.
void fixed_now(struct tm* t, long* usec) {
  // Seconds elapsed since the fixed time, from the added ticks.
  uint64_t us = clk.added_ticks * TICK_DIV * 1000000ULL / PIT_HZ;
  struct tm x = clk.fixed_tm;
  x.tm_sec += int(us / 1000000);
  x.tm_isdst = -1;
  time_t tt = mktime(&x);
  localtime_r(&tt, t);
  *usec = long(us % 1000000);
}

void current(struct tm* t, long* usec) {
  ensure_ready();
  if (clk.fixed) fixed_now(t, usec);
  else now_local(t, usec);
}

// The tick word is read for the counter only while the ticker keeps it.
void update_live() { bios_tick_word_live = ticker_running && !clk.fixed; }

}  // namespace

std::atomic<uint32_t> bios_tick_word{0};
bool bios_tick_word_live = false;

void plat_clock_init() {
  clk = ClockState{};
  clk.ready = true;
  const char* v = std::getenv("VARNO_TEST_CLOCK");
  if (v && *v) test_set_clock(v);
  update_live();
}

void plat_clock_reset() { plat_clock_init(); }

bool plat_clock_fixed() {
  ensure_ready();
  return clk.fixed;
}

bool test_set_clock(std::string_view text) {
  int y, mo, d, h, mi, s;
  char tail;
  std::string t(text);
  if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
  if (y < 1980 || y > 2107 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 ||
      mi < 0 || s < 0)
    return false;
  clk.ready = true;
  clk.fixed = true;
  bios_tick_word_live = false;
  clk.added_ticks = 0;
  clk.fixed_tm = {};
  clk.fixed_tm.tm_year = y - 1900;
  clk.fixed_tm.tm_mon = mo - 1;
  clk.fixed_tm.tm_mday = d;
  clk.fixed_tm.tm_hour = h;
  clk.fixed_tm.tm_min = mi;
  clk.fixed_tm.tm_sec = s;
  clk.fixed_tm.tm_isdst = -1;
  struct tm norm = clk.fixed_tm;
  mktime(&norm);  // fills the weekday
  clk.fixed_tm = norm;
  return true;
}

void test_clear_clock() {
  clk.ready = true;
  clk.fixed = false;
  clk.added_ticks = 0;
  update_live();
}

void test_advance_ticks(uint32_t ticks) {
  ensure_ready();
  clk.added_ticks += ticks;
}

DosDate dos_get_date() {
  struct tm t;
  long us;
  current(&t, &us);
  return {uint16_t(t.tm_year + 1900), uint8_t(t.tm_mon + 1), uint8_t(t.tm_mday), uint8_t(t.tm_wday)};
}

DosTime dos_get_time() {
  struct tm t;
  long us;
  current(&t, &us);
  return {uint8_t(t.tm_hour), uint8_t(t.tm_min), uint8_t(t.tm_sec), uint8_t(us / 10000)};
}

uint16_t dos_pack_date(const DosDate& d) {
  int y = d.year < 1980 ? 0 : d.year - 1980;
  return uint16_t((y << 9) | (d.month << 5) | d.day);
}

uint16_t dos_pack_time(const DosTime& t) {
  return uint16_t((t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

uint32_t plat_local_second_of_day(time_t s) { return second_of_day(s, clk.base_second, clk.base_of_day); }

uint32_t bios_ticks_from_clock() {
  ensure_ready();
  if (clk.fixed) {
    // Exact: the fixed time's ticks plus every tick added since.
    uint64_t base = uint64_t(clk.fixed_tm.tm_hour * 3600 + clk.fixed_tm.tm_min * 60 + clk.fixed_tm.tm_sec);
    return uint32_t((base * PIT_HZ / TICK_DIV + clk.added_ticks) % TICKS_PER_DAY);
  }
  if (!ticker_tried) {
    start_ticker();
    update_live();
    return bios_tick_word.load(std::memory_order_relaxed);
  }
  return ticks_of(usec_of_day(clk.base_second, clk.base_of_day));
}

void bios_wait_tick() {
  ensure_ready();
  if (clk.fixed) {
    clk.added_ticks += 1;
    return;
  }
  // Sleeps to the clock's next tick; the ticker, the only one to store the
  // word, then moves it on.
  uint32_t start = bios_ticks();
  while (bios_ticks() == start) {
    uint64_t usec = usec_of_day(clk.base_second, clk.base_of_day);
    uint64_t wait = ticks_of(usec) != start ? 1000 : usec_to_next_tick(usec);
    struct timespec ts = {time_t(wait / 1000000), long(wait % 1000000) * 1000};
    nanosleep(&ts, nullptr);
  }
}
