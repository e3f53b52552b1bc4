// Compiled code lines and the operand reader.
#include "interp/code.h"

#include <cstring>

#include "interp/error.h"

// Holds the current position in compiled code and decodes it element by element. The token reader,
// code_skip_expression and code_take_text move the shared code_ptr forward and call code_need
// before reading operands. The two length functions instead work on a pointer and an end given by
// the caller, move nothing shared, and report 0 where the others raise an error.
const uint8_t* code_ptr = nullptr;
uint8_t command_area[COMMAND_AREA_SIZE];
const uint8_t* code_span_begin = nullptr;
const uint8_t* code_span_end = nullptr;

uint32_t code_generation = 0;

void code_set_command_area() { code_set(command_area, command_area, command_area + COMMAND_AREA_SIZE); }

void code_need_fail() { err_raise(ERR_INVALID_OPERATION); }

namespace {

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

}  // namespace

// Sets the fields its kind uses and leaves the others as they were, except width, which starts at
// 0. A prefix token covers only the alias or area, so the name behind it takes a second call.
uint8_t expr_read_token(CodeToken& token) {
  code_need(1);
  token.width = 0;
  uint8_t b = *code_ptr++;
  token.code = b;
  if (b < CODE_ELEMENT) return token.kind = TOKEN_CODE;
  switch (b) {
    case CODE_JUMP_IF_FALSE:
    case CODE_JUMP_IF_TRUE:
    case CODE_POP_JUMP_FALSE:
    case CODE_JUMP:
      code_need(1);
      token.index = *code_ptr++;
      return token.kind = TOKEN_JUMP;
    case CODE_ALIAS_REF:
      code_need(2);
      token.index = read16(code_ptr);
      code_ptr += 2;
      return token.kind = TOKEN_PREFIX;
    case CODE_AREA_REF:
      code_need(1);
      token.index = *code_ptr++;
      return token.kind = TOKEN_PREFIX;
    case CODE_ARRAY:
    case CODE_NAME:
      code_need(2);
      token.code = read16(code_ptr);
      code_ptr += 2;
      return token.kind = b == CODE_ARRAY ? TOKEN_ARRAY : TOKEN_NAME;
    case CODE_INT8:
      code_need(2);
      token.code = 1;
      token.width = code_ptr[0];
      token.integer = code_ptr[1];
      code_ptr += 2;
      return token.kind = TOKEN_NUMBER;
    case CODE_INT16:
      code_need(3);
      token.code = 1;
      token.width = code_ptr[0];
      token.integer = read16(code_ptr + 1);
      code_ptr += 3;
      return token.kind = TOKEN_NUMBER;
    case CODE_REAL:
      code_need(10);
      // Code 0 says the value is in real; the integer forms set 1.
      token.code = 0;
      token.width = code_ptr[0];
      token.index = code_ptr[1];
      // The double may lie at an unaligned address, so its bytes are copied.
      std::memcpy(&token.real, code_ptr + 2, 8);
      code_ptr += 10;
      return token.kind = TOKEN_NUMBER;
    case CODE_TEXT: {
      code_need(1);
      int n = *code_ptr++;
      code_need(n);
      token.width = uint8_t(n);
      std::memcpy(token.text, code_ptr, size_t(n));
      // n is at most 255, so the NUL fits in the 256 bytes.
      token.text[n] = 0;
      code_ptr += n;
      return token.kind = TOKEN_TEXT;
    }
    case CODE_LINE_END: return token.kind = TOKEN_END;
    default:  // 0xEF, 0xFC, 0xFD, 0xFF
      return token.kind = TOKEN_CODE;
  }
}

bool expr_token_is(const CodeToken& token, int code) {
  return token.kind == TOKEN_CODE && token.code == code;
}

void code_skip_expression() {
  code_need(1);
  if (*code_ptr == CODE_EXPR_BEGIN) ++code_ptr;
  CodeToken token;
  for (;;) {
    code_need(1);
    if (*code_ptr == CODE_EXPR_END) {
      ++code_ptr;
      return;
    }
    // Reading whole elements keeps a 0xFD inside a number or text from ending the expression
    // early.
    if (expr_read_token(token) == TOKEN_END) err_raise(ERR_INVALID_OPERATION);
  }
}

int code_element_length(const uint8_t* p, const uint8_t* end) {
  if (p >= end) return 0;
  int n;
  switch (*p) {
    case CODE_JUMP_IF_FALSE:
    case CODE_JUMP_IF_TRUE:
    case CODE_POP_JUMP_FALSE:
    case CODE_JUMP: n = 2; break;
    // Unlike the token reader, this includes the three-byte name element behind the prefix.
    case CODE_ALIAS_REF: n = 3 + 3; break;
    case CODE_AREA_REF: n = 2 + 3; break;
    case CODE_ARRAY:
    case CODE_NAME: n = 3; break;
    case CODE_INT8: n = 3; break;
    case CODE_INT16: n = 4; break;
    case CODE_REAL: n = 11; break;
    // FB 02 41 42 gives 2 + 2 = 4; a lone FB gives 2, which fails the fit test below.
    case CODE_TEXT: n = end - p >= 2 ? 2 + p[1] : 2; break;
    case CODE_EXPR_BEGIN: {
      const uint8_t* q = p + 1;
      while (q < end && *q != CODE_EXPR_END) {
        int k = code_element_length(q, end);
        if (k == 0) return 0;
        q += k;
      }
      if (q >= end) return 0;
      n = int(q + 1 - p);
      break;
    }
    default: n = 1;
  }
  return n <= end - p ? n : 0;
}

// An array's subscripts and one closing byte 3 are counted too: F6, two id bytes, FC 05 FD and 03
// give 3 + 3 + 1 = 7.
int code_reference_length(const uint8_t* p, const uint8_t* end) {
  int n = code_element_length(p, end);
  if (n == 0 || *p != CODE_ARRAY) return n;
  const uint8_t* q = p + n;
  while (q < end && (*q == CODE_EXPR_BEGIN || *q == 7)) {
    int k = code_element_length(q, end);
    if (k == 0) return 0;
    q += k;
  }
  if (q < end && *q == 3) ++q;
  return int(q - p);
}

int code_take_text(char* out, std::size_t size) {
  code_need(1);
  if (*code_ptr != CODE_TEXT) return -1;
  code_need(2);
  std::size_t n = code_ptr[1];
  code_need(int(2 + n));
  code_ptr += 2 + n;
  // A text of exactly size bytes is refused too, as the NUL needs room; code_ptr has already
  // passed it.
  if (n >= size) return 0;
  std::memcpy(out, code_ptr - n, n);
  out[n] = 0;
  return 1;
}
