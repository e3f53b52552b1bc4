// RUN (and !), TYPE and DIR: the commands that reach outside the tables, to
// the host's command interpreter, to text files and to the directory.
#pragma once

void cmd_run();
void cmd_type();
void cmd_dir();

// The DIR listing of a DOS wildcard: "" or a pattern for tables lists the
// tables (records, last update, size), any other pattern the file names.
// pause is the page-pause flag (1 DISPLAY, 0 LIST and DIR); Esc under SET
// ESCAPE stops the listing.
void dir_list(const char* pattern, int pause);
