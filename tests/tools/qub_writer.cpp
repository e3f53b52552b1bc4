// Test-only writer of compiled program files.
#include "tools/qub_writer.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "interp/program_files.h"

namespace {

// Stores the low byte first: 0x1234 becomes 34 12. Bits above the sixteenth are dropped.
void put16(std::vector<uint8_t>& out, unsigned v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// Replaces each dictionary id of the line by its index in `names`.
void localise_names(uint8_t* line, int length, std::vector<std::string>& names, std::vector<int>& ids) {
  // Offset 0 holds the command byte, so the walk over the codes starts at 1.
  int q = 1;
  while (q < length && line[q] != CODE_LINE_END) {
    uint8_t b = line[q];
    switch (b) {
      // clang-format off
      case CODE_JUMP_IF_FALSE: case CODE_JUMP_IF_TRUE: case CODE_POP_JUMP_FALSE: case CODE_JUMP:
      case CODE_AREA_REF:
        // Operands must be stepped over by their exact length. An operand byte taken for a code
        // could be rewritten as a name or put the rest of the walk out of step.
        q += 2;
        break;
      case CODE_ALIAS_REF: case CODE_ARRAY: case CODE_NAME: {
        // clang-format on
        int id = line[q + 1] | (line[q + 2] << 8);
        size_t index = 0;
        while (index < ids.size() && ids[index] != id) ++index;
        // `ids` and `names` grow together and are kept across the lines of one body, so a name
        // used on several lines gets one entry. With ids 40, 52, 40 the code receives 0, 1, 0.
        if (index == ids.size()) {
          char text[11];
          name_text(id, text);
          ids.push_back(id);
          names.push_back(text);
        }
        line[q + 1] = uint8_t(index);
        line[q + 2] = uint8_t(index >> 8);
        q += 3;
        break;
      }
      case CODE_INT8: q += 3; break;
      case CODE_INT16: q += 4; break;
      case CODE_REAL: q += 11; break;
      // The code, a length byte and the text itself: a text of 5 bytes advances q by 7.
      case CODE_TEXT: q += 2 + line[q + 1]; break;
      default: ++q;
    }
  }
}

}  // namespace

std::vector<uint8_t> qub_raw_body(const std::vector<uint8_t>& lines, const std::vector<std::string>& names,
                                  bool add_end_line) {
  std::vector<uint8_t> code = lines;
  if (add_end_line) {
    // A stored line is a length byte followed by that many code bytes, so the end line is 1 and
    // its command.
    code.push_back(1);
    code.push_back(CMD_END_OF_PROGRAM);
  }
  std::vector<uint8_t> body;
  // Two 16-bit counts plus 10 bytes a name: 20 bytes of code and 3 names make 54.
  body.reserve(4 + code.size() + 10 * names.size());
  put16(body, unsigned(code.size()));
  body.insert(body.end(), code.begin(), code.end());
  put16(body, unsigned(names.size()));
  for (const std::string& n : names) {
    char padded[10] = {};
    // Longer names are cut to 10 bytes. Shorter ones keep zero padding, and a full one has no
    // terminator.
    std::memcpy(padded, n.data(), std::min<size_t>(n.size(), 10));
    body.insert(body.end(), padded, padded + 10);
  }
  return body;
}

std::vector<uint8_t> qub_compile_body(const std::vector<std::string>& source) {
  std::vector<uint8_t> lines;
  std::vector<std::string> names;
  std::vector<int> ids;
  for (const std::string& text : source) {
    uint8_t code[CODE_LINE_MAX + 1];
    int n = compile_line(text.c_str(), code, CODE_LINE_MAX);
    if (n <= 0) throw std::runtime_error("does not compile: " + text);
    if (code[0] == CMD_NOTE) continue;
    // Lines starting with these two codes are stored as compiled, without a walk for name ids.
    if (code[0] != CODE_TEXT && code[0] != CMD_MACRO_LINE) localise_names(code, n, names, ids);
    lines.push_back(uint8_t(n));
    lines.insert(lines.end(), code, code + n);
  }
  return qub_raw_body(lines, names);
}

void qub_scramble(std::vector<uint8_t>& file, uint16_t seed) {
  prog_scramble_fill_keys(seed);
  // Covers the image from offset 0, header included, so the tags and counts must already be in
  // place and the seed can go in only afterwards.
  prog_scramble_apply(file.data(), uint32_t(file.size()), 0);
  // The seed goes into the scrambled header, where the reader looks first.
  prog_scramble_hide_seed(file.data(), seed);
}

std::vector<uint8_t> qub_program_file(const std::vector<uint8_t>& body, bool scrambled, uint16_t seed) {
  std::vector<uint8_t> file(QUB_HEADER_SIZE, 0);
  file.reserve(QUB_HEADER_SIZE + body.size());
  file[0] = QUB_TAG_FIRST;
  file[1] = scrambled ? QUB_TAG_SCRAMBLED : QUB_TAG_PLAIN;
  file.insert(file.end(), body.begin(), body.end());
  if (scrambled) qub_scramble(file, seed);
  return file;
}

std::vector<uint8_t> qub_procedure_file(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& procedures, bool scrambled,
    uint16_t seed) {
  std::vector<uint8_t> file(QUB_HEADER_SIZE, 0);
  file[0] = QUB_TAG_FIRST;
  file[1] = scrambled ? QUB_TAG_SCRAMBLED : QUB_TAG_PLAIN;
  std::vector<uint32_t> offsets;
  for (const auto& p : procedures) {
    // Offsets count from the start of the file. Bodies of 30 and 50 bytes start at QUB_HEADER_SIZE
    // and 30 bytes after it, and the directory follows 80 bytes after it.
    offsets.push_back(uint32_t(file.size()));
    file.insert(file.end(), p.second.begin(), p.second.end());
  }
  uint32_t directory = uint32_t(file.size());
  for (size_t k = 0; k < procedures.size(); ++k) {
    char name[10] = {};
    std::memcpy(name, procedures[k].first.data(), std::min<size_t>(procedures[k].first.size(), 10));
    file.insert(file.end(), name, name + 10);
    // Each directory entry takes 14 bytes: the padded name, then the body's offset, low byte
    // first.
    for (int b = 0; b < 4; ++b) file.push_back(uint8_t(offsets[k] >> (8 * b)));
  }
  file[4] = uint8_t(procedures.size());
  file[5] = uint8_t(procedures.size() >> 8);
  // The directory's position is known only once the bodies are laid out, so header bytes 4 to 9
  // are filled in last, but before scrambling.
  for (int b = 0; b < 4; ++b) file[6 + b] = uint8_t(directory >> (8 * b));
  if (scrambled) qub_scramble(file, seed);
  return file;
}

void qub_save(const std::string& host_path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(host_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
