// CLEAR (handler cmd_clear, declared in interp/handlers.h): the screen, or
// one kind of state (the GET list, the memory variables, the type-ahead
// keys, the open tables with the variables, the SET FIELDS list, the
// program store), and screen_clear_all, the start afresh of the whole screen.
#pragma once

// Clears rows 0..24 in the current attribute, puts the cursor home, redraws
// the whole status area and, unless READ is running an ON KEY command or a
// VALID expression, empties the GET list.
void screen_clear_all();
