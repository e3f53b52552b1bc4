// What the terminal layer takes from TERM: the Linux console and the VT
// terminals have no alternate screen and no cursor-shape sequence; the
// terminal emulators that say xterm, screen or tmux (and unknown ones) do.
#include "platform/terminal.h"

#include <gtest/gtest.h>

TEST(TerminalKind, FollowsTerm) {
  struct Case {
    const char* term;
    bool full;
  } cases[] = {
      {"linux", false},       {"con80x25", false},      {"vt100", false}, {"vt220", false},
      {"cons25", false},      {"xterm-256color", true}, {"screen", true}, {"tmux-256color", true},
      {"rxvt-unicode", true}, {nullptr, true},
  };
  for (const Case& c : cases) {
    TermKind k = term_kind_of(c.term);
    EXPECT_EQ(k.alt_screen, c.full) << (c.term ? c.term : "(none)");
    EXPECT_EQ(k.cursor_shape, c.full) << (c.term ? c.term : "(none)");
  }
}
