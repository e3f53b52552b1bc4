// New output files: a command that makes a file (COPY, SORT, JOIN) writes
// it under a work name beside its target and puts it in the target's place
// only once it is whole, so that a failure part-way leaves no half-written
// target and an old file of that name as it was. The same reserved name
// gives the command its scratch files, which go when the command ends, by
// an error too.
#pragma once
#include "services/file_table.h"

inline constexpr int NEW_FILE_SCRATCH_MAX = 100;

struct NewFile {
  char target[FILE_NAME_SIZE] = "";       // full name
  char work[FILE_NAME_SIZE] = "";         // what it is written under
  char target_memo[FILE_NAME_SIZE] = "";  // a table's memo file, when it has one
  char work_memo[FILE_NAME_SIZE] = "";
  char reserve[FILE_NAME_SIZE] = "";  // the empty file that holds the base name
  int scratch_used = 0;               // scratch names handed out
  bool placed = false;
  NewFile() = default;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Removes the work and scratch files unless placed, and the reservation.
  ~NewFile();
};

// Chooses the work names beside `target` (a full name): the target's
// extension on a reserved base name, and with `memo` the memo names by the
// table rule. Error 410 when no name can be reserved.
void new_file_begin(NewFile& f, const char* target, bool memo);
// The n-th scratch name (0 .. NEW_FILE_SCRATCH_MAX - 1) on the reserved
// base; removed with the reservation.
void new_file_scratch(NewFile& f, int n, char* out);
// Whether the target exists and may be replaced: 120 when it is read-only.
void new_file_check_target(const NewFile& f);
// Puts the closed work files in the targets' places, replacing what was
// there: the old files step aside first and go only once the new ones are
// in place. 120 when an old file cannot be moved (in use elsewhere), 121
// when a work file cannot take the target's name (the old files are put
// back).
void new_file_place(NewFile& f, bool with_memo);
