// The help file varno_m.hlp: where it is found (beside the program, else in
// a folder of PATH), its layout, the reader that refuses a damaged file,
// and the lookup of a topic by the word HELP was given.
//
// The file is CP866 text, lines ended by CR LF (LF alone is taken too):
//
//   VARNO_M HELP 1 <number of topics>
//   @@ NAME|OTHER NAME|...      a topic: the name the menu shows, then the
//   text of the topic           other words it is found by
//   ...
//   @@ NEXT
//
// Names are words of capitals and digits with at most one blank between
// them (SET TALK), a function's name ends in "()". A text line holds at most
// HELP_LINE_WIDTH characters, no control codes.
#pragma once
#include <string>
#include <string_view>
#include <vector>

inline constexpr int HELP_LINE_WIDTH = 78;
inline constexpr int HELP_NAME_MAX = 30;
inline constexpr size_t HELP_FILE_MAX = 1 << 20;

struct HelpTopic {
  std::vector<std::string> names;  // names[0] is shown
  std::vector<std::string> lines;
};

struct HelpFile {
  std::vector<HelpTopic> topics;
};

// The host path of the help file: beside the running program, else in the
// first folder of PATH that has one; "" when there is none.
std::string help_file_path();
// Parses the bytes of a help file: 0, or 168 when it is damaged (then the
// file is left empty).
int help_parse(std::string_view bytes, HelpFile& file);
// Reads and parses the file at path: 0, 167 when it cannot be read, or 168.
int help_load(const std::string& path, HelpFile& file);

// The topics a word names, by the rule of the command table: a name given
// whole, or a word of four or more letters that begins it (each word of a
// name of several words: SET DECI for SET DECIMALS); a function is found
// with or without its "()". Names given whole win over beginnings. Latin
// and Cyrillic letters of either case.
std::vector<int> help_find(const HelpFile& file, std::string_view word);
