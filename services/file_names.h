// Name service: turns a typed file name into the full name a file is opened
// and remembered under (upper-cased Latin letters, '\' separators, SET
// DEFAULT prefix, default extension, drive expansion), finds names among the
// open files, searches SET PATH and the DOS PATH, builds related names and
// runs the DOS directory search. Nothing here raises, apart from the file
// table's own errors of an open (100 all entries in use, 151 no memory).
//
// Name buffers hold FILE_NAME_SIZE bytes. A name that would not fit after
// prefixing or expansion is refused (not found), never cut: a cut name can
// name another file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/dos.h"
#include "services/file_table.h"

inline constexpr std::size_t FNAME_LIST_SIZE = 1024;  // SET PATH / PATH working copy

// SET DEFAULT TO and SET PATH TO texts (the SET command writes them).
extern char set_default_text[FILE_NAME_SIZE];
extern char set_path_list[FNAME_LIST_SIZE + 1];
// Index + 1 of the already-open file the last open by name returned, else 0.
extern int fname_open_hit;

struct FindRecord {
  char name[FILE_NAME_SIZE];  // pattern in, found name out
  uint8_t area[DOS_FIND_AREA_SIZE];
};
struct FindResult {
  uint8_t attr;
  uint32_t size;
};

void fname_normalize(char* name);
// False (name unchanged, given form empty) when the result would not fit.
bool fname_qualify(char* name, const char* ext, char* given);
bool fname_expand_drive(char* name);
int fname_resolve(char* name, const char* ext, int no_search);
int fname_open(char* name, const char* ext, uint16_t flags);
int fname_search_set_path(char* name);
int fname_open_set_path(char* name, uint16_t flags);
int fname_search_dos_path(char* name);
// Open mode when flags >= 0, existence mode when -1. `list` is changed.
int fname_walk_list(char* name, char* list, int flags);
int fname_split(const char* name, char* base_ext, char* dir, char* drive, char* pattern);
// False (out empty) when the result would not fit.
bool fname_replace_ext(char* out, const char* name, const char* ext);
int fname_find_first(FindRecord* rec, FindResult* result);
int fname_find_next(FindRecord* rec, FindResult* result);
int file_exists(const char* name);
int file_find_open(const char* full_name);
// Whether the file a typed name stands for is open in the program (under
// this or any other name form): SET PRINTER TO and other writers that would
// truncate a file ask this first.
bool fname_in_use(const char* typed);
// The file index + 1 under which that file is open, 0 when it is not.
int fname_open_index(const char* typed);
