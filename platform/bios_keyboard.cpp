// BIOS keyboard stand-in (int 16h): the queue of key words that the backends
// and the test queue fill, check and read key, shift state; the timed waits
// that replace DOS busy loops.
#include <array>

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

void plat_keys_reset() { kq = KeyQueue{}; }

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
  if (backend_input_ended() || plat_clock_fixed()) {
    // Nothing more can come (or time is simulated): time passes at once.
    if (plat_clock_fixed()) test_advance_ticks(ticks);
    else for (uint32_t i = 0; i < ticks && !plat_key_pending(); ++i) bios_wait_tick();
    return plat_key_pending();
  }
  backend_note_wait();
  uint32_t start = bios_ticks();
  for (;;) {
    uint32_t now = bios_ticks();
    uint32_t gone = now >= start ? now - start : now + 1573040 - start;
    if (gone >= ticks) return false;
    int ms = int((ticks - gone) * 55) + 1;
    backend_poll_input(ms);
    if (plat_key_pending()) return true;
    if (backend_input_ended()) return false;
  }
}

void bios_refresh() { backend_flush(); }

uint8_t bios_shift_state() { return kq.insert ? 0x80 : 0; }

void bios_set_insert(bool on) { kq.insert = on; }

void test_push_key(uint16_t key_word) { plat_key_push(key_word); }
