// Test-only writer of compiled program files (QUB): no command of the system
// writes them, so the tests make their fixtures here. Source lines are
// compiled with the system's own compiler; the name ids of the code become
// indexes into the file's own name list, as the loader expects.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A program body: code length, store lines ending with the end line, name
// count and names.
std::vector<uint8_t> qub_compile_body(const std::vector<std::string>& lines);
// A body from ready store lines (without the end line, which is added) and
// names, for hand-made and broken files.
std::vector<uint8_t> qub_raw_body(const std::vector<uint8_t>& lines, const std::vector<std::string>& names,
                                  bool add_end_line = true);

// A whole program file; scrambled with `seed` when asked.
std::vector<uint8_t> qub_program_file(const std::vector<uint8_t>& body, bool scrambled,
                                      uint16_t seed = 0x2961);
// A procedure file: its procedures by name, with their bodies.
std::vector<uint8_t> qub_procedure_file(
    const std::vector<std::pair<std::string, std::vector<uint8_t>>>& procedures, bool scrambled,
    uint16_t seed = 0x2961);
// Scrambles a plain file image in place (the reader's steps run the other way).
void qub_scramble(std::vector<uint8_t>& file, uint16_t seed);

void qub_save(const std::string& host_path, const std::vector<uint8_t>& bytes);
