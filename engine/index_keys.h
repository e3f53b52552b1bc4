// Index keys as the language sees them: compiling a key text, running its
// code in the current area and marking the fields it names. The index layer
// reaches them through index_key_hooks.
#pragma once
#include <cstdint>

#include "base/set_words.h"
#include "interp/code.h"
#include "storage/index_file.h"

// Puts back the code pointer and its checked span on every exit, around
// the running of a key's own code.
struct IndexCodeScope {
  const uint8_t* ptr = code_ptr;
  const uint8_t* begin = code_span_begin;
  const uint8_t* end = code_span_end;
  ~IndexCodeScope() {
    code_ptr = ptr;
    code_span_begin = begin;
    code_span_end = end;
  }
};
// SET FIELDS off while a key is evaluated or built: hidden fields count.
struct IndexFieldsOff {
  bool saved = set_fields;
  IndexFieldsOff() { set_fields = false; }
  ~IndexFieldsOff() { set_fields = saved; }
};

void index_mark_key_fields(const uint8_t* code, uint32_t bit);

// Puts the routines above into index_key_hooks, and the overwrite check into
// index_confirm_replace.
void index_install_key_hooks();
