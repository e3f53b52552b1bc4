// HELP [topic]: the topics of the help file (screen/help_file.h) on the whole
// screen, a menu of them and each topic paged. cmd_help is declared in
// interp/handlers.h.
#pragma once
#include <string>

struct HelpFile;

// The help screens for a word ("" for the menu of every topic), until the
// user leaves them; the caller keeps the screen state and puts it back.
void help_session(const HelpFile& file, const std::string& word);
