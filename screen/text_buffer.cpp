// The editor's text: loading and joining, the edits at the cursor, word
// moves and the display wrap of memo lines.
#include "screen/text_buffer.h"

#include <algorithm>

namespace {

// Keeps a text as a list of lines without their line ends, plus a cursor line and column. Loading
// cuts the text into lines and joining puts CR LF back between them. The edits work at the cursor
// and rely on two rules that they also keep: there is at least one line, and the column lies
// between 0 and the length of the current line.
bool blank(char c) { return c == ' '; }

// Leading blanks of a line.
int indentation(const std::string& s) {
  int n = 0;
  while (n < int(s.size()) && blank(s[size_t(n)])) ++n;
  return n;
}

// The cursor stays put, so callers must already have it at the end of the current line, where the
// two lines meet. On the last line nothing happens.
void join_next(TextBuffer& b) {
  if (b.line >= text_last_line(b)) return;
  text_current(b) += b.lines[size_t(b.line) + 1];
  b.lines.erase(b.lines.begin() + b.line + 1);
}

}  // namespace

void text_load(TextBuffer& b, std::string_view text) {
  // Text ends at the first Ctrl-Z, the DOS end-of-file mark.
  if (size_t end = text.find('\x1A'); end != std::string_view::npos) text = text.substr(0, end);
  b.lines.assign(1, std::string());
  b.line = b.column = 0;
  for (char c : text) {
    std::string& s = b.lines.back();
    if (c == '\n') {
      // Only a CR right before the LF is dropped; one elsewhere stays in the line.
      if (!s.empty() && s.back() == '\r') s.pop_back();
      b.lines.emplace_back();
    } else if (c == '\t') {
      s.append(size_t(TEXT_FILE_TAB - int(s.size()) % TEXT_FILE_TAB), ' ');
    } else {
      s += c;
    }
  }
}

std::string text_join(const TextBuffer& b) {
  std::string out;
  out.reserve(text_size(b));
  for (size_t i = 0; i < b.lines.size(); ++i) {
    if (i) out += "\r\n";
    out += b.lines[i];
  }
  return out;
}

size_t text_size(const TextBuffer& b) {
  // Two bytes for each CR LF between lines, none after the last: "a" and "bc" give 2 + 3 = 5. An
  // empty list would make the subtraction wrap.
  size_t n = 2 * (b.lines.size() - 1);
  for (const std::string& s : b.lines) n += s.size();
  return n;
}

void text_put_char(TextBuffer& b, char c, bool insert) {
  std::string& s = text_current(b);
  auto at = size_t(b.column);
  // At the end of the line there is nothing to overwrite, so the character is added in either
  // mode.
  if (insert || at >= s.size()) s.insert(at, 1, c);
  else s[at] = c;
  ++b.column;
}

void text_split(TextBuffer& b, bool indent, bool stay) {
  std::string& s = text_current(b);
  std::string rest = s.substr(size_t(b.column));
  s.erase(size_t(b.column));
  int keep = indent ? std::min(indentation(s), b.column) : 0;
  // Splitting "    abc def" at column 8 gives "    def" with the cursor at 4. With only blanks
  // left of the cursor, keep equals the column and no indent is carried over.
  if (keep > 0 && keep < b.column) {
    rest.erase(0, size_t(indentation(rest)));
    rest.insert(0, size_t(keep), ' ');
  } else {
    keep = 0;
  }
  b.lines.insert(b.lines.begin() + b.line + 1, rest);
  if (stay) return;
  ++b.line;
  b.column = keep;
}

void text_backspace(TextBuffer& b) {
  if (b.column > 0) {
    text_current(b).erase(size_t(--b.column), 1);
  } else if (b.line > 0) {
    --b.line;
    // The column is taken before the join, while the length still marks the seam.
    b.column = text_length(b, b.line);
    join_next(b);
  }
}

void text_delete(TextBuffer& b) {
  std::string& s = text_current(b);
  if (b.column < int(s.size())) s.erase(size_t(b.column), 1);
  else join_next(b);
}

void text_delete_line(TextBuffer& b) {
  if (b.lines.size() == 1) {
    b.lines[0].clear();
  } else {
    b.lines.erase(b.lines.begin() + b.line);
    b.line = std::min(b.line, text_last_line(b));
  }
  b.column = std::min(b.column, text_length(b, b.line));
}

void text_delete_word(TextBuffer& b) {
  std::string& s = text_current(b);
  auto at = size_t(b.column);
  if (at >= s.size()) {
    join_next(b);
    return;
  }
  size_t end = at;
  // In "ab  cd" a delete at column 0 takes the word and its blanks, leaving "cd"; at column 2 it
  // takes only the blanks, leaving "abcd".
  if (blank(s[end])) {
    while (end < s.size() && blank(s[end])) ++end;
  } else {
    while (end < s.size() && !blank(s[end])) ++end;
    while (end < s.size() && blank(s[end])) ++end;
  }
  s.erase(at, end - at);
}

void text_word_left(TextBuffer& b) {
  if (b.column == 0) {
    if (b.line == 0) return;
    --b.line;
    b.column = text_length(b, b.line);
    return;
  }
  const std::string& s = text_current(b);
  int i = b.column;
  while (i > 0 && blank(s[size_t(i) - 1])) --i;
  while (i > 0 && !blank(s[size_t(i) - 1])) --i;
  b.column = i;
}

// Stops at the start of the next word or at the line's end; from there the next call goes to the
// following line.
void text_word_right(TextBuffer& b) {
  const std::string& s = text_current(b);
  int n = int(s.size());
  if (b.column >= n) {
    if (b.line < text_last_line(b)) ++b.line, b.column = 0;
    return;
  }
  int i = b.column;
  while (i < n && !blank(s[size_t(i)])) ++i;
  while (i < n && blank(s[size_t(i)])) ++i;
  b.column = i;
}

// Returns the offset where each display row starts; the line itself is unchanged. "aaa bbb ccc" at
// width 5 gives 0, 4, 8. The width must be at least 1, or the loop would not advance.
std::vector<int> text_wrap(const std::string& line, int width) {
  std::vector<int> starts{0};
  int n = int(line.size());
  int start = 0;
  while (n - start > width) {
    // The row ends behind its last blank, so the blank stays on it.
    int cut = start + width;
    int k = cut - 1;
    while (k > start && !blank(line[size_t(k)])) --k;
    // With no blank after the row's first character, the word is cut at the full width.
    if (k > start) cut = k + 1;
    starts.push_back(cut);
    start = cut;
  }
  return starts;
}
