// The report designer of MODIFY REPORT and CREATE REPORT: a full-screen form
// over the report form image, in pages: the page settings (title of up to
// four lines, page width, left margin, lines per page, double spacing,
// ejects, plain), one page per column (contents expression, heading,
// width, decimals, totals) with a blank page behind the last for a new one,
// and the two group levels (expression, heading, summary only, eject).
// Ctrl-W saves the form, Esc leaves after asking when something changed.
#pragma once

// With code_ptr behind the REPORT keyword (a name text or the line end; no
// name: one is asked for). The caller has set the screen up. Returns 0 or
// an error number.
int report_designer();
