// Scope guards of every floor: cleanup run and values put back on every way
// out of a scope, errors included. None raises while an error unwinds: a
// cleanup that fails then runs under an error guard (no second message, no
// ON ERROR) and is dropped, and the first error goes on. The guards of work
// areas and locks are in storage/guards.h.
#pragma once
#include <exception>
#include <utility>

#include "base/error_raise.h"

// Runs f; an error it raises is dropped without being shown. False when
// it failed.
template <class F> bool run_dropping_errors(F&& f) {
  try {
    ErrorGuard guard;
    f();
    return true;
  } catch (...) {
    return false;
  }
}

// Runs f; an error it raises is reported as any other (shown when no guard
// takes it) and goes no further. False when it failed.
template <class F> bool run_reporting_errors(F&& f) {
  try {
    f();
    return true;
  } catch (...) {
    return false;
  }
}

// Steps run one after another, each even when one before it failed: each
// under an error guard, so that a failure goes no further than its step.
// The first failure is raised once they have all run.
struct FirstError {
  template <class F> void step(F&& f) {
    try {
      ErrorGuard guard;
      f();
    } catch (const ErrorRaised& e) {
      if (number < 0) number = e.number;
    }
  }
  void raise() const {
    if (number >= 0) err_raise(number);
  }
  int number = -1;
};

// Runs the cleanup when the scope is left through an error, never on a
// normal exit.
template <class F> struct OnFailure {
  explicit OnFailure(F f) : cleanup(std::move(f)) {}
  ~OnFailure() {
    if (std::uncaught_exceptions() > unwinding) run_dropping_errors(cleanup);
  }
  OnFailure(const OnFailure&) = delete;
  OnFailure& operator=(const OnFailure&) = delete;
  F cleanup;
  int unwinding = std::uncaught_exceptions();
};

// Runs the cleanup on every exit. After a normal exit its error goes on;
// while another error unwinds it is dropped.
template <class F> struct AtExit {
  explicit AtExit(F f) : cleanup(std::move(f)) {}
  ~AtExit() noexcept(false) {
    if (std::uncaught_exceptions() > unwinding) run_dropping_errors(cleanup);
    else cleanup();
  }
  AtExit(const AtExit&) = delete;
  AtExit& operator=(const AtExit&) = delete;
  F cleanup;
  int unwinding = std::uncaught_exceptions();
};

// Gives a variable (a SET switch, a mode word) a value for the scope and
// puts the old one back on every exit.
template <class T> struct ScopedValue {
  ScopedValue(T& variable, T value) : target(variable), saved(variable) { variable = value; }
  ~ScopedValue() { target = saved; }
  ScopedValue(const ScopedValue&) = delete;
  ScopedValue& operator=(const ScopedValue&) = delete;
  T& target;
  T saved;
};
