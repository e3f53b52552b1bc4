// The command compiler. Source lines become CodeLines: the command code, the
// output of the command's clauses in the command table's order, 0xFE.
// Clauses may be typed in any order: the line is cut into segments at the
// words that open one of the command's clauses, and each clause routine
// compiles its own segment. Expressions become postfix code (FC .. FD).
#include "interp/compiler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/handlers.h"
#include "services/dictionary.h"
#include "interp/tables.h"

namespace {

constexpr int MAX_STACK = 24;
constexpr int MAX_FRAMES = 23;

bool is_letter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0x80 && c <= 0xAF) ||
         (c >= 0xE0 && c <= 0xF1);
}
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

unsigned char to_upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c >= 0xA0 && c <= 0xAF) return c - 0x20;  // а..п
  if (c >= 0xE0 && c <= 0xEF) return c - 0x50;  // р..я
  if (c == 0xF1) return 0xF0;                   // ё
  return c;
}

// Output with a bound: every write checks the room left.
struct Out {
  uint8_t* p;
  int room;
  int n = 0;
  bool overflow = false;
  void put(uint8_t b) {
    if (n < room) p[n] = b;
    else overflow = true;
    ++n;
  }
  void put16(int v) {
    put(uint8_t(v & 0xFF));
    put(uint8_t((v >> 8) & 0xFF));
  }
  void put_bytes(const void* data, int len) {
    for (int i = 0; i < len; ++i) put(static_cast<const uint8_t*>(data)[i]);
  }
  void put_text(const char* text, int len) {
    put(0xFB);
    put(uint8_t(len));
    put_bytes(text, len);
  }
};

// Errors inside the compiler unwind to compile_line / compile_expr.
struct CompileError {
  int number;
};
[[noreturn]] void fail(int n) { throw CompileError{n}; }

void skip_blanks(LexState& lex) {
  while (lex.src < lex.end && (*lex.src == ' ' || *lex.src == '\t')) ++lex.src;
}

bool at_comment(const LexState& lex) {
  return lex.src + 1 < lex.end && lex.src[0] == '&' && lex.src[1] == '&';
}

int read_token(LexState& lex) {
  skip_blanks(lex);
  lex.start = lex.src;
  lex.code = 0;
  lex.kw_class = 0;
  lex.text[0] = 0;
  if (lex.src >= lex.end || *lex.src == 0 || *lex.src == '\r' || *lex.src == '\n' || at_comment(lex))
    return LEX_END;
  auto c = static_cast<unsigned char>(*lex.src);
  int n = 0;
  if (is_digit(c) || (c == '.' && lex.src + 1 < lex.end && is_digit(lex.src[1]))) {
    while (lex.src < lex.end && (is_digit(*lex.src) || *lex.src == '.') && n < 255)
      lex.text[n++] = *lex.src++;
    lex.text[n] = 0;
    return LEX_NUMBER;
  }
  if (is_letter(c)) {
    while (lex.src < lex.end && (is_letter(*lex.src) || is_digit(*lex.src)) && n < 255)
      lex.text[n++] = char(to_upper(*lex.src++));
    lex.text[n] = 0;
    lex.code = uint16_t(name_find_word(lex.text, &lex.kw_class));
    return LEX_WORD;
  }
  // "[" opens a string except right behind a name (a subscript).
  bool string_start = c == '"' || c == '\'' || (c == '[' && lex.prev_kind != LEX_WORD);
  if (string_start) {
    char close = c == '[' ? ']' : char(c);
    const char* p = lex.src + 1;
    while (p < lex.end && *p && *p != close && *p != '\n') {
      if (n >= 254) fail(ERR_LINE_TOO_LONG);
      lex.text[n++] = *p++;
    }
    if (p >= lex.end || *p != close) {
      // A lone quote is no string: DELIMITED WITH ' names it bare.
      lex.text[0] = char(c);
      lex.text[1] = 0;
      ++lex.src;
      return LEX_ERROR;
    }
    lex.text[n] = 0;
    lex.src = p + 1;
    lex.code = uint16_t(n);
    return LEX_STRING;
  }
  if (c == '&') fail(ERR_SYNTAX);  // a macro left in a line compiled directly
  if (c == '.') {
    // .AND. .OR. .NOT. .T. .F. .Y. .N.
    const char* p = lex.src + 1;
    char word[8] = ".";
    int k = 1;
    while (p < lex.end && is_letter(*p) && k < 6) word[k++] = char(to_upper(*p++));
    if (p < lex.end && *p == '.' && k > 1) {
      word[k++] = '.';
      word[k] = 0;
      int code = name_find_word(word, &lex.kw_class);
      if (code && (lex.kw_class >> 8) & KIND_OPERATOR) {
        std::strcpy(lex.text, word);
        lex.code = uint16_t(code);
        lex.src = p + 1;
        return LEX_OPERATOR;
      }
    }
  }
  static const char* const two[] = {"**", "<=", ">=", "<>", "==", "->"};
  for (const char* t : two) {
    if (lex.src + 1 < lex.end && lex.src[0] == t[0] && lex.src[1] == t[1]) {
      std::memcpy(lex.text, t, 3);
      lex.src += 2;
      lex.code = uint16_t(t[0] == '-' ? KW_ARROW : name_find_word(lex.text, &lex.kw_class));
      return LEX_OPERATOR;
    }
  }
  lex.text[0] = char(c);
  lex.text[1] = 0;
  ++lex.src;
  if (std::strchr("+-*/^<>=#$(),!", c)) {
    lex.code = uint16_t(name_find_word(lex.text, &lex.kw_class));
    return LEX_OPERATOR;
  }
  return LEX_ERROR;
}

// ---- expressions ----------------------------------------------------------

void push_value(LexState& lex, int n = 1) {
  lex.depth += n;
  if (lex.depth > MAX_STACK) fail(ERR_NESTING_TOO_DEEP);
}

void put_name(Out& out, int op, const char* text) {
  out.put(uint8_t(op));
  out.put16(compiler_name_id(text));
}

void compile_or(LexState& lex, Out& out);

bool is_op(LexState& lex, int code) {
  lex_peek(lex);
  return lex.kind == LEX_OPERATOR && lex.code == code;
}

void expect_op(LexState& lex, int code) {
  if (!is_op(lex, code)) fail(ERR_SYNTAX);
  lex_next(lex);
}

void open_frame(LexState& lex, Out& out) {
  out.put(KW_ARGS);
  if (++lex.frames > MAX_FRAMES) fail(ERR_NESTING_TOO_DEEP);
}

// Arguments up to the closing bracket; returns their count.
int compile_arguments(LexState& lex, Out& out, int close) {
  int count = 0;
  if (lex_peek(lex) == LEX_OPERATOR && lex.code == close) {
    lex_next(lex);
    return 0;
  }
  if (close == 0 && lex.kind == LEX_OPERATOR && lex.text[0] == ']') {
    lex_next(lex);
    return 0;
  }
  for (;;) {
    compile_or(lex, out);
    ++count;
    lex_next(lex);
    if (lex.kind == LEX_OPERATOR && lex.code == KW_COMMA) continue;
    if (close == 0 ? (lex.kind == LEX_ERROR && lex.text[0] == ']')
                   : (lex.kind == LEX_OPERATOR && lex.code == close))
      return count;
    fail(ERR_SYNTAX);
  }
}

// Patches the offset byte at `at` to jump to the current end.
void patch_jump(Out& out, int at) {
  int d = out.n - (at + 1);
  if (d > 255) fail(ERR_CODE_TOO_LONG);
  if (at < out.room) out.p[at] = uint8_t(d);
}

void compile_iif(LexState& lex, Out& out) {
  open_frame(lex, out);
  int base = lex.depth;
  compile_or(lex, out);
  expect_op(lex, KW_COMMA);
  out.put(CODE_POP_JUMP_FALSE);
  int j1 = out.n;
  out.put(0);
  lex.depth = base;
  compile_or(lex, out);
  expect_op(lex, KW_COMMA);
  out.put(CODE_JUMP);
  int j2 = out.n;
  out.put(0);
  patch_jump(out, j1);
  lex.depth = base;
  compile_or(lex, out);
  expect_op(lex, KW_CLOSE_PAREN);
  patch_jump(out, j2);
  out.put(KW_IIF);
  --lex.frames;
}

void compile_call(LexState& lex, Out& out, const char* name, uint16_t code, uint16_t kw_class) {
  lex_next(lex);  // "("
  int base = lex.depth;
  bool builtin = code != 0 && ((kw_class >> 8) & KIND_FUNCTION);
  if (builtin && code == KW_IIF) {
    compile_iif(lex, out);
  } else {
    open_frame(lex, out);
    int count = compile_arguments(lex, out, KW_CLOSE_PAREN);
    if (builtin) {
      int argc = kw_class & 0xFF;
      bool exact = (kw_class >> 8) & KIND_EXACT_ARGC;
      if (exact ? count != argc : count < argc) fail(ERR_SYNTAX);
      out.put(uint8_t(code));
    } else {
      put_name(out, CODE_ARRAY, name);
    }
    --lex.frames;
  }
  lex.depth = base;
  push_value(lex);
}

void compile_number(LexState& lex, Out& out) {
  const char* t = lex.text;
  int len = int(std::strlen(t));
  const char* dot = std::strchr(t, '.');
  if (dot && std::strchr(dot + 1, '.')) fail(ERR_SYNTAX);
  if (!dot && len <= 5) {
    long v = std::strtol(t, nullptr, 10);
    if (v <= 255) {
      out.put(CODE_INT8);
      out.put(uint8_t(len));
      out.put(uint8_t(v));
      return;
    }
    if (v <= 65535) {
      out.put(CODE_INT16);
      out.put(uint8_t(len));
      out.put16(int(v));
      return;
    }
  }
  double v = std::strtod(t, nullptr);
  out.put(CODE_REAL);
  out.put(uint8_t(len > 255 ? 255 : len));
  out.put(uint8_t(dot ? len - int(dot - t) - 1 : 0));
  out.put_bytes(&v, 8);
}

// A name followed by "->": M-> is a memory variable, A-> to J-> the areas
// 1 to 10, anything else an alias.
void compile_qualified(LexState& lex, Out& out, const char* prefix) {
  lex_next(lex);  // "->"
  if (lex_next(lex) != LEX_WORD) fail(ERR_SYNTAX);
  size_t n = std::strlen(prefix);
  if (n == 1 && prefix[0] == 'M') {
    out.put(CODE_AREA_REF);
    out.put(AREA_MEMVAR);
  } else if (n == 1 && prefix[0] >= 'A' && prefix[0] <= 'J') {
    out.put(CODE_AREA_REF);
    out.put(uint8_t(prefix[0] - 'A' + 1));
  } else {
    out.put(CODE_ALIAS_REF);
    out.put16(compiler_name_id(prefix));
  }
  put_name(out, CODE_NAME, lex.text);
}

void compile_primary(LexState& lex, Out& out) {
  int kind = lex_next(lex);
  if (kind == LEX_NUMBER) {
    compile_number(lex, out);
    push_value(lex);
    return;
  }
  if (kind == LEX_STRING) {
    out.put_text(lex.text, lex.code);
    push_value(lex);
    return;
  }
  if (kind == LEX_OPERATOR) {
    if (lex.code == KW_OPEN_PAREN) {
      compile_or(lex, out);
      expect_op(lex, KW_CLOSE_PAREN);
      return;
    }
    if (lex.code == KW_TRUE || lex.code == KW_FALSE) {
      out.put(uint8_t(lex.code));
      push_value(lex);
      return;
    }
    if (lex.text[0] == '$' && lex.text[1] == 0) {
      out.put(KW_ARGS);
      out.put(uint8_t(lex.dollar_code));
      push_value(lex);
      return;
    }
    fail(ERR_SYNTAX);
  }
  if (kind != LEX_WORD) fail(ERR_SYNTAX);
  char name[256];
  std::strcpy(name, lex.text);
  uint16_t code = lex.code, kw_class = lex.kw_class;
  const char* after = lex.src;
  if (after < lex.end && *after == '(') {
    compile_call(lex, out, name, code, kw_class);
    return;
  }
  if (after < lex.end && *after == '[') {
    ++lex.src;
    int base = lex.depth;
    open_frame(lex, out);
    compile_arguments(lex, out, 0);
    put_name(out, CODE_ARRAY, name);
    --lex.frames;
    lex.depth = base;
    push_value(lex);
    return;
  }
  if (is_op(lex, KW_ARROW)) {
    compile_qualified(lex, out, name);
    push_value(lex);
    return;
  }
  put_name(out, CODE_NAME, name);
  push_value(lex);
}

void compile_unary(LexState& lex, Out& out) {
  if (is_op(lex, KW_MINUS)) {
    lex_next(lex);
    compile_unary(lex, out);
    out.put(KW_NEGATE);
    return;
  }
  if (is_op(lex, KW_PLUS)) {
    lex_next(lex);
    compile_unary(lex, out);
    return;
  }
  compile_primary(lex, out);
}

using Level = void (*)(LexState&, Out&);

// One left-associative level of binary operators.
template <Level next, int... codes> void binary_level(LexState& lex, Out& out) {
  next(lex, out);
  for (;;) {
    lex_peek(lex);
    if (lex.kind != LEX_OPERATOR || ((lex.code != codes) && ...)) return;
    uint8_t op = uint8_t(lex.code);
    lex_next(lex);
    next(lex, out);
    out.put(op);
    --lex.depth;
  }
}

void compile_power(LexState& lex, Out& out) { binary_level<compile_unary, KW_POWER>(lex, out); }
void compile_product(LexState& lex, Out& out) {
  binary_level<compile_power, KW_MULTIPLY, KW_DIVIDE>(lex, out);
}
void compile_sum(LexState& lex, Out& out) { binary_level<compile_product, KW_PLUS, KW_MINUS>(lex, out); }
void compile_comparison(LexState& lex, Out& out) {
  binary_level<compile_sum, KW_LESS, KW_LESS_EQUAL, KW_NOT_EQUAL, KW_EQUAL, KW_GREATER, KW_GREATER_EQUAL,
               KW_EXACT_EQUAL, KW_CONTAINS>(lex, out);
}

void compile_not(LexState& lex, Out& out) {
  if (is_op(lex, KW_NOT)) {
    lex_next(lex);
    compile_not(lex, out);
    out.put(KW_NOT);
    return;
  }
  compile_comparison(lex, out);
}

// .AND. and .OR. with their short-circuit jumps past the right operand.
template <Level next, int op, int jump> void logical_level(LexState& lex, Out& out) {
  next(lex, out);
  while (is_op(lex, op)) {
    lex_next(lex);
    out.put(uint8_t(jump));
    int at = out.n;
    out.put(0);
    next(lex, out);
    out.put(uint8_t(op));
    --lex.depth;
    patch_jump(out, at);
  }
}

void compile_and(LexState& lex, Out& out) {
  logical_level<compile_not, KW_AND, CODE_JUMP_IF_FALSE>(lex, out);
}
void compile_or(LexState& lex, Out& out) { logical_level<compile_and, KW_OR, CODE_JUMP_IF_TRUE>(lex, out); }

// FC expr FD, or nothing when no expression starts here.
bool expression(LexState& lex, Out& out) {
  int kind = lex_peek(lex);
  if (kind == LEX_END) return false;
  lex.depth = 0;
  lex.frames = 0;
  out.put(CODE_EXPR_BEGIN);
  compile_or(lex, out);
  out.put(CODE_EXPR_END);
  return true;
}

void require_expression(LexState& lex, Out& out) {
  if (!expression(lex, out)) fail(ERR_SYNTAX);
}

// ---- references and names ---------------------------------------------------

// A storage place: name, M->name, A->name, alias->name, or name[subscripts].
void reference(LexState& lex, Out& out) {
  if (lex_next(lex) != LEX_WORD) fail(ERR_SYNTAX);
  char name[256];
  std::strcpy(name, lex.text);
  if (lex.src < lex.end && (*lex.src == '[' || *lex.src == '(')) {
    bool square = *lex.src == '[';
    ++lex.src;
    lex.prev_kind = LEX_OPERATOR;
    put_name(out, CODE_ARRAY, name);
    for (;;) {
      out.put(CODE_EXPR_BEGIN);
      lex.depth = lex.frames = 0;
      compile_or(lex, out);
      out.put(CODE_EXPR_END);
      lex_next(lex);
      if (lex.kind == LEX_OPERATOR && lex.code == KW_COMMA) {
        out.put(KW_COMMA);
        continue;
      }
      bool closed = square ? (lex.text[0] == ']') : (lex.kind == LEX_OPERATOR && lex.code == KW_CLOSE_PAREN);
      if (!closed) fail(ERR_SYNTAX);
      break;
    }
    out.put(KW_CLOSE_PAREN);
    return;
  }
  if (is_op(lex, KW_ARROW)) {
    compile_qualified(lex, out, name);
    return;
  }
  put_name(out, CODE_NAME, name);
}

// item, then more items behind commas, each comma written as its code.
void comma_list(LexState& lex, Out& out, void (*item)(LexState&, Out&)) {
  item(lex, out);
  while (is_op(lex, KW_COMMA)) {
    lex_next(lex);
    out.put(KW_COMMA);
    item(lex, out);
  }
}

void reference_list(LexState& lex, Out& out) { comma_list(lex, out, reference); }

// A file, program or alias name: everything up to a blank, or a quoted text.
void name_text(LexState& lex, Out& out) {
  if (lex_name(lex) != LEX_NAME) fail(ERR_SYNTAX);
  out.put_text(lex.text, int(std::strlen(lex.text)));
}

void name_list(LexState& lex, Out& out) { comma_list(lex, out, name_text); }

void expression_list(LexState& lex, Out& out) { comma_list(lex, out, require_expression); }

// An item that is only a storage place is written as a reference (DO and
// CALL pass it by reference); anything else as an expression.
void expression_or_reference(LexState& lex, Out& out) {
  if (lex_peek(lex) == LEX_WORD && !(lex.src < lex.end && *lex.src == '(')) {
    LexState saved = lex;
    Out saved_out = out;
    reference(lex, out);
    int kind = lex_peek(lex);
    if (kind == LEX_END || (kind == LEX_OPERATOR && lex.code == KW_COMMA)) return;
    lex = saved;
    out = saved_out;
  }
  require_expression(lex, out);
}

void item_list(LexState& lex, Out& out) { comma_list(lex, out, expression_or_reference); }

// The delimiter of DELIMITED WITH: the next run of characters up to a blank.
void delimiter_text(LexState& lex, Out& out) {
  if (lex.pending) {
    lex.src = lex.start;
    lex.pending = false;
  }
  skip_blanks(lex);
  const char* p = lex.src;
  while (lex.src < lex.end && *lex.src != ' ' && *lex.src != '\t' && *lex.src != '\r' && *lex.src != '\n')
    ++lex.src;
  int n = int(lex.src - p);
  if (n == 0) fail(ERR_SYNTAX);
  // A quoted character names what is inside; a character alone, itself.
  char close = *p == '[' ? ']' : *p;
  bool quoted = n >= 2 && (*p == '"' || *p == '\'' || *p == '[') && lex.src[-1] == close;
  if (quoted && n == 2) fail(ERR_SYNTAX);
  if (quoted) out.put_text(p + 1, n - 2);
  else out.put_text(p, n);
}

// The rest of the segment as one text element (blanks in front dropped).
void rest_text(LexState& lex, Out& out) {
  if (lex.pending) {
    lex.src = lex.start;
    lex.pending = false;
  }
  skip_blanks(lex);
  const char* e = lex.src;
  while (e < lex.end && *e && *e != '\r' && *e != '\n') ++e;
  while (e > lex.src && (e[-1] == ' ' || e[-1] == '\t')) --e;
  const char* b = lex.src;
  // FIND's literal may be quoted (to keep blanks): the key is what is inside.
  if (lex.command == CMD_FIND && e - b >= 2 && (*b == '"' || *b == '\'') && e[-1] == *b) {
    ++b;
    --e;
  }
  int n = int(e - b);
  if (n > 254) fail(ERR_LINE_TOO_LONG);
  out.put_text(b, n);
  lex.src = lex.end;
}

bool at_end(LexState& lex) { return lex_peek(lex) == LEX_END; }

void expect_end(LexState& lex) {
  if (!at_end(lex)) fail(ERR_SYNTAX);
}

// The keyword `code` must stand next; its code is written.
void expect_word(LexState& lex, Out& out, int code) {
  if (lex_next(lex) != LEX_WORD || lex.code != code) fail(ERR_SYNTAX);
  out.put(uint8_t(code));
}

// A keyword of any kind must stand next; its code is written.
void expect_any_word(LexState& lex, Out& out) {
  if (lex_next(lex) != LEX_WORD || lex.code == 0) fail(ERR_SYNTAX);
  out.put(uint8_t(lex.code));
}

// SDF's and DELIMITED's [WITH text | WITH BLANK].
void delimiter_with(LexState& lex, Out& out) {
  if (lex_take_word(lex, out, KW_WITH) && !lex_take_word(lex, out, KW_BLANK)) delimiter_text(lex, out);
}

// ---- clause descriptions --------------------------------------------------

bool has_introducer(const ClauseEntry& c) { return c.introducers[0] != 0; }

bool opens(const ClauseEntry& c, int code) {
  for (uint8_t k : c.introducers)
    if (k && k == code) return true;
  return false;
}

// Compiles one clause of a known shape from lex into out.
void compile_shape(int clause, LexState& lex, Out& out) {
  const ClauseEntry& c = clause_table[clause];
  if (has_introducer(c)) {
    lex_next(lex);
    out.put(uint8_t(lex.code));
  }
  switch (c.shape) {
    case SH_EXPR: require_expression(lex, out); break;
    case SH_EXPR_OPT: expression(lex, out); break;
    case SH_EXPR_LIST: expression_list(lex, out); break;
    case SH_REF: reference(lex, out); break;
    case SH_REF_LIST: reference_list(lex, out); break;
    case SH_NAME: name_text(lex, out); break;
    case SH_NAME_LIST:
      lex_take_word(lex, out, KW_TO);
      name_list(lex, out);
      break;
    case SH_KEYWORD: break;
    case SH_ONE_WORD: expect_any_word(lex, out); break;
    case SH_REST: rest_text(lex, out); break;
    case SH_NOTHING: break;
    case SH_SCOPE: {
      int code = lex.code;
      if (code == KW_NEXT || code == KW_RECORD) require_expression(lex, out);
      break;
    }
    case SH_WHOLE: fail(ERR_SYNTAX);
  }
}

// ---- clause framework -------------------------------------------------------

struct Segment {
  const char* begin = nullptr;
  const char* end = nullptr;
};

// Cuts [begin, end) at the words that open one of the given clauses.
// Segment 0 is the text before the first such word.
int split_infos(const ClauseEntry* const* infos, int n_infos, const char* begin, const char* end,
                Segment* segments, int* owner, int max) {
  LexState lex;
  lex_init(lex, begin, end);
  int count = 1;
  segments[0] = {begin, end};
  owner[0] = -1;
  int parens = 0;
  for (;;) {
    int kind = lex_next(lex);
    if (kind == LEX_END) break;
    if (kind == LEX_OPERATOR && lex.code == KW_OPEN_PAREN) ++parens;
    if (kind == LEX_OPERATOR && lex.code == KW_CLOSE_PAREN) --parens;
    if (kind != LEX_WORD || parens != 0 || lex.code == 0) continue;
    // A word that is also a function, called here (REPLICATE shares its
    // code with REPLACE), opens no clause.
    if (((lex.kw_class >> 8) & KIND_FUNCTION) && lex.src < lex.end && *lex.src == '(') continue;
    for (int i = 0; i < n_infos; ++i) {
      if (!opens(*infos[i], lex.code)) continue;
      if (count >= max) fail(ERR_SYNTAX);
      segments[count - 1].end = lex.start;
      segments[count] = {lex.start, end};
      owner[count] = i;
      ++count;
      break;
    }
  }
  return count;
}

int split_segments(const uint8_t* clauses, const char* begin, const char* end, Segment* segments, int* owner,
                   int max) {
  const ClauseEntry* infos[COMMAND_CLAUSES];
  int n = 0;
  while (n < COMMAND_CLAUSES && clauses[n]) {
    infos[n] = &clause_table[clauses[n]];
    ++n;
  }
  return split_infos(infos, n, begin, end, segments, owner, max);
}

// Calls a clause routine on lex, adding its bytes to out.
int call_clause(int clause, LexState& lex, Out& out) {
  lex.clause = clause;
  int room = out.room - out.n;
  int n = clause_table[clause].routine(lex, out.p + (room > 0 ? out.n : out.room), room > 0 ? room : 0);
  if (n < 0) fail(-n);
  out.n += n;
  if (out.n > out.room) out.overflow = true;
  return n;
}

// Where the text a clause routine left unread starts.
const char* unread(LexState& lex) {
  if (lex_peek(lex) == LEX_END) return nullptr;
  return lex.start;
}

void compile_clauses(int command, const uint8_t* clauses, uint8_t required, LexState& whole, Out& out) {
  if (whole.pending) {
    whole.src = whole.start;
    whole.pending = false;
  }
  int clause_count = 0;
  while (clause_count < COMMAND_CLAUSES && clauses[clause_count]) ++clause_count;
  // A command with one clause of its own routine hands it the whole rest,
  // and so does one whose only clause is the rest of the line as text (RUN
  // keeps its "&", FIND its blanks): nothing there is a clause word.
  bool rest_only = clause_count == 1 && clause_table[clauses[0]].shape == SH_REST &&
                   !has_introducer(clause_table[clauses[0]]);
  if (clause_count == 0 || (clause_count == 1 && clause_table[clauses[0]].shape == SH_WHOLE) || rest_only) {
    if (clause_count == 1 && call_clause(clauses[0], whole, out) == 0 && (required & 1)) fail(ERR_SYNTAX);
    // Programs often carry a remark behind ENDDO, ENDIF and ENDCASE.
    if (command == CMD_ENDCASE || command == CMD_ENDDO || command == CMD_ENDIF) return;
    expect_end(whole);
    return;
  }
  Segment segments[24];
  int owner[24];
  int count = split_segments(clauses, whole.src, whole.end, segments, owner, 24);
  // Pass 1: the clauses with an opening word, each from its segment. What a
  // clause leaves unread belongs to the clauses without one (REPLACE NEXT 5
  // a WITH 1: "a WITH 1" follows the scope).
  uint8_t parts[COMMAND_CLAUSES][256];
  int part_length[COMMAND_CLAUSES] = {};
  bool present[COMMAND_CLAUSES] = {};
  char positional[600];
  int pos_n = int(segments[0].end - segments[0].begin);
  std::memcpy(positional, segments[0].begin, size_t(pos_n));
  for (int s = 1; s < count; ++s) {
    int i = owner[s];
    if (present[i]) fail(ERR_SYNTAX);  // the same clause twice
    present[i] = true;
    LexState lex;
    lex_init(lex, segments[s].begin, segments[s].end);
    lex.command = whole.command;
    Out part{parts[i], 255};
    call_clause(clauses[i], lex, part);
    if (part.overflow) fail(ERR_CODE_TOO_LONG);
    part_length[i] = part.n;
    if (const char* rest = unread(lex)) {
      int n = int(segments[s].end - rest);
      if (pos_n + n + 1 >= int(sizeof positional)) fail(ERR_LINE_TOO_LONG);
      positional[pos_n++] = ' ';
      std::memcpy(positional + pos_n, rest, size_t(n));
      pos_n += n;
    }
  }
  // Pass 2: everything in the command table's order; the clauses without an
  // opening word read the positional text one after the other.
  LexState pos;
  lex_init(pos, positional, positional + pos_n);
  pos.command = whole.command;
  for (int i = 0; i < clause_count; ++i) {
    int clause = clauses[i];
    int n = 0;
    if (has_introducer(clause_table[clause])) {
      out.put_bytes(parts[i], part_length[i]);
      n = part_length[i];
    } else if (clause_table[clause].shape != SH_NOTHING && !at_end(pos)) {
      if (pos.pending) {
        pos.src = pos.start;
        pos.pending = false;
      }
      n = call_clause(clause, pos, out);
    }
    if (n == 0 && (required & (1 << i))) fail(ERR_SYNTAX);
  }
  expect_end(pos);
  whole.src = whole.end;
}

// Runs a clause body with bounded output; returns bytes or -n.
template <typename Body> int run_clause(LexState& lex, uint8_t* dest, int room, Body body) {
  Out out{dest, room};
  try {
    body(lex, out);
  } catch (const CompileError& e) {
    return -e.number;
  }
  if (out.overflow) return -ERR_CODE_TOO_LONG;
  return out.n;
}

// Steps over a parenthesised subscript list, quotes included; nullptr when
// it does not close on the line.
const char* skip_parentheses(const char* p) {
  int depth = 0;
  char quote = 0;
  for (; *p; ++p) {
    if (quote) {
      if (*p == quote) quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '(') {
      ++depth;
    } else if (*p == ')' && --depth == 0) {
      return p + 1;
    }
  }
  return nullptr;
}

// An assignment line: ref = expr. "a(2) = x" is an array element unless the
// word is a command ("DO f(2)" never reaches here, "IF(x) = 1" stays an IF).
bool looks_like_assignment(const char* p) {
  if (!is_letter(*p)) return false;
  const char* name = p;
  while (is_letter(*p) || is_digit(*p)) ++p;
  if ((p[0] == '-' && p[1] == '>') || *p == '[') return true;  // M->x = ..., a[1] = ...
  if (*p == '(') {
    char word[16] = {};
    size_t n = std::min<size_t>(size_t(p - name), sizeof word - 1);
    for (size_t i = 0; i < n; ++i) word[i] = char(to_upper(name[i]));
    uint8_t required = 0;
    const uint8_t* clauses = nullptr;
    if (name_find_command(word, &required, nullptr, &clauses) != 0) return false;
    p = skip_parentheses(p);
    if (!p) return false;
  }
  while (*p == ' ' || *p == '\t') ++p;
  return *p == '=' && p[1] != '=';
}

void compile_assignment(LexState& lex, Out& out) {
  out.put(CMD_ASSIGN);
  reference(lex, out);
  expect_op(lex, KW_EQUAL);
  out.put(KW_EQUAL);
  require_expression(lex, out);
  expect_end(lex);
}

// TEXT-block lines: [FB n text]; ENDTEXT ends the block.
int compile_text_block_line(const char* p, const char* end, Out& out) {
  const char* q = p;
  while (q < end && (*q == ' ' || *q == '\t')) ++q;
  char word[8] = {};
  int k = 0;
  while (q < end && is_letter(*q) && k < 7) word[k++] = char(to_upper(*q++));
  if (k >= 4 && std::strncmp("ENDTEXT", word, size_t(k)) == 0 && (q >= end || !is_letter(*q))) {
    text_block_open = false;
    out.put(CMD_ENDTEXT);
    out.put(CODE_LINE_END);
    return out.n;
  }
  int n = int(end - p);
  out.put_text(p, n);
  return out.n;
}

int compile_line_body(const char* source, Out& out) {
  const char* end = source + std::strlen(source);
  while (end > source && (end[-1] == '\n' || end[-1] == '\r')) --end;
  if (end - source > 255) return -ERR_LINE_TOO_LONG;
  if (text_block_open) return compile_text_block_line(source, end, out);
  const char* p = source;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p == '*' || (p[0] == '&' && p + 1 < end && p[1] == '&')) {
    out.put(CMD_NOTE);
    out.put(CODE_LINE_END);
    return out.n;
  }
  LexState lex;
  lex_init(lex, p, end);
  char word[256];
  int command = 0;
  uint8_t required = 0;
  const uint8_t* clauses = nullptr;
  if (*p == '?' || *p == '@' || *p == '!') {
    int len = (p[0] == '?' && p + 1 < end && p[1] == '?') ? 2 : 1;
    std::memcpy(word, p, size_t(len));
    word[len] = 0;
    lex.src = p + len;
    command = name_find_command(word, &required, nullptr, &clauses);
  } else if (looks_like_assignment(p)) {
    compile_assignment(lex, out);
    out.put(CODE_LINE_END);
    return out.n;
  } else {
    if (lex_next(lex) != LEX_WORD) return -ERR_SYNTAX;
    std::strcpy(word, lex.text);
    lex.pending = false;
    command = name_find_command(word, &required, nullptr, &clauses);
    if (command == 0 || command == CMD_ASSIGN) return -ERR_SYNTAX;
  }
  if (command == CMD_NOTE) {
    out.put(CMD_NOTE);
    out.put(CODE_LINE_END);
    return out.n;
  }
  uint8_t own[COMMAND_CLAUSES + 1];
  std::memcpy(own, clauses, sizeof own);
  out.put(uint8_t(command));
  lex.command = command;
  compile_clauses(command, own, required, lex, out);
  out.put(CODE_LINE_END);
  if (command == CMD_TEXT) text_block_open = true;
  return out.n;
}

// Compiles the sub-expression of one keyword into its own buffer.
struct Part {
  uint8_t bytes[256];
  int n = 0;
};

void keyword_expr_into(LexState& l, Part& part, int code) {
  Out o{part.bytes, 255};
  o.put(uint8_t(code));
  require_expression(l, o);
  if (o.overflow) fail(ERR_CODE_TOO_LONG);
  part.n = o.n;
}

void coordinates(LexState& l, Out& o) {
  l.dollar_code = 208;
  require_expression(l, o);
  expect_op(l, KW_COMMA);
  o.put(KW_COMMA);
  l.dollar_code = 209;
  require_expression(l, o);
  l.dollar_code = 208;
}

// SAY's and GET's options, written in the fixed order the handlers read.
void at_options(LexState& l, Out& o, bool get) {
  Part function, picture, range, valid;
  for (;;) {
    if (lex_next_is_word(l, KW_FUNCTION)) {
      lex_next(l);
      keyword_expr_into(l, function, KW_FUNCTION);
    } else if (lex_next_is_word(l, KW_PICTURE)) {
      lex_next(l);
      keyword_expr_into(l, picture, KW_PICTURE);
    } else if (get && lex_next_is_word(l, KW_RANGE)) {
      lex_next(l);
      Out r{range.bytes, 255};
      r.put(KW_RANGE);
      if (!is_op(l, KW_COMMA)) expression(l, r);
      if (is_op(l, KW_COMMA)) {
        lex_next(l);
        r.put(KW_COMMA);
        expression(l, r);
      }
      if (r.overflow) fail(ERR_CODE_TOO_LONG);
      range.n = r.n;
    } else if (get && lex_next_is_word(l, KW_VALID)) {
      lex_next(l);
      keyword_expr_into(l, valid, KW_VALID);
    } else {
      break;
    }
  }
  for (Part* p : {&function, &picture, &range, &valid}) o.put_bytes(p->bytes, p->n);
}

void compile_at(LexState& l, Out& o) {
  coordinates(l, o);
  while (!at_end(l)) {
    if (lex_next(l) != LEX_WORD) fail(ERR_SYNTAX);
    int code = l.code;
    switch (code) {
      case KW_SAY:
        o.put(KW_SAY);
        require_expression(l, o);
        at_options(l, o, false);
        break;
      case KW_GET:
        o.put(KW_GET);
        reference(l, o);
        at_options(l, o, true);
        break;
      case KW_CLEAR:
        o.put(KW_CLEAR);
        if (lex_take_word(l, o, KW_TO)) coordinates(l, o);
        break;
      case KW_TO:
        o.put(KW_TO);
        coordinates(l, o);
        if (!lex_take_word(l, o, KW_DOUBLE) && lex_take_word(l, o, KW_BOX)) require_expression(l, o);
        break;
      case KW_PROMPT:
        o.put(KW_PROMPT);
        require_expression(l, o);
        if (lex_take_word(l, o, KW_MESSAGE)) require_expression(l, o);
        break;
      default: fail(ERR_SYNTAX);
    }
  }
}

// APPEND FROM's options in the order typed.
void append_options(LexState& l, Out& o) {
  while (!at_end(l)) {
    if (lex_next(l) != LEX_WORD) fail(ERR_SYNTAX);
    int code = l.code;
    switch (code) {
      case KW_FIELDS:
        o.put(KW_FIELDS);
        reference_list(l, o);
        break;
      case KW_FOR:
      case KW_WHILE:
        o.put(uint8_t(code));
        require_expression(l, o);
        break;
      case KW_TYPEAHEAD:  // TYPE
      case KW_SDF: o.put(uint8_t(code)); break;
      case KW_DELIMITED:
        o.put(KW_DELIMITED);
        delimiter_with(l, o);
        break;
      default: fail(ERR_SYNTAX);
    }
  }
}

// DISPLAY / LIST records: scope, FOR, WHILE, then OFF, TO PRINTER, FIELDS
// and the items, whatever order they were typed in.
void compile_display_rest(LexState& l, Out& o, const uint8_t*) {
  if (l.pending) {
    l.src = l.start;
    l.pending = false;
  }
  static const ClauseEntry off = {nullptr, SH_KEYWORD, {KW_OFF}};
  static const ClauseEntry to = {nullptr, SH_WHOLE, {KW_TO}};
  static const ClauseEntry fields = {nullptr, SH_WHOLE, {KW_FIELDS}};
  const ClauseEntry* infos[] = {
      &clause_table[CL_SCOPE], &clause_table[CL_FOR], &clause_table[CL_WHILE], &off, &to, &fields};
  const int codes[] = {CL_SCOPE, CL_FOR, CL_WHILE, 0, 0, 0};
  Segment segments[24];
  int owner[24];
  int count = split_infos(infos, 6, l.src, l.end, segments, owner, 24);
  bool used[24] = {};
  char items[600];
  int items_n = int(segments[0].end - segments[0].begin);
  std::memcpy(items, segments[0].begin, size_t(items_n));
  for (int i = 0; i < 6; ++i) {
    for (int s = 1; s < count; ++s) {
      if (owner[s] != i || used[s]) continue;
      used[s] = true;
      LexState part;
      lex_init(part, segments[s].begin, segments[s].end);
      if (codes[i]) {
        compile_shape(codes[i], part, o);
      } else {
        lex_next(part);
        o.put(uint8_t(part.code));
        if (i == 4) {
          expect_word(part, o, KW_PRINTER);
        } else if (i == 5) {
          expression_list(part, o);
        }
      }
      // Items typed after another clause (LIST NEXT 2 a, b).
      if (const char* rest = unread(part)) {
        int n = int(segments[s].end - rest);
        if (items_n + n + 1 >= int(sizeof items)) fail(ERR_LINE_TOO_LONG);
        items[items_n++] = ' ';
        std::memcpy(items + items_n, rest, size_t(n));
        items_n += n;
      }
      break;
    }
  }
  LexState rest;
  lex_init(rest, items, items + items_n);
  if (!at_end(rest)) expression_list(rest, o);
  expect_end(rest);
  for (int s = 1; s < count; ++s)
    if (!used[s]) fail(ERR_SYNTAX);
  l.src = l.end;
}

}  // namespace

// ---- lexer interface ------------------------------------------------------

void lex_init(LexState& lex, const char* text, const char* end) {
  lex.src = lex.start = text;
  lex.end = end ? end : text + std::strlen(text);
  lex.kind = lex.prev_kind = LEX_NONE;
  lex.pending = false;
  lex.code = lex.kw_class = 0;
  lex.text[0] = 0;
}

int lex_next(LexState& lex) {
  if (lex.pending) {
    lex.pending = false;
    return lex.kind;
  }
  lex.prev_kind = lex.kind;
  lex.kind = uint8_t(read_token(lex));
  return lex.kind;
}

int lex_peek(LexState& lex) {
  if (!lex.pending) {
    lex_next(lex);
    lex.pending = true;
  }
  return lex.kind;
}

void lex_unget(LexState& lex) { lex.pending = true; }

int lex_name(LexState& lex) {
  if (lex.pending) {
    lex.pending = false;
    lex.src = lex.start;  // read the name again as raw text
  }
  skip_blanks(lex);
  lex.start = lex.src;
  int n = 0;
  if (lex.src < lex.end && (*lex.src == '"' || *lex.src == '\'')) {
    char close = *lex.src++;
    while (lex.src < lex.end && *lex.src != close && n < 254) lex.text[n++] = *lex.src++;
    if (lex.src >= lex.end) fail(ERR_SYNTAX);
    ++lex.src;
  } else {
    while (lex.src < lex.end && *lex.src && *lex.src != ' ' && *lex.src != '\t' && *lex.src != ',' &&
           *lex.src != '\r' && *lex.src != '\n' && n < 254) {
      if (*lex.src == '&') fail(ERR_SYNTAX);
      lex.text[n++] = *lex.src++;
    }
  }
  lex.text[n] = 0;
  lex.kind = n ? LEX_NAME : LEX_END;
  return lex.kind;
}

bool lex_next_is_word(LexState& lex, int code) { return lex_peek(lex) == LEX_WORD && lex.code == code; }

int lex_expect_keyword(int code, LexState& lex, uint8_t* out) {
  if (lex_next_is_word(lex, code)) {
    lex_next(lex);
    *out = uint8_t(code);
    return 1;
  }
  return 0;
}

int compile_expr(LexState& lex, uint8_t* out, int room) {
  return run_clause(lex, out, room, [](LexState& l, Out& o) { expression(l, o); });
}

int compile_line(const char* source, uint8_t* out, int room) {
  if (room > CODE_LINE_MAX) room = CODE_LINE_MAX;
  bool text_block = text_block_open;
  Out o{out, room};
  int n;
  try {
    n = compile_line_body(source, o);
  } catch (const CompileError& e) {
    text_block_open = text_block;
    return -e.number;
  }
  if (n < 0) return n;
  if (o.overflow) {
    text_block_open = text_block;
    return -ERR_CODE_TOO_LONG;
  }
  return o.n;
}

namespace {

// RUN and ! hand the rest of their line to the host as typed: it holds no
// comment, and its "&" are the host's.
bool run_line(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p < end && *p == '!') return true;
  if (end - p < 3 || to_upper(p[0]) != 'R' || to_upper(p[1]) != 'U' || to_upper(p[2]) != 'N') return false;
  p += 3;
  if (p < end && *p != ' ' && *p != '\t') return false;
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  return p == end || *p != '=';  // RUN = 1 stores into a variable
}

}  // namespace

size_t compile_comment_start(const char* text, size_t length) {
  const char* end = text + length;
  if (run_line(text, end)) return length;
  char close = 0;
  bool after_name = false;  // "[" right behind a name is a subscript
  for (const char* p = text; p < end; ++p) {
    auto c = static_cast<unsigned char>(*p);
    if (close) {
      if (c == static_cast<unsigned char>(close)) close = 0;
      continue;
    }
    if (c == '"' || c == '\'' || (c == '[' && !after_name)) {
      close = c == '[' ? ']' : char(c);
      after_name = false;
      continue;
    }
    if (c == '&' && p + 1 < end && p[1] == '&') return size_t(p - text);
    if (c != ' ' && c != '\t') after_name = is_letter(c) || is_digit(c) || c == '_' || c == ']' || c == ')';
  }
  return length;
}

int compile_line_needs_runtime(const char* source) {
  if (text_block_open) return 0;
  size_t length = std::strlen(source);
  return std::memchr(source, '&', compile_comment_start(source, length)) != nullptr;
}

int lex_char_digit(int ch) { return is_digit(uint8_t(ch)) ? ch - '0' : -1; }

int lex_char_name(int ch) {
  auto c = uint8_t(ch);
  if (is_letter(c) || is_digit(c)) return to_upper(c);
  return 0;
}

int compiler_name_id(const char* text) {
  char name[11];
  std::strncpy(name, text, 10);
  name[10] = 0;
  int id = name_lookup(name, 1);
  if (id < 0) fail(ERR_TOO_MANY_NAMES);
  name_mark(id);
  return id;
}

// ---- clause routines ------------------------------------------------------

int clause_shaped(LexState& lex, uint8_t* out, int room) {
  return run_clause(lex, out, room, [](LexState& l, Out& o) { compile_shape(l.clause, l, o); });
}

#define WHOLE_CLAUSE(name, body)                                       \
  int name(LexState& lex, uint8_t* out, int room) {                    \
    return run_clause(lex, out, room, [](LexState & l, Out & o) body); \
  }

// ? and ??: expressions separated by commas.
WHOLE_CLAUSE(clause_items, {
  if (at_end(l)) return;
  expression_list(l, o);
})

// DO name [WITH items] | DO WHILE expr | DO CASE.
WHOLE_CLAUSE(clause_do, {
  if (lex_take_word(l, o, KW_WHILE)) {
    require_expression(l, o);
    return;
  }
  if (lex_take_word(l, o, KW_CASE)) return;
  name_text(l, o);
  if (lex_take_word(l, o, KW_WITH)) item_list(l, o);
})

// RETURN [expr] | RETURN TO MASTER.
WHOLE_CLAUSE(clause_return, {
  if (lex_take_word(l, o, KW_TO)) {
    expect_word(l, o, KW_MASTER);
    return;
  }
  expression(l, o);
})

// GO TOP | GO BOTTOM | GO expr.
WHOLE_CLAUSE(clause_go, {
  if (lex_take_word(l, o, KW_TOP) || lex_take_word(l, o, KW_BOTTOM)) return;
  require_expression(l, o);
})

// A work-area operand: a number lowest..10, a letter A..J (areas 1 to 10)
// or an alias name. Numbers and letters become an integer element.
void area_operand(LexState& l, Out& o, int lowest) {
  int kind = lex_next(l);
  if (kind == LEX_NUMBER) {
    long v = std::strtol(l.text, nullptr, 10);
    if (std::strchr(l.text, '.') || v < lowest || v > 10) fail(ERR_SYNTAX);
    o.put(CODE_INT8);
    o.put(uint8_t(std::strlen(l.text)));
    o.put(uint8_t(v));
    return;
  }
  if (kind != LEX_WORD) fail(ERR_SYNTAX);
  if (l.text[1] == 0 && l.text[0] >= 'A' && l.text[0] <= 'J') {
    o.put(CODE_INT8);
    o.put(1);
    o.put(uint8_t(l.text[0] - 'A' + 1));
    return;
  }
  put_name(o, CODE_NAME, l.text);
}

// SELECT n (0..10) | SELECT letter A..J | SELECT alias.
WHOLE_CLAUSE(clause_select, { area_operand(l, o, 0); })

// ACCEPT, WAIT and INPUT: [expr] [TO ref].
void prompt_to(LexState& l, Out& o) {
  if (!lex_next_is_word(l, KW_TO)) expression(l, o);
  if (lex_take_word(l, o, KW_TO)) reference(l, o);
}
WHOLE_CLAUSE(clause_prompt_to, { prompt_to(l, o); })
WHOLE_CLAUSE(clause_input, { prompt_to(l, o); })

// ON ESCAPE | ON ERROR | ON KEY [= expr], then the rest of the line as text.
WHOLE_CLAUSE(clause_on, {
  if (lex_next(l) != LEX_WORD) fail(ERR_SYNTAX);
  int code = l.code;
  if (code != KW_ESCAPE && code != KW_ERROR && code != KW_KEY) fail(ERR_SYNTAX);
  o.put(uint8_t(code));
  if (code == KW_KEY && is_op(l, KW_EQUAL)) {
    lex_next(l);
    o.put(KW_EQUAL);
    // The key number ends where the command starts: compile only a sum.
    o.put(CODE_EXPR_BEGIN);
    l.depth = l.frames = 0;
    compile_sum(l, o);
    o.put(CODE_EXPR_END);
  }
  if (at_end(l)) return;
  rest_text(l, o);
})

// REPLACE's pairs: ref WITH expr, repeated after commas.
void replace_pairs(LexState& l, Out& o) {
  for (;;) {
    reference(l, o);
    expect_word(l, o, KW_WITH);
    require_expression(l, o);
    if (!is_op(l, KW_COMMA)) return;
    lex_next(l);
    o.put(KW_COMMA);
  }
}
int clause_replace(LexState& lex, uint8_t* out, int room) {
  return run_clause(lex, out, room, replace_pairs);
}

// UPDATE's REPLACE pairs.
WHOLE_CLAUSE(clause_update_replace, {
  expect_word(l, o, KW_REPLACE);
  replace_pairs(l, o);
})

// SORT's ON: fields, each with its options behind slashes (/A, /D, /C, or
// letters together, /DC), written as the slash and the letters' text.
WHOLE_CLAUSE(clause_sort_on, {
  expect_word(l, o, KW_ON);
  for (;;) {
    reference(l, o);
    while (is_op(l, KW_DIVIDE)) {
      lex_next(l);
      o.put(KW_DIVIDE);
      if (lex_next(l) != LEX_WORD) fail(ERR_SYNTAX);
      o.put_text(l.text, int(std::strlen(l.text)));
    }
    if (!is_op(l, KW_COMMA)) return;
    lex_next(l);
    o.put(KW_COMMA);
  }
})

// DIMENSION and PARAMETERS: references (with subscripts for DIMENSION).
WHOLE_CLAUSE(clause_declare_list, { reference_list(l, o); })

// PRIVATE ALL [LIKE|EXCEPT skeleton] | PRIVATE refs; RELEASE likewise, or
// RELEASE MODULE name.
void skeleton_or_refs(LexState& l, Out& o) {
  if (lex_take_word(l, o, KW_ALL)) {
    if (lex_take_word(l, o, KW_LIKE) || lex_take_word(l, o, KW_EXCEPT)) name_text(l, o);
    return;
  }
  reference_list(l, o);
}
WHOLE_CLAUSE(clause_private, { skeleton_or_refs(l, o); })
WHOLE_CLAUSE(clause_release, {
  if (lex_take_word(l, o, KW_MODULE)) {
    name_text(l, o);
    return;
  }
  skeleton_or_refs(l, o);
})

// SAVE TO name [ALL LIKE|EXCEPT skeleton] | SAVE SCREEN [TO ref].
WHOLE_CLAUSE(clause_save, {
  if (lex_take_word(l, o, KW_SCREEN)) {
    if (lex_take_word(l, o, KW_TO)) reference(l, o);
    return;
  }
  expect_word(l, o, KW_TO);
  name_text(l, o);
  if (lex_next_is_word(l, KW_ALL)) skeleton_or_refs(l, o);
})

// RESTORE SCREEN [FROM ref] | RESTORE [FROM name] [ADDITIVE].
WHOLE_CLAUSE(clause_restore, {
  if (lex_take_word(l, o, KW_SCREEN)) {
    if (lex_take_word(l, o, KW_FROM)) reference(l, o);
    return;
  }
  if (lex_take_word(l, o, KW_FROM)) name_text(l, o);
  lex_take_word(l, o, KW_ADDITIVE);
})

// The clauses of scope-walking commands compiled again inside one routine.
void scope_for_while(LexState& l, Out& o) {
  static const uint8_t parts[] = {CL_SCOPE, CL_FOR, CL_WHILE, CL_NONE};
  compile_clauses(0, parts, 0, l, o);
}

// DELETE FILE name | DELETE [scope] [FOR] [WHILE].
WHOLE_CLAUSE(clause_delete, {
  if (lex_take_word(l, o, KW_FILES)) {
    name_text(l, o);
    return;
  }
  scope_for_while(l, o);
})

// DISPLAY and LIST: FILES / MEMORY / STATUS / STRUCTURE / HISTORY / USERS,
// else scope, OFF, TO PRINTER, FIELDS, items.
WHOLE_CLAUSE(clause_display, {
  if (lex_peek(l) == LEX_WORD) {
    int code = l.code;
    if (code == KW_FILES || code == KW_MEMORY || code == KW_STATUS || code == KW_STRUCTURE ||
        code == KW_USERS) {
      lex_take_word(l, o, code);
      if (code == KW_FILES && !at_end(l)) rest_text(l, o);
      else if (lex_take_word(l, o, KW_TO)) expect_word(l, o, KW_PRINTER);
      return;
    }
    if (lex_take_word(l, o, KW_HISTORY)) {
      if (lex_take_word(l, o, KW_LAST)) require_expression(l, o);
      if (lex_take_word(l, o, KW_TO)) expect_word(l, o, KW_PRINTER);
      return;
    }
  }
  compile_display_rest(l, o, nullptr);
})

// MODIFY keyword [rest].
WHOLE_CLAUSE(clause_modify, {
  expect_any_word(l, o);
  if (!at_end(l)) rest_text(l, o);
})

// CREATE [name] | CREATE FROM | CREATE LABEL/REPORT/SCREEN/QUERY/VIEW ...
WHOLE_CLAUSE(clause_create, {
  while (!at_end(l)) {
    if (lex_peek(l) == LEX_WORD && l.code != 0 && (l.kw_class >> 8) & KIND_CLAUSE) {
      lex_next(l);
      o.put(uint8_t(l.code));
      continue;
    }
    name_text(l, o);
  }
})

// APPEND | APPEND BLANK | APPEND FROM name [FIELDS] [FOR] [WHILE] [TYPE] [SDF|DELIMITED [WITH]].
WHOLE_CLAUSE(clause_append, {
  if (at_end(l)) return;
  if (lex_take_word(l, o, KW_BLANK)) return;
  expect_word(l, o, KW_FROM);
  name_text(l, o);
  append_options(l, o);
})

// COPY's SDF / DELIMITED [WITH text | BLANK].
WHOLE_CLAUSE(clause_copy_format, {
  lex_next(l);
  o.put(uint8_t(l.code));
  delimiter_with(l, o);
})

// CALL's WITH: one expression or reference.
WHOLE_CLAUSE(clause_call_with, {
  lex_next(l);
  o.put(KW_WITH);
  expression_or_reference(l, o);
})

// TO PRINTER | TO FILE name: where LABEL and REPORT print. TEXT, whose only
// clause it is, is handed the whole line, and nothing may stand there.
WHOLE_CLAUSE(clause_to_print, {
  if (at_end(l)) return;
  expect_word(l, o, KW_TO);
  if (lex_take_word(l, o, KW_FILES)) name_text(l, o);
  else expect_word(l, o, KW_PRINTER);
})

// @ row, col [SAY ...] [GET ...] [CLEAR [TO r, c]] [TO r, c [DOUBLE|BOX e]] [PROMPT e [MESSAGE e]].
WHOLE_CLAUSE(clause_at, { compile_at(l, o); })

int compile_area_operand(LexState& lex, uint8_t* out, int room) {
  return run_clause(lex, out, room, [](LexState& l, Out& o) { area_operand(l, o, 1); });
}

namespace {

// The length of SORT's ON list or UPDATE's REPLACE pairs at p (the opening
// keyword's byte).
int sorted_or_replaced_length(int clause, const uint8_t* p, const uint8_t* end) {
  const uint8_t* q = p + 1;
  auto step = [&](bool reference) {
    int k = q < end ? (reference ? code_reference_length(q, end) : code_element_length(q, end)) : 0;
    q += k;
    return k > 0;
  };
  for (;;) {
    if (!step(true)) break;
    if (clause == CL_SORT_ON) {
      while (q < end && *q == KW_DIVIDE) {
        ++q;
        if (!step(false)) return int(q - p);
      }
    } else {
      if (q >= end || *q != KW_WITH) break;
      ++q;
      if (!step(false)) break;
    }
    if (q >= end || *q != KW_COMMA) break;
    ++q;
  }
  return int(q - p);
}

}  // namespace

int compiler_clause_output_length(int clause, const uint8_t* p, const uint8_t* end) {
  if (clause <= 0 || clause >= CLAUSE_TABLE_COUNT || p >= end) return 0;
  const ClauseEntry& c = clause_table[clause];
  if (!has_introducer(c) || !opens(c, *p)) return 0;
  const uint8_t* q = p + 1;
  auto step = [&](bool reference) {
    int k = reference ? code_reference_length(q, end) : code_element_length(q, end);
    q += k;
    return k > 0;
  };
  auto list = [&](bool reference) {
    if (!step(reference)) return;
    while (q < end && *q == KW_COMMA) {
      ++q;
      if (!step(reference)) return;
    }
  };
  switch (c.shape) {
    // clang-format off
    case SH_EXPR: case SH_REF: case SH_NAME: step(c.shape == SH_REF); break;
    // clang-format on
    case SH_REF_LIST: list(true); break;
    case SH_EXPR_LIST: list(false); break;
    case SH_NAME_LIST:
      if (q < end && *q == KW_TO) ++q;
      list(false);
      break;
    case SH_SCOPE:
      if (*p == KW_NEXT || *p == KW_RECORD) step(false);
      break;
    case SH_WHOLE:  // SDF / DELIMITED [WITH text | BLANK]; CALL's WITH item; TO PRINTER | FILE name
      if (clause == CL_SORT_ON || clause == CL_UPDATE_REPLACE) {
        q = p + sorted_or_replaced_length(clause, p, end);
      } else if (clause == CL_CALL_WITH) {
        step(*q != CODE_EXPR_BEGIN);
      } else if (clause == CL_TO_PRINT) {
        bool file = q < end && *q == KW_FILES;
        if (file || (q < end && *q == KW_PRINTER)) ++q;
        if (file) step(false);
      } else if (q < end && *q == KW_WITH) {
        ++q;
        step(false);
      }
      break;
    default: break;
  }
  return int(q - p);
}
