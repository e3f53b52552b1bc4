// Index keys as the language sees them.
#include "engine/index_keys.h"

#include <cstring>

#include "base/error_raise.h"
#include "engine/overwrite.h"
#include "interp/compiler.h"
#include "interp/eval.h"
#include "services/dictionary.h"
#include "storage/guards.h"
#include "base/set_words.h"

namespace {

// Evaluates compiled key code in the current area into value.
void eval_key(const uint8_t* code, ValueSlot& value) {
  // Keys are evaluated in the middle of other work, so the running command's own place in its code
  // must come back afterwards.
  CodeScope keep;
  ScopedValue fields(set_fields, false);  // hidden fields count
  code_set(code, code, code + INDEX_CODE_MAX);
  expr_eval(value);
}

// Compiles text into code (INDEX_CODE_MAX bytes): its length, 0 when the
// text is no single expression. Raises 124 for code that is too long.
int compile_key(const char* text, uint8_t* code) {
  LexState lex;
  lex_init(lex, text);
  uint8_t out[256];
  int n = compile_expr(lex, out, 255);
  // A valid expression followed by more text, such as "NAME, CITY", also gives 0, so a key is
  // never built from only the front part of its text.
  if (n <= 0 || lex_peek(lex) != LEX_END) return 0;
  // Only n bytes are copied, and the rest of the caller's buffer keeps what it held; key_length_of
  // clears its buffer beforehand.
  if (n >= INDEX_CODE_MAX) err_raise(ERR_KEY_TOO_COMPLEX);
  std::memcpy(code, out, size_t(n));
  return n;
}

}  // namespace

// Walks the code instruction by instruction, stepping over operands so that a data byte is not
// taken for a name. Unqualified names are marked in the current area, so the index's own area must
// be selected.
void index_mark_key_fields(const uint8_t* code, uint32_t bit) {
  const uint8_t* end = code + INDEX_CODE_MAX;
  auto mark = [bit](int area, const uint8_t* p, const uint8_t* stop) {
    if (p + 3 > stop || *p != CODE_NAME || area < 0 || area >= MAX_WORK_AREAS) return;
    int id = p[1] | p[2] << 8;
    WorkArea& a = work_areas[size_t(area)];
    if (!(a.flags & AREA_OPEN) || !a.name_map || !a.fields || id >= a.name_map_size) return;
    // The map holds field numbers from 1, with 0 for no field: a 3 here marks fields[2].
    int field = a.name_map[id];
    if (field > 0 && field <= a.field_count) a.fields[field - 1].index_mask |= bit;
  };
  for (const uint8_t* p = code; p < end && *p != CODE_EXPR_END;) {
    switch (*p) {
      // clang-format off
      case CODE_JUMP_IF_FALSE: case CODE_JUMP_IF_TRUE: case CODE_POP_JUMP_FALSE: case CODE_JUMP:
        p += 2;
        break;
      case CODE_ARRAY: case CODE_INT8: p += 3; break;
      // clang-format on
      case CODE_INT16: p += 4; break;
      case CODE_REAL: p += 11; break;
      // Opcode, length byte, then the characters: a text of 5 moves p by 7.
      case CODE_TEXT: p += p + 1 < end ? 2 + p[1] : 2; break;
      case CODE_NAME:
        mark(area_current, p, end);
        p += 3;
        break;
      // One opcode byte, one area byte and the three-byte name make 5; the alias form has a
      // two-byte id, hence 6.
      case CODE_AREA_REF:
        if (p + 1 < end) mark(p[1], p + 2, end);
        p += 5;
        break;
      case CODE_ALIAS_REF:
        if (p + 2 < end) {
          int alias = p[1] | p[2] << 8;
          if (alias < MAX_VARIABLE_NAMES) mark(name_table[size_t(alias)].flags & NAME_ALIAS_MASK, p + 3, end);
        }
        p += 6;
        break;
      default: ++p; break;
    }
  }
}

// key_length_of calls through these hooks without testing them, so this must run before a table is
// restructured.
void index_install_key_hooks() {
  index_key_hooks = IndexKeyHooks{compile_key, eval_key, index_mark_key_fields};
  index_confirm_replace = table_confirm_overwrite;
}
