// LIST HISTORY and DISPLAY HISTORY, and the command words the language
// accepts but does not carry out (ASSIST, EXPORT, IMPORT: their handlers
// are declared with the others in interp/handlers.h).
#pragma once

#include "screen/prompt_input.h"  // wait_page_pause

// Lists the newest history entries, oldest first. pause is the flag of LIST
// (0) or DISPLAY (1) handed to the page pause; code_ptr is behind HISTORY,
// on [LAST expr] [TO PRINTER]. Errors 128, 305 and 200.
void cmd_list_history(int pause);
