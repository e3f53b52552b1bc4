// The dot prompt's line editor: one line of up to 255 characters on the last
// work row behind ". ", scrolling sideways in 77 columns, edited with the
// field editor's keys, with Up and Down recalling earlier lines from the
// history list. The finished line is echoed to the printer and the
// alternate file and stored in the history (SET HISTORY).
#pragma once

inline constexpr int CMDLINE_LENGTH = 255;               // positions of the line
inline constexpr int CMDLINE_WINDOW = 77;                // columns shown beside the prompt
inline constexpr int CMDLINE_SIZE = CMDLINE_LENGTH + 2;  // the line, "\n" and a zero byte

// Reads one line into dest (CMDLINE_SIZE bytes): the text without trailing
// blanks, then "\n". False when the input has ended (dest is then "\n").
bool cmdline_read(char* dest);
