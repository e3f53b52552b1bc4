// The label designer of MODIFY LABEL and CREATE LABEL: the layout of the
// sheet and the content expressions of a label form edited on one screen,
// saved with Ctrl-W, left with Esc (asking first when something changed).
#pragma once

// Reads the form's name from the rest of the compiled line (else asks for
// it), edits the form (a new one when the file does not exist) and writes it
// when saved, under the status line's mode text, which the caller sets. 0,
// or the number of the error that ended it; the caller keeps the screen
// state and puts it back afterwards (a ToolScreen).
int label_designer();
