// The help file: finding, reading and checking it, and topic lookup.
#include "screen/help_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/error_list.h"
#include "platform/dos_names.h"

namespace {

// Finds the help file, turns its bytes into topics and looks topics up by typed words. help_load
// reads under a size cap and passes the bytes to help_parse, which checks the header, the lines
// and the topic count. Topics are built aside and moved to the caller only when everything passed.
// For lookup, typed words and topic names go through the same normalising, so they compare as
// upper-case word lists.
constexpr std::string_view HEADER = "VARNO_M HELP 1 ";
constexpr std::string_view TOPIC_MARK = "@@ ";

bool readable(const std::filesystem::path& p) {
  // The error_code form makes a folder that cannot be examined count as "no file" instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// varno_m.hlp in a folder, in either case.
std::string in_folder(const std::filesystem::path& folder) {
  for (const char* name : {"varno_m.hlp", "VARNO_M.HLP"})
    if (readable(folder / name)) return (folder / name).string();
  return "";
}

// The views point into bytes, which must outlive them. A final line end adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> split_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

bool plain_text(std::string_view line) {
  if (line.size() > size_t(HELP_LINE_WIDTH)) return false;
  // Unsigned, so that CP866 letters above 127 are not taken for negative values and refused as
  // control codes.
  for (unsigned char c : line)
    if (c < ' ') return false;
  return true;
}

// A name: capitals, digits and signs, single blanks between words.
bool sound_name(std::string_view name) {
  if (name.empty() || name.size() > size_t(HELP_NAME_MAX) || name.front() == ' ' || name.back() == ' ')
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // Reading name[i + 1] stays inside the name: a blank is never its last character, as checked
    // above.
    if (c < ' ' || c == '|' || dos_upper(c) != c || (c == ' ' && name[i + 1] == ' ')) return false;
  }
  return true;
}

bool parse_names(std::string_view text, HelpTopic& topic) {
  for (;;) {
    size_t bar = text.find('|');
    std::string_view name = text.substr(0, bar);
    // An empty piece fails here, so "A||B" and a bar at the end both refuse the line.
    if (!sound_name(name)) return false;
    topic.names.emplace_back(name);
    if (bar == std::string_view::npos) return true;
    text.remove_prefix(bar + 1);
  }
}

// Upper case, single blanks, no "()" at the end.
std::vector<std::string> words_of(std::string_view text) {
  std::string s;
  for (unsigned char c : text) s += char(dos_upper(c));
  while (!s.empty() && (s.back() == ' ' || s.back() == ')' || s.back() == '(')) {
    bool paren = s.back() != ' ';
    s.pop_back();
    // Takes the "(" together with its ")": "STR()" becomes "STR" in one turn.
    if (paren && !s.empty() && s.back() == '(') s.pop_back();
  }
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return words;
}

// Ordered from weakest to strongest; help_find compares the values with > to keep a topic's best
// match.
enum Match { NONE, BEGINNING, WHOLE };

Match match(const std::vector<std::string>& typed, const std::vector<std::string>& name) {
  // The word counts must agree, so "SET" alone does not find "SET TALK".
  if (typed.empty() || typed.size() != name.size()) return NONE;
  Match m = WHOLE;
  for (size_t i = 0; i < typed.size(); ++i) {
    if (typed[i] == name[i]) continue;
    // "SET DEC" fails against "SET DECIMALS" because DEC has three letters; a typed word longer
    // than the name's word fails the compare.
    if (typed[i].size() < 4 || name[i].compare(0, typed[i].size(), typed[i]) != 0) return NONE;
    m = BEGINNING;
  }
  return m;
}

}  // namespace

std::string help_file_path() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the search goes straight on to PATH.
  if (!ec) {
    std::string found = in_folder(self.parent_path());
    if (!found.empty()) return found;
  }
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  while (!dirs.empty()) {
    size_t end = dirs.find(':');
    std::string_view dir = dirs.substr(0, end);
    if (!dir.empty()) {
      std::string found = in_folder(std::filesystem::path(dir));
      if (!found.empty()) return found;
    }
    if (end == std::string_view::npos) break;
    dirs.remove_prefix(end + 1);
  }
  return "";
}

int help_parse(std::string_view bytes, HelpFile& file) {
  file.topics.clear();
  std::vector<std::string_view> lines = split_lines(bytes);
  if (bytes.size() > HELP_FILE_MAX || lines.empty() || lines[0].substr(0, HEADER.size()) != HEADER)
    return ERR_BAD_HELP_FILE;
  std::string count_text(lines[0].substr(HEADER.size()));
  char* end = nullptr;
  long count = std::strtol(count_text.c_str(), &end, 10);
  // Characters left after the number refuse the file: "12x" stops at x.
  if (count_text.empty() || *end || count < 1) return ERR_BAD_HELP_FILE;
  HelpFile f;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.substr(0, TOPIC_MARK.size()) == TOPIC_MARK) {
      f.topics.emplace_back();
      if (!parse_names(line.substr(TOPIC_MARK.size()), f.topics.back())) return ERR_BAD_HELP_FILE;
      continue;
    }
    // Text before the first topic is refused, which also guarantees that back() below has a topic.
    if (f.topics.empty() || !plain_text(line)) return ERR_BAD_HELP_FILE;
    f.topics.back().lines.emplace_back(line);
  }
  // Catches a file cut off between topics: 40 announced and 39 read is an error.
  if (long(f.topics.size()) != count) return ERR_BAD_HELP_FILE;
  file = std::move(f);
  return 0;
}

int help_load(const std::string& path, HelpFile& file) {
  file.topics.clear();
  std::ifstream in(path, std::ios::binary);
  if (path.empty() || !in) return ERR_HELP_NOT_FOUND;
  std::string bytes;
  char buffer[8192];
  // The last, short block makes read fail but still sets gcount, so its bytes are appended; the
  // next turn gets 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, size_t(in.gcount()));
    // Checked for each block, so an oversized file is given up at most one buffer past the limit.
    if (bytes.size() > HELP_FILE_MAX) return ERR_BAD_HELP_FILE;
  }
  return help_parse(bytes, file);
}

std::vector<int> help_find(const HelpFile& file, std::string_view word) {
  std::vector<std::string> typed = words_of(word);
  std::vector<int> whole, beginning;
  for (size_t t = 0; t < file.topics.size(); ++t) {
    Match best = NONE;
    for (const std::string& name : file.topics[t].names) {
      Match m = match(typed, words_of(name));
      if (m > best) best = m;
    }
    // A topic is listed once, by its best name, and the lists keep the order of the file.
    if (best == WHOLE) whole.push_back(int(t));
    if (best == BEGINNING) beginning.push_back(int(t));
  }
  return whole.empty() ? beginning : whole;
}
