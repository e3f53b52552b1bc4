// What the commands do with work areas: USE with its INDEX list and ALIAS,
// closing areas, opening a table under the error guard, the prompt for a
// missing table and the status line's file and record fields.
#pragma once
#include <cstdint>

#include "storage/workarea.h"

void cmd_use();
void index_open_list();
// Closes the area: its format, alias, relations, filter and files.
void area_close(int n);
void area_close_all();
void area_show_position(int flags, int32_t record);
void area_show_position();  // the record field alone, after an error
// The current area's table; a closed area asks for a table to open.
WorkArea& area_require_table();
// Opens the file into the current area under its alias (from the name when
// none); 0, or the error number when it failed.
int area_open_named(char* name, int file, const char* alias);

// Plugs the areas into the hooks of references, the dictionary, the value
// output, the memory manager and the storage layer.
void area_install_hooks();

void format_close(int area);  // closes the area's format file
