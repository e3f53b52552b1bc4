// COPY: the records (or the structure) of the current work area into a new
// table, an SDF or DELIMITED text file or a structure-extended table, and
// COPY FILE. The output table is built in the scratch area 0. Also what
// the other commands that fill area 0 share: its release on every exit and
// the finishing of an output table.
#pragma once
#include <cstdint>

#include "engine/new_file.h"

// Closes area 0 and gives its field table back when it goes out of scope,
// on an error too (what area 0 held is then abandoned quietly).
struct ScratchArea {
  ScratchArea() = default;
  ScratchArea(const ScratchArea&) = delete;
  ScratchArea& operator=(const ScratchArea&) = delete;
  ~ScratchArea();
};

// Gives back the field table a closed area n was given for a new table.
void area_release_fields(int n);

// A new table of area 0's fields, made in area 0 under a work name beside
// its target: in the target's place once output_table_place has run,
// else thrown away with its work files on every way out.
struct OutputTable {
  NewFile file;
  ScratchArea area;  // closes area 0 before `file` removes what it held
  bool memo = false;
};
void output_table_begin(OutputTable& t, const char* target, bool memo);
// Writes the table whole, closes it and puts it in place.
void output_table_place(OutputTable& t);

void cmd_copy();
void table_copy_file();
// Field n of area 0: the name (entered in the dictionary), type and length,
// 0 decimals.
void table_define_field(int n, const char* name, uint8_t type, uint8_t length);
// Writes everything of the table open in area n to the disk (header,
// cached blocks of the table and its memo file, a commit), raising what
// fails, so that the table may then be closed and put in place.
void table_finish_output(int n);
