// CLOSE, ERASE and RENAME (handlers cmd_close, cmd_erase, cmd_rename,
// declared in interp/handlers.h): closing groups of open files, and deleting
// or renaming a file this program does not hold open.
#pragma once

// Closes work areas 0..10 in turn; an error while one area closes does not
// stop the others, and the last such error is raised once all are closed.
// Area 1 is current and selected afterwards. Also used by CLEAR ALL.
void area_close_databases();
