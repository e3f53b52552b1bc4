// Compiled code back to source text. Expressions are rebuilt from their
// postfix code on a stack of texts, with brackets only where the
// precedence needs them.
#include "interp/decompile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/error.h"
#include "interp/loop.h"
#include "services/dictionary.h"
#include "services/output.h"
#include "interp/tables.h"

namespace {

// While an expression is rebuilt, an element is either a finished piece of source with the
// strength of its outermost operator, or an empty one marked FRAME.
struct Text {
  std::string s;
  int precedence;  // 9 primary, 8 unary, 7 power, 6 product, 5 sum, 4 comparison, 3 .NOT., 2 .AND., 1 .OR.
};

// Lies below every real precedence, so a mark can't be taken for a value when pop_arguments()
// looks for the start of an argument list.
constexpr int FRAME = -1;

// 0 means the code is no binary operator; expression_text() relies on that to go on to the unary
// operators and functions.
int binary_precedence(int code) {
  switch (code) {
    case KW_POWER: return 7;
    // clang-format off
    case KW_MULTIPLY: case KW_DIVIDE: return 6;
    case KW_PLUS: case KW_MINUS: return 5;
    case KW_CONTAINS: case KW_LESS: case KW_LESS_EQUAL: case KW_NOT_EQUAL: case KW_EQUAL:
    case KW_GREATER: case KW_GREATER_EQUAL: case KW_EXACT_EQUAL: return 4;
    // clang-format on
    case KW_AND: return 2;
    case KW_OR: return 1;
    default: return 0;
  }
}

std::string word_text(int code) {
  char buffer[32];
  name_word_text(code, buffer, nullptr);
  return buffer;
}

// A built-in function's word. "REPLACE" and "REPLICATE" share code 92; the
// function is written by the word that is not also a command.
std::string function_text(int code) {
  for (const KeywordEntry& e : keyword_table) {
    uint8_t required = 0;
    const uint8_t* clauses = nullptr;
    // Two words can share a code, so the entry must be a function and its name must not be found
    // as a command. If no entry passes, word_text() decides.
    if (e.code == code && (e.kind & KIND_FUNCTION) &&
        name_find_command(e.name, &required, nullptr, &clauses) == 0)
      return e.name;
  }
  return word_text(code);
}

std::string name_of(int id) {
  char buffer[16];
  name_text(id, buffer);
  return buffer;
}

// Takes the first delimiter that the text doesn't contain: it's becomes "it's", a text with double
// quotes goes in single quotes, and one with both kinds goes in square brackets.
std::string quoted(const char* text, int n) {
  std::string body(text, size_t(n));
  if (body.find('"') == std::string::npos) return '"' + body + '"';
  if (body.find('\'') == std::string::npos) return '\'' + body + '\'';
  return '[' + body + ']';
}

// Rebuilds a constant to the width it was typed with. Integer 7 at width 3 gives 007; 0.5 at width
// 3 with 2 decimals prints as 0.50, one too long, and loses its leading zero to give .50.
std::string number_text(int width, int decimals, double value, bool integer) {
  char buffer[400];
  if (integer) {
    std::snprintf(buffer, sizeof buffer, "%0*ld", width, long(value));
  } else {
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string s = buffer;
    if (int(s.size()) > width && s.rfind("0.", 0) == 0) s.erase(0, 1);
    // Must come before the zero padding, which would otherwise fill the place of the point: 5 at
    // width 3 becomes "5." and then "05.".
    if (decimals == 0 && int(s.size()) < width) s += '.';  // typed with a point
    while (int(s.size()) < width) s.insert(s.begin(), '0');
    return s;
  }
  return buffer;
}

// The name element after an F4 or F5 prefix.
std::string qualified(const CodeToken& prefix, uint8_t first) {
  CodeToken name;
  expr_read_token(name);
  std::string head;
  // An alias prefix carries the id of a name. Otherwise the index is an area: M for AREA_MEMVAR,
  // else a letter counted from 1, so 1 gives A and 3 gives C.
  if (first == CODE_ALIAS_REF) head = name_of(prefix.index);
  else if (prefix.index == AREA_MEMVAR) head = "M";
  else head = std::string(1, char('A' + prefix.index - 1));
  return head + "->" + name_of(name.code);
}

// Brackets a text that binds more loosely than its place needs: a sum (5) as operand of a product
// (6) gets them, a power (7) doesn't.
std::string wrap(const Text& t, int need) { return t.precedence < need ? "(" + t.s + ")" : t.s; }

// Pops the values down to the newest frame mark and joins them with commas.
std::string pop_arguments(Text* stack, int& top) {
  // With the stack at a, FRAME, b, c, base stops at b, the result is "b,c" and only a remains, as
  // the mark is dropped too. Without a mark the whole stack is taken.
  int base = top;
  while (base > 0 && stack[base - 1].precedence != FRAME) --base;
  std::string args;
  for (int i = base; i < top; ++i) args += (i > base ? "," : "") + stack[i].s;
  top = base > 0 ? base - 1 : 0;
  return args;
}

// Reads one expression from code_ptr and leaves the pointer behind its end mark, so callers can go
// straight on to the next element. The opening mark may already have been passed.
std::string expression_text() {
  code_need(1);
  if (*code_ptr == CODE_EXPR_BEGIN) ++code_ptr;
  Text stack[64];
  int top = 0;
  CodeToken token;
  auto push = [&](std::string s, int precedence) {
    if (top < 64) stack[top++] = {std::move(s), precedence};
  };
  for (;;) {
    code_need(1);
    // Kept from before the token is read, because qualified() needs the prefix byte to tell an
    // alias from an area.
    uint8_t b = *code_ptr;
    if (b == CODE_EXPR_END) {
      ++code_ptr;
      break;
    }
    uint8_t kind = expr_read_token(token);
    if (kind == TOKEN_END) err_raise(ERR_INVALID_OPERATION);
    if (kind == TOKEN_JUMP) continue;
    if (kind == TOKEN_NUMBER) {
      // For a number, the token's index holds the decimals and its code tells an integer from a
      // real.
      push(number_text(token.width, token.index, token.code ? token.integer : token.real, token.code), 9);
      continue;
    }
    if (kind == TOKEN_TEXT) {
      push(quoted(token.text, token.width), 9);
      continue;
    }
    if (kind == TOKEN_NAME) {
      push(name_of(token.code), 9);
      continue;
    }
    if (kind == TOKEN_PREFIX) {
      push(qualified(token, b), 9);
      continue;
    }
    if (kind == TOKEN_ARRAY) {
      std::string args = pop_arguments(stack, top);
      push(name_of(token.code) + "(" + args + ")", 9);
      continue;
    }
    int code = token.code;
    // Typed brackets and commas add nothing here: wrap() derives the brackets from precedence and
    // pop_arguments() puts the commas back.
    if (code == KW_OPEN_PAREN || code == KW_CLOSE_PAREN || code == KW_COMMA || code == KW_NOP) continue;
    if (code == KW_ARGS) {
      // Opens an argument list; the array or function that follows its arguments collects
      // everything above this mark.
      push("", FRAME);
      continue;
    }
    int p = binary_precedence(code);
    if (p && top >= 2) {
      // The right operand was pushed last, so it comes off first.
      Text right = stack[--top], left = stack[--top];
      std::string op = word_text(code);
      bool dotted = op[0] == '.';
      std::string sep = dotted ? " " : "";
      // The right side needs one level more because operators of equal strength group to the left.
      // For a b c - - the right text "b-c" has 5 but needs 6, giving a-(b-c); a b - c - gives
      // a-b-c.
      push(wrap(left, p) + sep + op + sep + wrap(right, p + 1), p);
      continue;
    }
    if (code == KW_NEGATE && top >= 1) {
      Text operand = stack[--top];
      // A sign binds tighter than a power here, so a negated power (7) is bracketed, while a name
      // or a call isn't.
      push("-" + wrap(operand, 8), 8);
      continue;
    }
    if (code == KW_NOT && top >= 1) {
      Text operand = stack[--top];
      // A comparison (4) stands bare after .NOT., but an .AND. (2) or .OR. (1) is bracketed, since
      // .NOT. would otherwise take only its first operand.
      push(".NOT. " + wrap(operand, 3), 3);
      continue;
    }
    if (code == KW_TRUE || code == KW_FALSE) {
      push(code == KW_TRUE ? ".T." : ".F.", 9);
      continue;
    }
    if (code == KW_DOLLAR_ROW || code == KW_DOLLAR_COL) {
      // The arguments are discarded, since the source shows only the dollar sign.
      pop_arguments(stack, top);
      push("$", 9);
      continue;
    }
    // Whatever is left is written as a function call, with brackets even when the argument list is
    // empty.
    std::string args = pop_arguments(stack, top);
    push(function_text(code) + "(" + args + ")", 9);
  }
  return top > 0 ? stack[top - 1].s : std::string();
}

std::string reference_text() {
  CodeToken token;
  uint8_t first = *code_ptr;
  uint8_t kind = expr_read_token(token);
  if (kind == TOKEN_PREFIX) return qualified(token, first);
  if (kind == TOKEN_NAME) return name_of(token.code);
  if (kind == TOKEN_ARRAY) {
    // Unlike in expression_text(), the subscripts follow the array element as complete
    // expressions, so they are read in order rather than popped from a stack.
    std::string s = name_of(token.code) + "[";
    for (;;) {
      code_need(1);
      if (*code_ptr == CODE_EXPR_BEGIN) {
        s += expression_text();
      } else if (*code_ptr == KW_COMMA) {
        ++code_ptr;
        s += ",";
      } else {
        if (*code_ptr == KW_CLOSE_PAREN) ++code_ptr;
        break;
      }
    }
    return s + "]";
  }
  return std::string();
}

bool is_control(uint8_t command) {
  switch (command) {
    // clang-format off
    case CMD_DO: case CMD_CASE: case CMD_OTHERWISE: case CMD_IF: case CMD_ELSE: return true;
    // clang-format on
    default: return false;
  }
}

// An expression that is only a name, M->name, A->name or alias->name.
bool is_bare_reference(const uint8_t* p, const uint8_t* to) {
  // The length covers both expression marks. A plain name takes 3 bytes, so the whole is 5, and
  // the name must end exactly at the closing mark, p + 4; anything longer holds more than the
  // reference.
  int n = code_element_length(p, to);
  if (n < 3) return false;
  const uint8_t* q = p + 1;
  // clang-format off
  int k = *q == CODE_NAME ? 3 : (*q == CODE_AREA_REF || *q == CODE_ALIAS_REF) ? code_element_length(q, to) : 0;
  // clang-format on
  return k > 0 && q + k == p + n - 1;
}

// Text of the elements in [code_ptr, to), each after a blank (a comma
// directly behind what it separates).
std::string elements_text(const uint8_t* to, uint8_t command) {
  std::string s;
  auto element = [&s](std::string_view text) {
    s += ' ';
    s += text;
  };
  CodeToken token;
  while (code_ptr < to && *code_ptr != CODE_LINE_END) {
    uint8_t b = *code_ptr;
    if (b == CODE_EXPR_BEGIN) {
      // DO and CALL pass a bare name by reference: keep a value in brackets.
      bool bare = (command == CMD_DO || command == CMD_CALL) && is_bare_reference(code_ptr, to);
      std::string e = expression_text();
      element(bare ? "(" + e + ")" : e);
    } else if (b == CODE_NAME || b == CODE_ARRAY || b == CODE_ALIAS_REF || b == CODE_AREA_REF) {
      element(reference_text());
    } else if (b == 7) {
      ++code_ptr;
      s += ",";
    } else {
      // A token that no branch below takes is read but leaves no text, such as the number in a DO,
      // CASE, OTHERWISE, IF or ELSE.
      uint8_t kind = expr_read_token(token);
      if (kind == TOKEN_TEXT && command == CMD_FIND && token.width > 0 &&
          (token.text[0] == ' ' || token.text[token.width - 1] == ' '))
        element(quoted(token.text, token.width));  // FIND keeps its blanks
      else if (kind == TOKEN_TEXT) element(token.text);
      else if (kind == TOKEN_NUMBER && !is_control(command)) element(std::to_string(token.integer));
      else if (kind == TOKEN_CODE && token.code == KW_EQUAL && command == CMD_ASSIGN) element("=");
      else if (kind == TOKEN_CODE && token.code < CODE_ELEMENT) element(word_text(token.code));
    }
  }
  return s;
}

const uint8_t* clauses_of(uint8_t command) {
  for (const CommandEntry& e : command_table)
    if (e.code == command) return e.clauses;
  return nullptr;
}

// DISPLAY and LIST: the items of the listing go first, as typed (they
// stand last in the code, behind scope, FOR, WHILE, OFF and TO PRINTER).
std::string listing_text(uint8_t command, const uint8_t* body_end) {
  const uint8_t* items = nullptr;
  uint8_t previous = 0;
  bool fields = false;
  for (const uint8_t* p = code_ptr; p < body_end;) {
    if (*p == 59) fields = true;
    // An expression directly behind one of these codes is that clause's operand, not the first
    // listed item.
    bool operand = previous == 61 || previous == 115 || previous == 79 || previous == 91 || previous == 190;
    if (*p == CODE_EXPR_BEGIN && !operand && !fields) {
      items = p;
      break;
    }
    previous = *p;
    int k = code_element_length(p, body_end);
    if (k == 0) err_raise(ERR_INVALID_OPERATION);
    p += k;
  }
  if (!items) return elements_text(body_end, command);
  const uint8_t* head = code_ptr;
  // Writes from the items to the end of the line first, then goes back to the head and stops where
  // the items began.
  code_ptr = items;
  std::string front = elements_text(body_end, command);
  code_ptr = head;
  return front + elements_text(items, command);
}

// The clauses without an opening word come first, as they are typed; the
// others follow in their compiled order.
std::string command_text(uint8_t command, const uint8_t* end) {
  // Steps by whole elements, so that a byte inside one that happens to equal CODE_LINE_END doesn't
  // cut the line short.
  const uint8_t* body_end = code_ptr;
  while (body_end < end && *body_end != CODE_LINE_END) {
    int k = code_element_length(body_end, end);
    if (k == 0) err_raise(ERR_INVALID_OPERATION);
    body_end += k;
  }
  if (command == CMD_DISPLAY || command == CMD_LIST) return listing_text(command, body_end);
  const uint8_t* clauses = clauses_of(command);
  int count = 0;
  while (clauses && count < COMMAND_CLAUSES && clauses[count]) ++count;
  // With fewer than two clauses there is nothing to reorder, so the code order serves.
  if (count < 2) return elements_text(body_end, command);
  std::string positional, introduced;
  while (code_ptr < body_end) {
    const uint8_t* p = code_ptr;
    int len = 0;
    // The first clause whose compiled form matches at this point gives the length; 0 from all of
    // them means a positional part.
    for (int i = 0; i < count && len == 0; ++i) len = compiler_clause_output_length(clauses[i], p, body_end);
    if (len > 0) {
      introduced += elements_text(p + len, command);
    } else {
      // A reference can span several elements, a prefix and its name or an array and its
      // subscripts, and must be measured whole because reference_text() reads it whole.
      bool ref = *p == CODE_NAME || *p == CODE_ARRAY || *p == CODE_ALIAS_REF || *p == CODE_AREA_REF;
      int k = ref ? code_reference_length(p, body_end) : code_element_length(p, body_end);
      if (k == 0) err_raise(ERR_INVALID_OPERATION);
      positional += elements_text(p + k, command);
    }
    // Ensures progress even if an element was not consumed, so the loop ends.
    if (code_ptr <= p) code_ptr = p + 1;
  }
  return positional + introduced;
}

// The code pointer and its span as they were, also when decoding fails.
struct CodeSpanSave {
  const uint8_t* ptr = code_ptr;
  const uint8_t* begin = code_span_begin;
  const uint8_t* end = code_span_end;
  ~CodeSpanSave() { code_set(ptr, begin, end); }
};

std::string line_text(const uint8_t* line, const uint8_t* end) {
  CodeSpanSave saved;
  code_set(line, line, end);
  std::string s;
  uint8_t command = *code_ptr++;
  if (command == CODE_TEXT) {  // a TEXT-block line
    // The byte taken as the command is the first byte of the text element itself, so the reader
    // must start on it again.
    --code_ptr;
    CodeToken t;
    expr_read_token(t);
    s = t.text;
  } else if (command == CMD_MACRO_LINE) {
    while (code_ptr < end && *code_ptr && *code_ptr != '\n') s += char(*code_ptr++);
  } else if (command == CMD_ASSIGN) {
    s = reference_text();
    s += elements_text(end, command);
  } else {
    char buffer[32];
    s = name_command_text(command, buffer);
    s += command_text(command, end);
  }
  return s;
}

void copy_out(const std::string& s, char* buffer, int size) {
  // Cuts the text to leave room for the closing zero: at size 512, at most 511 characters are
  // kept. The size must be at least 1.
  int n = int(s.size()) < size - 1 ? int(s.size()) : size - 1;
  std::memcpy(buffer, s.data(), size_t(n));
  buffer[n] = 0;
}

}  // namespace

void decompile_line(const uint8_t* line, const uint8_t* end, char* buffer, int size) {
  copy_out(line_text(line, end), buffer, size);
}

void decompile_current_line(char* buffer) {
  // Without a line being executed, the command area is used instead.
  const uint8_t* line = exec_line_start ? exec_line_start : command_area;
  const uint8_t* end =
      code_span_end && line >= code_span_begin && line < code_span_end ? code_span_end : line + CODE_LINE_MAX;
  // The caller's buffer must hold 512 bytes.
  decompile_line(line, end, buffer, 512);
}

void decompile_expression(char* buffer) { copy_out(expression_text(), buffer, 256); }

void decompile_reference(char* buffer) { copy_out(reference_text(), buffer, 256); }

void decompile_echo_line(int) {
  char text[512];
  decompile_current_line(text);
  out_line_feed();
  out_text(text);
}
