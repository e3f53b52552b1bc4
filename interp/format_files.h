// Format files: SET FORMAT TO per work area (a compiled FMX file, else FMT
// source compiled at its first use), and the runner that a READ with a
// format set uses instead of the pending GETs: page by page, each page's @
// lines are run and the page is read; the key that leaves a page moves
// forward or back through the pages or ends the form.
#pragma once
#include <cstdint>

#include "services/memory.h"

inline constexpr int MAX_FORMAT_PAGES = 256;
inline constexpr int FORMAT_NAME_SIZE = 130;

// Per user work area 1..10: the block with the format file's full name.
extern MemHandle format_names[11];
extern int format_page_count;  // pages recorded in the running form
extern int read_mode;          // the mode a format READ hands to read_gets

// SET FORMAT TO name; nullptr or "" closes the current area's format.
void set_format_file(const char* name);
// Every close of an area's table closes its format.
void format_close(int area);
bool format_current_set();

// READ with the current area's format: runs the form, releases the area's
// automatic locks and redraws the status area; the form's exit code.
int prog_read_with_format();
// Makes the current area's format program current (code_ptr on its first line).
void prog_open_format();
int prog_run_format();
// The same; the full-screen edit screen is then drawn again.
int prog_run_format_finish();
// The form of a record-entry screen, its READs in that screen's mode (a
// READ mode); the form's exit code.
int prog_run_format_entry(int mode);
void prog_format_page_start();
int prog_format_read_page();

// While a form runs: the program that started it and the offset of its READ
// line (file empty at the prompt). False when no form runs.
bool format_running_caller(char* file, uint32_t* offset);

// The record-entry screens draw themselves again after a form through this
// (nullptr: nothing to draw).
extern void (*format_edit_redraw)();
