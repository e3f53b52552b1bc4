"""SET in a real terminal: STATUS OFF gives the prompt the last row and
takes the status line away, STATUS ON brings it back on row 22; a function
key plays the text SET FUNCTION gave it; SET COLOR colours what follows."""
import os
import tempfile
import time
import unittest

from tmux_helper import Tmux

VARNO_M = os.environ.get("VARNO_M")


@unittest.skipUnless(VARNO_M, "VARNO_M not set")
class SetInTerminal(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_set_")
        self.t = Tmux()
        self.t.start([VARNO_M], cwd=self.work, env={"VARNO_TEST_CLOCK": "2026-12-21 10:30:00"})
        self.t.wait_for_text(". ")
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()

    def rows(self):
        return [r.rstrip() for r in self.t.capture()]

    def line(self, text):
        """Types a line and waits until the program waits for a key again."""
        n = self.t.waits()
        self.t.send_keys(text, literal=True)
        self.t.send_keys("Enter")
        self.t.wait_for_key_wait(n + 1)
        time.sleep(0.05)
        return self.rows()

    def test_status_off_and_on(self):
        rows = self.rows()
        self.assertIn("<C:>", rows[22])
        rows = self.line("SET STATUS OFF")
        self.assertNotIn("<C:>", "\n".join(rows))
        self.assertEqual(rows[24], ".")
        rows = self.line('? "bottom"')
        self.assertEqual(rows[23], "bottom")
        self.assertEqual(rows[24], ".")
        rows = self.line("SET STATUS ON")
        self.assertIn("<C:>", rows[22])
        self.assertEqual(rows[21], ".")
        self.assertEqual(rows[24], "")

    def test_function_key_text(self):
        self.line('SET FUNCTION 2 TO "? 40 + 2;"')
        n = self.t.waits()
        self.t.send_keys("F2")
        self.t.wait_for_key_wait(n + 1)
        self.t.wait_for_text("42")
        rows = self.rows()
        i = max(k for k, r in enumerate(rows) if r.endswith("? 40 + 2"))
        self.assertEqual(rows[i + 1].strip(), "42")

    def test_colour_of_later_output(self):
        self.line("SET COLOR TO W+/B,N/W")
        self.line('? "blue"')
        coloured = "\n".join(self.t.capture(colours=True))
        plain = self.rows()
        self.assertIn("blue", plain)
        # Bright white on blue: SGR background blue (44) is in force there.
        at = coloured.find("blue\n")
        self.assertGreater(at, 0)
        self.assertIn("44", coloured[max(0, at - 40):at])


if __name__ == "__main__":
    unittest.main()
