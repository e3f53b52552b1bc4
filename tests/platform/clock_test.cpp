// The tick counter's time of day: taken from the system once a minute and
// moved on by seconds, it must always equal the local time the system gives,
// across daylight-saving changes, midnight and a clock set back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/bios.h"
#include "platform/platform_internal.h"
#include "platform/test_hooks.h"

namespace {

uint32_t system_second_of_day(time_t s) {
  struct tm t;
  localtime_r(&s, &t);
  return uint32_t(t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec);
}

// Sets a POSIX time zone for one test and gives the old one back.
struct ZoneFor {
  std::string saved;
  bool had;
  explicit ZoneFor(const char* zone) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    if (had) saved = old;
    setenv("TZ", zone, 1);
    tzset();
    plat_clock_reset();
  }
  ~ZoneFor() {
    if (had) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    plat_clock_reset();
  }
};

void expect_seconds_agree(time_t from, time_t to, int step) {
  for (time_t s = from; s <= to; s += step)
    ASSERT_EQ(plat_local_second_of_day(s), system_second_of_day(s)) << s;
}

}  // namespace

TEST(ClockTest, TimeOfDayFollowsTheLocalClock) {
  {
    // Summer time began at 01:00 UTC on 31 March 2024 and ended at 01:00
    // UTC on 27 October 2024.
    ZoneFor zone("CET-1CEST,M3.5.0,M10.5.0/3");
    expect_seconds_agree(1711846800 - 150, 1711846800 + 150, 1);
    expect_seconds_agree(1729990800 - 150, 1729990800 + 150, 1);
    expect_seconds_agree(1729990800 - 7, 1729990800 + 400, 13);
  }
  {
    // An offset of 30 seconds puts local midnight inside a system minute.
    ZoneFor zone("ABC-00:00:30");
    time_t midnight = 1704067200 - 30;  // 00:00 local on 1 January 2024
    expect_seconds_agree(midnight - 100, midnight + 100, 1);
  }
  {
    ZoneFor zone("UTC0");
    expect_seconds_agree(1704067200 + 50, 1704067200 + 55, 1);
    // The system clock set back inside the same minute.
    expect_seconds_agree(1704067200 + 20, 1704067200 + 21, 1);
  }
}

// Under the local clock the tick counter is a word a timer moves on: it
// changes with no one reading the clock, and a tick wait ends on a new tick.
TEST(ClockTest, TheTickWordMovesOnByItself) {
  plat_clock_reset();
  test_clear_clock();
  uint32_t first = bios_ticks();
  bool moved = false;
  for (int k = 0; k < 400 && !moved; ++k) {
    struct timespec ts = {0, 10000000};
    nanosleep(&ts, nullptr);
    moved = bios_ticks() != first;
  }
  EXPECT_TRUE(moved);
  for (int k = 0; k < 3; ++k) {
    uint32_t before = bios_ticks();
    bios_wait_tick();
    EXPECT_NE(bios_ticks(), before);
  }
}
