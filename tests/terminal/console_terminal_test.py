"""Console and line input in a real terminal: typed keys and their editing at
the dot prompt, function-key texts, and KEYBOARD's keys read as if typed."""
import os
import sys
import tempfile
import unittest

from tmux_helper import Tmux

VARNO_M = os.environ.get("VARNO_M")


@unittest.skipUnless(VARNO_M, "VARNO_M not set")
class ConsoleInTerminal(unittest.TestCase):
    def setUp(self):
        self.t = Tmux()
        self.work = tempfile.mkdtemp(prefix="varno_console_")
        self.t.start([VARNO_M], cwd=self.work)
        self.t.wait_for_text(". ")
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()

    def type_line(self, *keys):
        for k in keys:
            n = self.t.waits()
            if isinstance(k, bytes):
                self.t.send_keys(k.decode(), literal=True)
            else:
                self.t.send_keys(k)
            self.t.wait_for_key_wait(n + 1)

    def test_editing_keys_at_the_prompt(self):
        self.type_line(b"FOOQ", "BSpace", "Left", b"X", b"Y", "C-y")
        self.type_line(b"ABC", "M--", b"GO", "Enter")
        rows = [r.rstrip() for r in self.t.capture()]
        # Backspace and Left erased a character each; Ctrl-Y ended the line
        # (its echo stays); Alt-minus erased the whole second line.
        self.assertIn(". FOXY", rows)
        self.assertIn(". GO", rows)

    def test_function_key_text_and_ctrl_r(self):
        self.type_line("F4")  # "dir;" types dir and Enter
        self.t.wait_for_text(". dir")
        self.type_line("C-r", "Enter")  # the previous line again
        rows = [r.rstrip() for r in self.t.capture()]
        self.assertGreaterEqual(sum(r.startswith(". dir") for r in rows), 2, rows)

    def test_keyboard_keys_come_first(self):
        self.type_line(b'KEYBOARD "BAR"', "Enter")
        self.type_line(b"Z")
        self.t.wait_for_text(". BARZ")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
