// The overwrite check that every command creating a file (INDEX, SAVE,
// TOTAL, COPY, COPY FILE, SORT, JOIN) runs before it writes: refuses a file this
// program holds open and asks, under SET SAFETY, before an existing file is
// replaced.
#pragma once

// 1 when the command may write the file (it does not exist, SET SAFETY is
// off, or the user said yes and the old file was deleted), 0 when declined.
// Raises 132 for a file open in this program, 120 when the delete fails.
int table_confirm_overwrite(const char* name);
// The same question for a command that writes its file under another name
// first and replaces the old one only at its end: nothing is deleted here.
// Raises 132 for a file open in this program under any form of its name.
int table_ask_overwrite(const char* name);
