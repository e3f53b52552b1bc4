// BIOS keyboard stand-in (int 16h): the queue of key words that the backends
// and the test queue fill, check and read key, shift state; the timed waits
// that replace DOS busy loops.
#include <array>
#include <chrono>

#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/platform_internal.h"
#include "platform/test_hooks.h"

namespace {

constexpr int QUEUE_SIZE = 1024;
struct KeyQueue {
  std::array<uint16_t, QUEUE_SIZE> keys{};
  int head = 0, tail = 0;  // equal = empty
  bool insert = false;
};
KeyQueue kq;

}  // namespace

uint32_t plat_keys_taken = 0;

void plat_keys_reset() {
  kq = KeyQueue{};
  plat_keys_taken = 0;
}

void plat_key_push(uint16_t key) {
  int next = (kq.tail + 1) % QUEUE_SIZE;
  if (next == kq.head || key == 0) return;  // full: dropped, as the BIOS did
  kq.keys[kq.tail] = key;
  kq.tail = next;
}

bool plat_key_pending() { return kq.head != kq.tail; }

uint16_t plat_key_front() { return plat_key_pending() ? kq.keys[kq.head] : 0; }

uint16_t plat_key_take() {
  if (!plat_key_pending()) return 0;
  uint16_t k = kq.keys[kq.head];
  kq.head = (kq.head + 1) % QUEUE_SIZE;
  ++plat_keys_taken;
  return k;
}

uint16_t bios_key_peek() {
  backend_flush();
  if (!plat_key_pending()) backend_poll_input(0);
  // A SIGTERM or SIGHUP is acted on at the next poll; the end of input only
  // when a key is really wanted (bios_read_key).
  if (!plat_key_pending() && backend_quit_signalled()) backend_call_end_of_input();
  return plat_key_front();
}

uint16_t bios_read_key() {
  for (;;) {
    if (plat_key_pending()) return plat_key_take();
    backend_flush();
    backend_poll_input(0);
    if (plat_key_pending()) continue;
    if (backend_input_ended()) {
      backend_call_end_of_input();
      return 0;
    }
    backend_note_wait();
    backend_poll_input(-1);
  }
}

bool bios_wait_key(uint32_t ticks) {
  backend_flush();
  if (!plat_key_pending()) backend_poll_input(0);
  if (plat_key_pending()) return true;
  if (ticks == 0) return false;
  if (backend_input_ended()) {
    // Nothing more can come: the time passes (at once under a fixed clock).
    if (plat_clock_fixed()) test_advance_ticks(ticks);
    else
      for (uint32_t i = 0; i < ticks; ++i) bios_wait_tick();
    return false;
  }
  backend_note_wait();
  using clock = std::chrono::steady_clock;
  auto deadline = clock::now() + std::chrono::microseconds(uint64_t(ticks) * 65536 * 1000000 / 1193182);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
    if (left <= 0) break;
    backend_poll_input(int(left));
    if (plat_key_pending()) return true;
    if (backend_input_ended()) break;
  }
  // Under a fixed clock the waited ticks are added, so the counter agrees.
  if (plat_clock_fixed()) test_advance_ticks(ticks);
  return plat_key_pending();
}

void bios_refresh() { backend_flush(); }

uint8_t bios_shift_state() { return uint8_t((kq.insert ? 0x80 : 0) | backend_lock_keys()); }

void bios_set_insert(bool on) { kq.insert = on; }

void test_push_key(uint16_t key_word) { plat_key_push(key_word); }
