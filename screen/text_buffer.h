// The text the full-screen editor works on: its lines, the cursor, the edits
// (characters typed, lines split and joined, deletions, word moves), the
// word wrap of memo texts for display, and the text's form in and out
// (lines ended by CR LF, tabs expanded on the way in).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int TEXT_TAB_WIDTH = 4;  // the Tab key's stops
inline constexpr int TEXT_FILE_TAB = 8;   // a tab character's stops in a loaded text

struct TextBuffer {
  std::vector<std::string> lines{std::string()};
  int line = 0;    // cursor: line index
  int column = 0;  // byte index in the line, at most its length
};

// Lines of text (ended by LF, a CR before it dropped; a 0x1A ends it).
void text_load(TextBuffer& b, std::string_view text);
// The lines joined with CR LF.
std::string text_join(const TextBuffer& b);
// Bytes of text_join.
size_t text_size(const TextBuffer& b);

inline std::string& text_current(TextBuffer& b) { return b.lines[size_t(b.line)]; }
inline int text_length(const TextBuffer& b, int line) { return int(b.lines[size_t(line)].size()); }
inline int text_last_line(const TextBuffer& b) { return int(b.lines.size()) - 1; }

// A character at the cursor, put in or over the one there.
void text_put_char(TextBuffer& b, char c, bool insert);
// Splits the line at the cursor; the cursor goes to the new line (with the
// old line's indentation when `indent`), or stays with `stay`.
void text_split(TextBuffer& b, bool indent, bool stay);
// The character before the cursor, or the line end before it (joining).
void text_backspace(TextBuffer& b);
// The character at the cursor, or the line end (joining the next line).
void text_delete(TextBuffer& b);
void text_delete_line(TextBuffer& b);
// From the cursor to the start of the next word (or the line end).
void text_delete_word(TextBuffer& b);
void text_word_left(TextBuffer& b);
void text_word_right(TextBuffer& b);

// Start offsets of the display rows of a line wrapped at word boundaries
// into rows of at most `width` characters ({0} for a line that fits).
std::vector<int> text_wrap(const std::string& line, int width);
