// Compiled code lines: the line layout, the element bytes, code_ptr (the
// next byte every handler reads), the 256-byte command area, and the operand
// reader expr_read_token that decodes one element into a CodeToken.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interp/command_list.h"
#include "interp/keyword_list.h"

inline constexpr int COMMAND_AREA_SIZE = 256;
inline constexpr int CODE_LINE_MAX = 255;

// Element bytes of compiled lines (bytes below CODE_ELEMENT are keyword codes).
enum : uint8_t {
  CODE_ELEMENT = 0xEF,
  CODE_JUMP_IF_FALSE = 0xF0,   // keep value, jump when false (.AND.)
  CODE_JUMP_IF_TRUE = 0xF1,    // keep value, jump when true (.OR.)
  CODE_POP_JUMP_FALSE = 0xF2,  // IIF condition
  CODE_JUMP = 0xF3,
  CODE_ALIAS_REF = 0xF4,  // alias id (16), then a name element
  CODE_AREA_REF = 0xF5,   // area (8; 13 = memory variable), then a name
  CODE_ARRAY = 0xF6,      // name id (16)
  CODE_NAME = 0xF7,       // name id (16)
  CODE_INT8 = 0xF8,       // width, value (8)
  CODE_INT16 = 0xF9,      // width, value (16)
  CODE_REAL = 0xFA,       // width, decimals, double
  CODE_TEXT = 0xFB,       // length n, n bytes
  CODE_EXPR_BEGIN = 0xFC,
  CODE_EXPR_END = 0xFD,
  CODE_LINE_END = 0xFE,
};

inline constexpr uint8_t AREA_MEMVAR = 13;

enum TokenKind : uint8_t {
  TOKEN_END = 0,
  TOKEN_JUMP = 1,
  TOKEN_TEXT = 2,
  TOKEN_NAME = 4,
  TOKEN_NUMBER = 5,
  TOKEN_CODE = 6,
  TOKEN_PREFIX = 8,
  TOKEN_ARRAY = 9,
};

struct CodeToken {
  uint8_t kind;
  uint8_t width;
  uint16_t code;
  uint16_t index;
  int32_t integer;
  double real;
  char text[256];
};

extern const uint8_t* code_ptr;
extern uint8_t command_area[COMMAND_AREA_SIZE];

// Moves on whenever compiled code is written where code may already have
// run from: the program store and the DO WHILE conditions. What is made of
// such code (the quick evaluator's plans) holds while it stands.
extern uint32_t code_generation;

// The span the current line lies in. While code_ptr is inside it the reader
// refuses to read past its end (compiled files are outside input); code_ptr
// moved elsewhere by other code is read unchecked.
extern const uint8_t* code_span_begin;
extern const uint8_t* code_span_end;

// Gives code_ptr and its span back on every exit, around the running of
// code held elsewhere (a key, a filter, a relation, a saved expression).
struct CodeScope {
  CodeScope() = default;
  CodeScope(const CodeScope&) = delete;
  CodeScope& operator=(const CodeScope&) = delete;
  ~CodeScope() {
    code_ptr = ptr;
    code_span_begin = begin;
    code_span_end = end;
  }
  const uint8_t* ptr = code_ptr;
  const uint8_t* begin = code_span_begin;
  const uint8_t* end = code_span_end;
};

// Points code_ptr at a line in [begin, end).
inline void code_set(const uint8_t* line, const uint8_t* begin, const uint8_t* end) {
  code_ptr = line;
  code_span_begin = begin;
  code_span_end = end;
}
// Points code_ptr at the start of the command area.
void code_set_command_area();

uint8_t expr_read_token(CodeToken& token);
bool expr_token_is(const CodeToken& token, int code);

// Raises error 0 when fewer than n bytes remain in the checked span.
[[noreturn]] void code_need_fail();
inline void code_need(int n) {
  if (code_ptr >= code_span_begin && code_ptr < code_span_end && code_span_end - code_ptr < n) [[unlikely]]
    code_need_fail();
}
// The operand byte at code_ptr (checked), and a step over it when it is code:
// how handlers look at their clause bytes.
inline uint8_t code_peek() {
  code_need(1);
  return *code_ptr;
}
inline bool code_take(uint8_t code) {
  if (code_peek() != code) return false;
  ++code_ptr;
  return true;
}
// The text element at code_ptr into out (NUL added), stepping over it: 1,
// 0 when it does not fit in size bytes (never cut: a cut file name could
// name another file), -1 when no text stands there (nothing read).
int code_take_text(char* out, std::size_t size);

// Length of the element at p (an expression counts as one element), or 0
// when it does not fit before end.
int code_element_length(const uint8_t* p, const uint8_t* end);
// Length of the reference element at p (with an array's subscripts).
int code_reference_length(const uint8_t* p, const uint8_t* end);

// Steps over one expression at code_ptr (on its 0xFC byte or just after it)
// without running it, leaving code_ptr behind its 0xFD.
void code_skip_expression();
