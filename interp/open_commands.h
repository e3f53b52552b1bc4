// RUN (and !), TYPE and DIR: the commands that reach outside the tables, to
// the host's command interpreter, to text files and to the directory.
#pragma once

void ovl_cmd_run();
void ovl_cmd_type();
void ovl_cmd_dir();
