// DISPLAY FILES and LIST FILES [LIKE skeleton] [ON drive] [TO PRINTER]:
// the DIR listing of the skeleton (tables by default) on the drive.
#include <cstring>

#include "interp/code.h"
#include "interp/open_commands.h"
#include "screen/listing.h"

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// The next blank-separated word of the text at p into word; false at the end.
bool next_word(const char*& p, char (&word)[256]) {
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return false;
  int n = 0;
  while (*p && *p != ' ' && *p != '\t') {
    if (n < 255) word[n++] = *p;
    ++p;
  }
  word[n] = 0;
  return true;
}

// The keyword, written in full or cut to four letters or more.
bool is_word(const char* word, const char* keyword) {
  std::size_t n = std::strlen(word), full = std::strlen(keyword);
  if (n > full || (n < 4 && n != full)) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (upper(word[i]) != keyword[i]) return false;
  return true;
}

struct FilesClauses {
  char skeleton[256] = "";
  char drive = 0;
  bool to_printer = false;
};

// The clauses in any order; anything else is error 200.
FilesClauses read_clauses(const char* text) {
  FilesClauses c;
  char word[256];
  for (const char* p = text; next_word(p, word);) {
    if (is_word(word, "LIKE")) {
      if (!next_word(p, word)) err_raise(ERR_SYNTAX);
      std::memcpy(c.skeleton, word, std::strlen(word) + 1);
    } else if (is_word(word, "ON")) {
      if (!next_word(p, word)) err_raise(ERR_SYNTAX);
      std::size_t n = std::strlen(word);
      char d = upper(word[0]);
      if (d < 'A' || d > 'Z' || n > 2 || (n == 2 && word[1] != ':')) err_raise(ERR_SYNTAX);
      c.drive = d;
    } else if (is_word(word, "TO")) {
      if (!next_word(p, word) || !is_word(word, "PRINTER")) err_raise(ERR_SYNTAX);
      c.to_printer = true;
    } else {
      err_raise(ERR_SYNTAX);
    }
  }
  return c;
}

}  // namespace

void list_files(int display) {
  CodeToken rest{};
  if (code_peek() == CODE_TEXT) expr_read_token(rest);
  FilesClauses c = read_clauses(rest.text);
  char pattern[260] = "";
  if (c.drive) {
    pattern[0] = c.drive;
    pattern[1] = ':';
    std::strcpy(pattern + 2, c.skeleton[0] ? c.skeleton : "*.DBF");
  } else {
    std::strcpy(pattern, c.skeleton);
  }
  ListPrinter printer;
  if (c.to_printer) set_printer = true;
  list_guarded(printer, [&] { dir_list(pattern, display); });
}
