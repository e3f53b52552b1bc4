// Error message texts, one table looked up by error number, generated from
// the error list. Each text says what the number means wherever it is raised.
#include "interp/messages.h"

#include <cstring>

#include "base/error_list.h"
#include "platform/cp866.h"

namespace {

struct Message {
  int16_t number;
  uint8_t flags;
  const char* text;
};

constexpr uint8_t FATAL = ERROR_FLAG_FATAL;

constexpr Message MESSAGES[] = {
#define MESSAGE_ROW(name, number, flags, text) {number, flags, text},
    ERROR_LIST(MESSAGE_ROW)
#undef MESSAGE_ROW
};

}  // namespace

int message_text(int number, char* buffer) {
  for (const Message& m : MESSAGES) {
    if (m.number == number) {
      std::strncpy(buffer, m.text, 255);
      buffer[255] = 0;
      return m.flags;
    }
  }
  buffer[0] = 0;
  return -1;
}
