// Builds the help file varno_m.hlp from its source text: the source is
// UTF-8 (readable in the repository), the help file CP866 with CR LF line
// ends and the header that counts its topics. Lines starting with "%%" are
// remarks of the source. Refuses what the program's reader would refuse: a
// character with no CP866 code, a line wider than the screen, a topic
// without text, a name given twice.
//
// help_build SOURCE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp866.h"

namespace {

constexpr size_t LINE_WIDTH = 78;

// One UTF-8 line to CP866; false for a character the code page lacks.
bool to_cp866(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size();) {
    auto c = static_cast<unsigned char>(in[i]);
    char32_t cp;
    int n;
    if (c < 0x80) {
      cp = c;
      n = 1;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      n = 2;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      n = 3;
    } else {
      return false;
    }
    if (i + size_t(n) > in.size()) return false;
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + size_t(k)]) & 0x3F);
    int b = cp866_from_unicode(cp);
    if (b < ' ') return false;  // control codes too: the screen glyphs are not text
    out += char(b);
    i += size_t(n);
  }
  return true;
}

int fail(int line, const std::string& why) {
  std::cerr << "help source line " << line << ": " << why << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: help_build SOURCE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) return fail(0, "cannot read the source");
  std::string line, body;
  std::set<std::string> names;
  int topics = 0, number = 0, text_lines = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("%%", 0) == 0) continue;
    std::string cp;
    if (!to_cp866(line, cp)) return fail(number, "a character without a CP866 code");
    if (line.rfind("@@ ", 0) == 0) {
      if (topics > 0 && text_lines == 0) return fail(number, "the topic before has no text");
      std::stringstream list(line.substr(3));
      std::string name;
      while (std::getline(list, name, '|'))
        if (!names.insert(name).second) return fail(number, "the name " + name + " twice");
      ++topics;
      text_lines = 0;
    } else {
      if (topics == 0) return fail(number, "text before the first topic");
      if (cp.size() > LINE_WIDTH) return fail(number, "wider than " + std::to_string(LINE_WIDTH));
      if (line.find('\t') != std::string::npos) return fail(number, "a tab");
      ++text_lines;
    }
    body += cp + "\r\n";
  }
  if (topics == 0 || text_lines == 0) return fail(number, "no topics, or the last without text");
  std::ofstream out(argv[2], std::ios::binary);
  out << "VARNO_M HELP 1 " << topics << "\r\n" << body;
  return out ? 0 : fail(0, "cannot write the help file");
}
