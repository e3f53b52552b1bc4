"""SET in a real terminal: STATUS OFF gives the prompt the last row and
takes the status line away, STATUS ON brings it back on row 22; a function
key plays the text SET FUNCTION gave it; SET COLOR colours what follows."""
import time
import unittest

from varno_session import SessionTest


class SetInTerminal(SessionTest):
    def setUp(self):
        super().setUp()
        self.s = self.session()
        self.t = self.s.t

    def rows(self):
        return self.s.rows()

    def line(self, text):
        """Types a line, waits until it has run and gives the whole screen."""
        self.s.line(text)
        return self.rows()

    def screen_after(self, text, shown, timeout=10):
        """Types a line and waits until the screen shows what `shown` wants."""
        n = self.t.waits()
        self.t.send_keys(text, literal=True)
        self.t.send_keys("Enter")
        self.t.wait_for_key_wait(n + 1)
        end = time.time() + timeout
        while time.time() < end:
            if shown(self.rows()):
                return
            time.sleep(0.02)
        self.fail("after %r the screen shows\n%s" % (text, "\n".join(self.rows())))

    def test_status_off_and_on(self):
        self.assertIn("<C:>", self.rows()[22])
        self.screen_after("SET STATUS OFF", lambda rows: rows[24] == "." and "<C:>" not in "\n".join(rows))
        self.screen_after('? "bottom"', lambda rows: rows[23] == "bottom" and rows[24] == ".")
        self.screen_after("SET STATUS ON",
                          lambda rows: "<C:>" in rows[22] and rows[21] == "." and rows[24] == "")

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
