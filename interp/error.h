// Error service: numbered errors raised anywhere in the system.
// Raising never returns: it throws an ErrorRaised that the error guards and
// the command level catch.
#pragma once
#include <cstdint>

struct ErrorRaised {
  int number;
};

[[noreturn]] void err_raise(int number);
[[noreturn]] void err_raise_text(int number, const char* text);
