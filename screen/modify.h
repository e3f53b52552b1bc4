// MODIFY: the entry of the full-screen tools. MODIFY COMMAND and MODIFY FILE
// edit a text file with the built-in editor or the TEDIT program; the
// structure editor works on the current table; the others answer as
// unavailable until their tools exist.
#pragma once
#include <cstdint>

void cmd_modify();
// MODIFY COMMAND (keyword 0x26, default extension PRG) and MODIFY FILE
// (0x3C) with code_ptr behind the keyword: 0, or an error number.
int modify_text_file(uint8_t keyword);
