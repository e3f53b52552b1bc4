// The external editor of config.vn (TEDIT for programs and files, WP, else
// TEDIT, for memo texts): a text handed to it in a file of a private folder
// of its own, the program run directly with the file's name, the file read
// back, and the folder removed.
#pragma once
#include <string>

// The editor command for memo texts and for files; "" when none is set.
const char* edit_memo_editor();
const char* edit_file_editor();

// The whole of a file into text; false when it cannot be opened. Raises
// 182 for a file longer than the editor's limit, 104 for a read error.
bool edit_read_file(const char* name, std::string& text);

// Runs `command` on a file `name` that holds text (when `exists`; else the
// file does not exist). True when the file exists afterwards: text then
// holds what it holds. False when the program removed it or never made
// it. Raises 120 when the program cannot be started, 410 when the folder
// cannot be made, 182 for a file longer than the editor's limit.
bool edit_run_program(const char* command, const char* name, std::string& text, bool exists);
