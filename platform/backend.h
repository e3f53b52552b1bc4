// Backends that show the BIOS video memory and deliver keys: terminal (stdin
// and stdout are a terminal) or headless (anything else, and tests). Also the
// exit path: registered write-back functions, terminal restore, signals.
//
// Headless: keys come from standard input (UTF-8, LF = Enter) or from the
// test queue; each line that scrolls off the top of the screen (a scroll
// whose rectangle starts at row 0) and, at exit, the whole screen without
// trailing blanks and trailing blank lines are written to standard output
// as UTF-8; blank lines before the first written line are left out.
//
// Side channel: when VARNO_WAIT_FILE names a file, one line "wait\n" is
// appended to it each time the program blocks for a key with none pending
// (after the screen has been drawn), so terminal tests wait for it. A wait in
// slices (bios_wait_key in a loop) is noted again only after a key was taken
// or the screen changed. The terminal backend writes "bytes N\n" before each
// "wait\n": N bytes sent to the terminal so far.
#pragma once
#include <string>

enum BackendKind : int { BACKEND_NONE = 0, BACKEND_HEADLESS = 1, BACKEND_TERMINAL = 2 };

// Starts the backend: terminal when stdin and stdout are terminals (unless
// VARNO_HEADLESS=1), else headless; BACKEND_HEADLESS/TERMINAL force one.
// Installs the signal handlers and the exit path. Reads the platform's
// environment settings: VARNO_DRIVE_<letter>, VARNO_TEST_CLOCK,
// VARNO_EMS_PAGES (0 = no driver), VARNO_DOS_MEMORY, VARNO_MONO=1 (mode 7),
// VARNO_WAIT_FILE; VARNO_LPTn / VARNO_COMn / VARNO_PRN, VARNO_DOS_VERSION
// VARNO_MACHINE_NAME and VARNO_FREE_SPACE (bytes, for tests) are read where
// they are used.
void backend_start(BackendKind kind = BACKEND_NONE);
BackendKind backend_kind();
// Draws pending video changes (terminal) / nothing (headless).
void backend_flush();
// Leaves the terminal as it was (cooked, normal screen) for RUN or an editor,
// and takes it back (full redraw).
void backend_suspend();
void backend_resume();
// Terminal size in cells (80 x 25 for headless).
void backend_size(int* rows, int* cols);

// End of input: true once standard input has ended (headless), or SIGTERM /
// SIGHUP arrived. bios_read_key then calls the handler; the default handler
// is plat_exit(0). The core sets its own (e.g. one that runs QUIT).
bool backend_input_ended();
using EndOfInputHandler = void (*)();
void backend_set_end_of_input_handler(EndOfInputHandler handler);

// Exit path. Functions registered here run once, newest first, at plat_exit,
// at a normal return from main (atexit) and on SIGTERM/SIGHUP when no key
// wait picks those up; exceptions they throw are caught and reported on
// stderr. Then the headless screen is written / the terminal restored.
using ExitFunction = void (*)();
void plat_on_exit(ExitFunction fn);
// A line (CP866) the terminal shows on its own screen once it is given back
// at exit (the program's screen is gone by then); headless output has the
// screen itself and ignores it.
void plat_set_exit_message(std::string_view cp866);
[[noreturn]] void plat_exit(int status);
// Runs the exit functions and stops the backend without ending the process
// (idempotent).
void plat_shutdown();
