// The variable commands: STORE, assignment, DIMENSION, PRIVATE, PUBLIC and
// RELEASE. The handlers (cmd_store, cmd_assign, cmd_dimension, cmd_private,
// cmd_public, cmd_release) are declared in interp/handlers.h.
#pragma once

// Selection of ALL [LIKE | EXCEPT skeleton] read at code_ptr: fills the
// upper-cased skeleton and returns 1 for LIKE (or plain ALL), 0 for EXCEPT.
int var_read_skeleton(char* skeleton, int size);
// Whether a name is selected by a skeleton read with var_read_skeleton.
bool var_selected(int name, const char* skeleton, int like);

// Release of a loaded module (CALL modules); reached through RELEASE MODULE.
void module_release(const char* name);
