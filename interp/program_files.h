// Program and procedure files: finding what DO names (a program already in
// the store, a procedure of the open procedure file, a compiled QUB file, a
// PRG source compiled line by line), loading and checking compiled files
// (plain or scrambled), SET PROCEDURE's procedure directory, and the store
// rebuild that reloads the running program.
#pragma once
#include <cstdint>

#include "services/text_stream.h"

inline constexpr int MAX_PROCEDURES = 127;
inline constexpr uint8_t QUB_TAG_FIRST = 0xFB;
inline constexpr uint8_t QUB_TAG_PLAIN = 0x2B;
inline constexpr uint8_t QUB_TAG_SCRAMBLED = 0x2A;
inline constexpr int QUB_HEADER_SIZE = 34;
inline constexpr int QUB_SEED_AT = 18;
inline constexpr int PROCEDURE_ENTRY_SIZE = 14;
inline constexpr int SOURCE_LINE_MAX = 256;
inline constexpr int SOURCE_BUFFER_SIZE = 512;

struct ProcedureEntry {
  char name[11];  // at most 9 characters kept, upper-cased
  uint32_t offset;
};

extern ProcedureEntry procedure_directory[MAX_PROCEDURES];
extern int procedure_count;
extern int procedure_file;       // file index, -1 none
extern int procedure_file_kind;  // 0 source, 1 plain compiled, 2 scrambled
extern int loading_file;         // -1 none
extern bool scrambled_loaded;

void prog_do_file(const char* name);
void prog_compile_source(const char* program_name, const char* file_name);
void prog_compile_lines(const char* program_name, const char* file_name, uint32_t start);
// Reads one logical source line (continuations joined) into a buffer of
// SOURCE_BUFFER_SIZE + 1 bytes; 0 at the end of the file.
int prog_read_source_line(char* buffer);
void prog_close_source();

void prog_load_compiled(const char* program_name, const char* file_name);
void prog_load_compiled_body(const char* program_name, TextStream* stream, const char* file_name,
                             int scrambled);
// 1 plain, 2 scrambled, 3 bad; reads the header at the file's start.
int prog_read_compiled_header(int file, int* count, uint32_t* directory);

void prog_set_procedure(const char* file_name);
void prog_add_procedure_entry(const char* name, uint32_t offset);
void prog_upcase_procedure_names();
uint32_t prog_find_procedure(char* name);
void prog_load_procedure(const char* program_name, const char* name, uint32_t offset);
// 1 (and nothing done) while a program of an active DO level came from it.
int prog_close_procedure_file();

void prog_store_rebuild();
int prog_compare_names(const char* a, const char* b);

// The scrambler of compiled files: a 16-bit linear congruential generator
// fills two key regions from the seed; each byte is XORed with one byte of
// each region chosen by its file position. The writer of test files runs
// the same steps the other way.
uint16_t prog_scramble_next(uint16_t* state);
void prog_scramble_hide_seed(uint8_t* header, uint16_t seed);
uint16_t prog_scramble_read_seed(const uint8_t* header);
void prog_scramble_fill_keys(uint16_t seed);
void prog_scramble_apply(uint8_t* buffer, uint32_t count, uint32_t position);
void prog_scramble_keys_from_header(int file);
