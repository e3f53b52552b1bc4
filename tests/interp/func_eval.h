// Test helper of the built-in function tests: compiles an expression from
// its source text, evaluates it (integers kept as I) and describes the
// outcome as ? would show it.
#pragma once
#include <string>
#include <vector>

#include "expr_assembler.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "screen/value_output.h"

struct Outcome {
  char type;          // type letter, or 'E' for an error
  std::string shown;  // what ? prints; the error number for 'E'
  ValueSlot value;
};

inline Outcome evaluate(const std::string& source, int flags = EVAL_KEEP_INTEGERS) {
  LexState lex;
  lex_init(lex, source.c_str());
  uint8_t out[256];
  int n = compile_expr(lex, out, 255);
  if (n <= 0) return {'E', "compile " + std::to_string(-n), {}};
  std::vector<uint8_t> code(out, out + n);
  code.push_back(CODE_LINE_END);
  Evaluated r = run_code(code, flags);
  if (r.error >= 0) return {'E', std::to_string(r.error), r.value};
  if (r.collected) return {'E', std::to_string(r.collected), r.value};
  char buffer[PRINT_LINE_SIZE];
  print_value_text(r.value, buffer);
  return {char(r.value.type), buffer, r.value};
}

// One row of a table of cases: the expression, the type letter and the
// shown text it must give.
struct Case {
  const char* expr;
  char type;
  std::string shown;
};

inline void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Outcome o = evaluate(c.expr);
    EXPECT_EQ(o.type, c.type) << c.expr << " gave [" << o.shown << "]";
    EXPECT_EQ(o.shown, c.shown) << c.expr;
  }
}
