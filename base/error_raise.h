// Raising numbered errors: the error types, the guards and the hooks through
// which the error service (installed by the interpreter at start-up) takes
// what no guard wants. Every floor may raise; none below the interpreter
// knows how an error is shown or recovered.
//
// Raising never returns. While a guard is armed (an ErrorGuard in scope) the
// error is thrown as ErrorRaised to the innermost guard's owner, which
// recovers or raises again. Otherwise the installed service takes it (shows
// the message, runs ON ERROR or the prompt, goes back to the command loop);
// with no service installed it is thrown as ErrorRaised too.
//
// This floor (with the SET switches) lies below services/ so that every
// folder may raise and read SET while the build keeps each of them from
// reaching the interpreter. It uses nothing but the standard library.
#pragma once

#include "base/error_list.h"

struct ErrorRaised {
  int number;
};

extern int current_error;  // number of the last error raised

// Arms the error guard for its lifetime; guards nest, and leaving the scope
// by any path (return, error, jump) disarms this one and keeps the outer.
struct ErrorGuard {
  ErrorGuard();
  ~ErrorGuard();
  ErrorGuard(const ErrorGuard&) = delete;
  ErrorGuard& operator=(const ErrorGuard&) = delete;
  int saved_depth;
};
extern int guard_depth;

// Takes every error for its lifetime, 0 included, as ErrorRaised: for code
// that only asks whether something works (a loader decoding a line of a
// file), where an error is an answer and never a report.
struct ErrorProbe {
  ErrorProbe();
  ~ErrorProbe();
  ErrorProbe(const ErrorProbe&) = delete;
  ErrorProbe& operator=(const ErrorProbe&) = delete;
};
extern int probe_depth;

[[noreturn]] void err_raise(int number);
[[noreturn]] void err_raise_text(int number, const char* text);
[[noreturn]] void err_raise_core(int number, const char* text);

// What the lower floors hand to the error service. Every hook may be empty.
struct ErrorHooks {
  // Resets the state an error cuts short and returns the number to raise
  // (it may refine it); runs before the guard decision.
  int (*prepare)(int number);
  // Takes an error that no guard wants; does not return.
  void (*report)(int number, const char* text);
  void (*escape)();          // the break check saw Esc or the break key
  void (*key_typed)();       // the break check found a key in the ring
  void (*critical_abort)();  // "abort" at the critical-error prompt
  bool (*on_error_set)();    // an ON ERROR command is set
};
extern ErrorHooks err_hooks;
