// prnsetup screen kit: the virtual backend for tests.
#include "prnsetup/kit_virtual.h"

#include "prnsetup/cp866.h"
#include "prnsetup/kit_keys.h"

// The calls here share kit_virtual: next walks through the scripted keys, and now_ms advances when
// a read waits for a key or a delay is requested. Sounds are logged against that clock.
// kit_virtual_start replaces the whole state, so keys must be queued after it.
KitVirtual kit_virtual;

static int virtual_key_waiting() {
  if (kit_virtual.next >= kit_virtual.keys.size()) return -1;
  // Looks only at the next key, so a later entry with an earlier time still waits its turn.
  return kit_virtual.keys[kit_virtual.next].at_ms <= kit_virtual.now_ms ? 1 : 0;
}

static int virtual_key_read() {
  if (kit_virtual.next >= kit_virtual.keys.size()) return KIT_KEY_EOF;
  const KitScriptKey& k = kit_virtual.keys[kit_virtual.next++];
  // The clock never goes back: at 200, a key due at 500 moves it to 500, and one due at 100 then
  // leaves it there.
  if (k.at_ms > kit_virtual.now_ms) kit_virtual.now_ms = k.at_ms;  // waited for it
  return k.key;
}

static void virtual_present(const KitScreen& screen) {
  ++kit_virtual.presents;
  if (kit_virtual.keep_screens) kit_virtual.screens.push_back(screen);
}
static void virtual_sound_on(int hz) { kit_virtual.sounds.push_back({kit_virtual.now_ms, hz}); }
static void virtual_sound_off() { kit_virtual.sounds.push_back({kit_virtual.now_ms, 0}); }
static void virtual_delay(int ms) { kit_virtual.now_ms += ms; }

const KitBackend kit_virtual_backend = {virtual_key_waiting, virtual_key_read,  virtual_present,
                                        virtual_sound_on,    virtual_sound_off, virtual_delay};

void kit_virtual_start() {
  kit_virtual = KitVirtual{};
  kit_use_backend(&kit_virtual_backend);
}

void kit_virtual_key(int key, int64_t at_ms) { kit_virtual.keys.push_back({key, at_ms}); }

void kit_virtual_type(std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = utf8_next(utf8, i);
    // CR and LF each become Enter, so a CR LF pair queues two.
    int b = c == '\n' || c == '\r' ? KIT_KEY_ENTER : cp866_from_unicode(c);
    if (b > 0) kit_virtual_key(b);
  }
}
