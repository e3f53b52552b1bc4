// Error message texts, one table looked up by error number.
#pragma once
#include <cstdint>

inline constexpr int ERROR_FLAG_FATAL = 1;

// Writes the message of error `number` (zero-terminated, at most 255
// characters) into buffer and returns its flags, or -1 (and an empty text)
// when the number has no message.
int message_text(int number, char* buffer);
