#include <gtest/gtest.h>

#include "base/error_raise.h"

namespace {

// Records what the hooks saw; each test installs only the hooks it names.
struct Seen {
  int prepared = -1;
  int reported = -1;
  const char* text = nullptr;
};
Seen seen;

int prepare_to_7(int n) {
  seen.prepared = n;
  return n == 101 ? 7 : n;
}
void report(int n, const char* text) {
  seen.reported = n;
  seen.text = text;
  throw n;  // stands in for the service's jump back to the loop
}

class ErrorRaiseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = err_hooks;
    err_hooks = ErrorHooks{};
    seen = Seen{};
    current_error = 0;
  }
  void TearDown() override { err_hooks = saved; }
  ErrorHooks saved{};
};

TEST_F(ErrorRaiseTest, WithoutServiceEveryErrorReachesTheCallerAsErrorRaised) {
  try {
    err_raise(12);
    FAIL();
  } catch (const ErrorRaised& e) {
    EXPECT_EQ(e.number, 12);
  }
  EXPECT_EQ(current_error, 12);
}

TEST_F(ErrorRaiseTest, TheRefinedNumberIsWhatGuardsAndTheServiceSee) {
  err_hooks.prepare = prepare_to_7;
  err_hooks.report = report;
  {
    ErrorGuard guard;
    try {
      err_raise(101);
      FAIL();
    } catch (const ErrorRaised& e) {
      EXPECT_EQ(e.number, 7);
    }
    EXPECT_EQ(seen.prepared, 101);
    EXPECT_EQ(seen.reported, -1);  // the guard took it, the service never saw it
  }
  static const char extra[] = "extra";
  EXPECT_THROW(err_raise_text(101, extra), int);
  EXPECT_EQ(seen.reported, 7);
  EXPECT_EQ(seen.text, extra);
  EXPECT_EQ(current_error, 7);
}

TEST_F(ErrorRaiseTest, GuardsNestAndErrorZeroPassesThemToTheService) {
  err_hooks.report = report;
  {
    ErrorGuard outer;
    {
      ErrorGuard inner;
      EXPECT_EQ(guard_depth, 2);
    }
    EXPECT_EQ(guard_depth, 1);
    // Error 0 (a cancelled command) is never a guard's to recover from.
    EXPECT_THROW(err_raise(0), int);
    EXPECT_EQ(seen.reported, 0);
  }
  EXPECT_EQ(guard_depth, 0);
  EXPECT_THROW(err_raise(5), int);
  EXPECT_EQ(seen.reported, 5);
}

}  // namespace
