// Raising numbered errors and the guard depth.
#include "base/error_raise.h"

// Written on every raise, after the prepare hook has had its say, so it holds the refined number.
// Its start value 0 is also a valid error number, so it cannot tell whether anything was raised
// yet.
int current_error = 0;
// Only whether this is above zero matters to err_raise_core; which handler gets the error follows
// from ordinary C++ unwinding.
int guard_depth = 0;
int probe_depth = 0;
// The braces make every hook null, and err_raise_core tests the two it calls, so raising works
// before any service is installed.
ErrorHooks err_hooks{};

// The member is initialised before the body runs, so saved_depth holds the outer depth, without
// this guard.
ErrorGuard::ErrorGuard() : saved_depth(guard_depth) { ++guard_depth; }
// Puts the saved depth back instead of subtracting one, so a count changed inside the scope cannot
// leak out of it.
ErrorGuard::~ErrorGuard() { guard_depth = saved_depth; }
ErrorProbe::ErrorProbe() { ++probe_depth; }
ErrorProbe::~ErrorProbe() { --probe_depth; }

// A null text tells the report hook that the caller supplied no wording of its own.
void err_raise(int number) { err_raise_core(number, nullptr); }

void err_raise_text(int number, const char* text) { err_raise_core(number, text); }

// The common path of all raises: refine the number, record it, then either throw it to the
// caller's handler or hand it to the report hook.
void err_raise_core(int n, const char* text) {
  // Runs first because the returned number replaces n for everything below, including the test for
  // 0 that decides whether a guard applies.
  if (err_hooks.prepare) n = err_hooks.prepare(n);
  current_error = n;
  // A guard takes only nonzero errors, while a probe takes 0 as well. With guard_depth 1 and
  // probe_depth 0, error 120 is thrown here but error 0 goes on to the report hook; with
  // probe_depth 1 both are thrown.
  if ((n != 0 && guard_depth > 0) || probe_depth > 0) throw ErrorRaised{n};
  if (err_hooks.report) err_hooks.report(n, text);
  // Reached when no report hook is installed. The function is declared [[noreturn]], so it must
  // not run off its end.
  throw ErrorRaised{n};
}
