// The command compiler: the lexer, the expression compiler that writes
// postfix expression code, and the clause framework that compiles a command
// line clause by clause into a CodeLine.
#pragma once
#include <cstddef>
#include <cstdint>

enum LexKind : uint8_t {
  LEX_END = 0,
  LEX_OPERATOR = 1,
  LEX_NAME = 2,    // a file or procedure name (lex_name)
  LEX_STRING = 3,  // a string literal; text holds its contents
  LEX_WORD = 4,    // an identifier, in capitals; code = its keyword code or 0
  LEX_NUMBER = 5,
  LEX_ERROR = 6,  // a character that starts no token
  LEX_NONE = 7,   // no token read yet
};

struct LexState {
  const char* src;    // next character to read
  const char* end;    // end of the text being compiled
  const char* start;  // where the current token starts
  uint8_t kind = LEX_NONE;
  uint8_t prev_kind = LEX_NONE;
  bool pending = false;   // the current token is to be returned again
  uint16_t code = 0;      // keyword code of a word or operator
  uint16_t kw_class = 0;  // argc | kind << 8 of that keyword
  char text[256] = {};
  int clause = 0;         // clause code being compiled
  int command = 0;        // command code of the line
  int dollar_code = 208;  // what "$" means in @ coordinates (row 208, column 209)
  int depth = 0;          // values on the evaluation stack while compiling
  int frames = 0;         // open argument frames
};

void lex_init(LexState& lex, const char* text, const char* end = nullptr);
int lex_next(LexState& lex);
int lex_peek(LexState& lex);
void lex_unget(LexState& lex);
int lex_name(LexState& lex);
// True when the keyword `code` is the next token.
bool lex_next_is_word(LexState& lex, int code);
// Takes the keyword `code` when it stands next, writing its code to w.
template <class W> bool lex_take_word(LexState& lex, W& w, int code) {
  if (!lex_next_is_word(lex, code)) return false;
  lex_next(lex);
  w.put(uint8_t(code));
  return true;
}

int lex_expect_keyword(int code, LexState& lex, uint8_t* out);
// Writes FC..FD into out (room bytes at most): its length, 0 when no
// expression stands there, -n for error n.
int compile_expr(LexState& lex, uint8_t* out, int room = 255);
// Compiles one source line into out: bytes written (command code first,
// 0xFE last), or -n for error n (209 line too long, 252 code too long,
// 200 syntax, "&" outside a string included).
int compile_line(const char* source, uint8_t* out, int room = 255);
int compile_line_needs_runtime(const char* source);
// Where a "&&" comment begins in the text (length when it has none): only
// outside string literals, and never on a RUN or ! line.
size_t compile_comment_start(const char* text, size_t length);
int lex_char_digit(int ch);
int lex_char_name(int ch);

// A work area (1..10, A..J or an alias) as an operand, for INTO: bytes
// written or -n for error n.
int compile_area_operand(LexState& lex, uint8_t* out, int room);

// The names of compiled code: cut to 10 characters, entered in the
// dictionary and marked, so they live as long as the code.
int compiler_name_id(const char* text);

// For the code-to-text side: the length of the output of clause `clause`
// at p when p starts with one of its opening keywords, else 0 (a clause
// without an opening word, or another word).
int compiler_clause_output_length(int clause, const uint8_t* p, const uint8_t* end);
