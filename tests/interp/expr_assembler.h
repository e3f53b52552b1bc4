// Test helper: assembles expression code by hand (so the evaluator can be
// tested without the compiler) and evaluates it.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/eval.h"

struct ExprCode {
  std::vector<uint8_t> bytes{CODE_EXPR_BEGIN};

  ExprCode& i(uint32_t v, int width = -1) {
    if (width < 0) width = static_cast<int>(std::to_string(v).size());
    if (v <= 255) {
      bytes.insert(bytes.end(), {CODE_INT8, uint8_t(width), uint8_t(v)});
    } else {
      bytes.insert(bytes.end(), {CODE_INT16, uint8_t(width), uint8_t(v), uint8_t(v >> 8)});
    }
    return *this;
  }
  ExprCode& n(double v, int width, int decimals) {
    bytes.insert(bytes.end(), {CODE_REAL, uint8_t(width), uint8_t(decimals)});
    uint8_t raw[8];
    std::memcpy(raw, &v, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
    return *this;
  }
  ExprCode& c(const std::string& text) {
    bytes.push_back(CODE_TEXT);
    bytes.push_back(uint8_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  ExprCode& op(int code) {
    bytes.push_back(uint8_t(code));
    return *this;
  }
  ExprCode& raw(std::initializer_list<int> list) {
    for (int b : list) bytes.push_back(uint8_t(b));
    return *this;
  }
  // A jump item; returns the position of its offset byte for patch().
  size_t jump(int item) {
    bytes.push_back(uint8_t(item));
    bytes.push_back(0);
    return bytes.size() - 1;
  }
  // Points the jump at the current end.
  void patch(size_t at) { bytes[at] = uint8_t(bytes.size() - at - 1); }
  ExprCode& end() {
    bytes.push_back(CODE_EXPR_END);
    bytes.push_back(CODE_LINE_END);
    return *this;
  }
};

// Opcode numbers of the operators.
enum : int {
  // clang-format off
  OP_CONTAINS = 1, OP_MULTIPLY = 4, OP_POWER = 5, OP_ADD = 6, OP_COMMA = 7, OP_SUBTRACT = 8,
  OP_AND = 9, OP_NOT = 10, OP_OR = 11, OP_DIVIDE = 12, OP_LT = 13, OP_LE = 14, OP_NE = 15,
  OP_EQ = 16, OP_GT = 17, OP_GE = 18, OP_EXACT_EQ = 73, OP_NEGATE = 119, OP_ARGS = 120,
  OP_IIF = 153, OP_TRUE = 199, OP_FALSE = 200,
  // clang-format on
};

struct Evaluated {
  ValueSlot value{};
  int error = 0;        // raised error, -1 when none
  int collected = 0;    // returned by expr_eval_flags
  size_t consumed = 0;  // bytes behind the 0xFC read
};

inline Evaluated run_code(const std::vector<uint8_t>& code, int flags = EVAL_KEEP_INTEGERS) {
  Evaluated out;
  out.error = -1;
  code_set(code.data(), code.data(), code.data() + code.size());
  try {
    out.collected = expr_eval_flags(out.value, flags);
  } catch (const ErrorRaised& e) {
    out.error = e.number;
    eval_reset();
  }
  out.consumed = static_cast<size_t>(code_ptr - code.data());
  return out;
}

inline Evaluated run_code(ExprCode code, int flags = EVAL_KEEP_INTEGERS) {
  if (code.bytes.back() != CODE_LINE_END) code.end();
  return run_code(code.bytes, flags);
}

inline std::string text_of(const ValueSlot& v) { return std::string(v.text, v.info); }
