"""Console and line input in a real terminal: the dot prompt's editor with
its cursor keys, insert mode and history, Cyrillic typed as UTF-8, the line
input of ACCEPT with its own editing keys, function-key texts, and
KEYBOARD's keys read as if typed."""
import os
import sys
import tempfile
import unittest

from tmux_helper import Tmux
from varno_session import required

VARNO_M = required("VARNO_M")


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

    def cursor(self):
        x, y = self.t.tmux("display-message", "-p", "-t", "t", "#{cursor_x} #{cursor_y}").stdout.split()
        return int(x), int(y)

    def test_editing_keys_at_the_prompt(self):
        self.type_line(b'? "ADC"', "Left", "Left", "Left")
        self.assertEqual(self.cursor(), (6, 21))  # on the D, behind ". "
        self.type_line("DC", "IC", b"B")
        self.assertEqual(self.t.capture()[22][66:69], "Ins")
        self.type_line("IC", "Home", "Home", "End", "End", b"+", "BSpace")
        self.assertEqual(self.cursor(), (9, 21))  # the first blank behind the text
        self.type_line("Enter")
        self.type_line(b"? 1", "Home", "Home", "DC", b"? 2", "Enter")
        self.type_line(b'? "\xd0\x96\xd1\x91\xd0\xbb\xd1\x82\xd1\x8b\xd0\xb9"', "Enter")
        self.type_line("Up", "Up", "Up", "Enter")  # the first line again
        rows = [r.rstrip() for r in self.t.capture()]
        self.assertEqual(rows.count('. ? "ABC"'), 2, rows)
        self.assertEqual(rows.count("ABC"), 2, rows)
        self.assertIn(". ? 2", rows)
        self.assertIn(". ? \"Жёлтый\"", rows)
        self.assertIn("Жёлтый", rows)

    def test_line_input_of_accept(self):
        self.type_line(b"ACCEPT TO a", "Enter")
        self.type_line(b"FOOQ", "BSpace", "Left", b"X", b"Y", "Enter")
        self.type_line(b"ACCEPT TO b", "Enter")
        self.type_line(b"ABC", "M--", b"GO", "Enter")
        self.type_line(b"? a, b", "Enter")
        self.t.wait_for_text("FOXY GO")

    def test_function_key_text_and_history(self):
        self.type_line("F4")  # "dir;" types dir and Enter
        self.t.wait_for_text(". dir")
        self.type_line("Up", "Enter")  # the previous line again
        rows = [r.rstrip() for r in self.t.capture()]
        self.assertGreaterEqual(sum(r.startswith(". dir") for r in rows), 2, rows)

    def test_keyboard_keys_come_first(self):
        self.type_line(b'KEYBOARD "BAR"', "Enter")
        self.type_line(b"Z")
        self.t.wait_for_text(". BARZ")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
