// Index keys as the language sees them: compiling a key text, running its
// code in the current area and marking the fields it names. The index layer
// reaches them through index_key_hooks.
#pragma once
#include <cstdint>

#include "interp/code.h"
#include "storage/index_file.h"

void index_mark_key_fields(const uint8_t* code, uint32_t bit);

// Puts the compiling, running and marking of keys into index_key_hooks, and
// the overwrite check into index_confirm_replace.
void index_install_key_hooks();
