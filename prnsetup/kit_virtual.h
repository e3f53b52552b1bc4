// prnsetup screen kit: the virtual backend for tests. Keys come from a script,
// each able to wait for a virtual time; delays move a virtual clock, so no
// test sleeps; the speaker's tones are logged.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "prnsetup/kit_screen.h"

struct KitScriptKey {
  int key;
  int64_t at_ms;  // the key is there from this virtual time on
};

struct KitSoundEvent {
  int64_t at_ms;
  int hz;  // 0: sound off
};

struct KitVirtual {
  std::vector<KitScriptKey> keys;
  std::size_t next = 0;
  int64_t now_ms = 0;
  std::vector<KitSoundEvent> sounds;
  int presents = 0;
  bool keep_screens = false;  // keep a copy of every presented screen
  std::vector<KitScreen> screens;
};

extern KitVirtual kit_virtual;
extern const KitBackend kit_virtual_backend;

// Installs the virtual backend with a fresh clock, log and screen.
void kit_virtual_start();
// Queues a key; at_ms 0 means it is there at once.
void kit_virtual_key(int key, int64_t at_ms = 0);
// Queues typed text (UTF-8, converted to CP866 keys).
void kit_virtual_type(std::string_view utf8);
