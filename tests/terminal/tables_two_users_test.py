"""Two varno_m processes on one table, each in its own terminal: an
exclusive USE keeps the other out until it closes; in shared use (once SET
EXCLUSIVE OFF is available) RLOCK() and FLOCK() exclude each other, and the
status line shows each lock state."""
import os
import shutil
import tempfile
import time
import unittest

from tmux_helper import Tmux

VARNO_M = os.environ.get("VARNO_M")
FIXTURE = os.path.join(os.path.dirname(__file__), "..", "scripts", "tables",
                       "use_and_fields.files", "CLIENTS.DBF")


@unittest.skipUnless(VARNO_M, "VARNO_M not set")
class TwoUsers(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_tables_")
        shutil.copy(FIXTURE, self.work)
        self.a, self.b = Tmux(), Tmux()
        for t in (self.a, self.b):
            t.start([VARNO_M], cwd=self.work, env={"VARNO_TEST_CLOCK": "2026-12-21 10:30:00"})
            t.wait_for_text(". ")
            t.wait_for_key_wait(1)

    def tearDown(self):
        self.a.close()
        self.b.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def line(self, t, text):
        """Types a command line and waits until it has run: its echo, a new
        prompt below it, and the program waiting for a key again."""
        n = t.waits()
        t.send_keys(text, literal=True)
        t.send_keys("Enter")
        end = time.time() + 20
        while time.time() < end:
            rows = [r.rstrip() for r in t.capture()]
            echoed = [k for k, r in enumerate(rows) if r.endswith(text)]
            if echoed and t.waits() > n and any(r.startswith(".") for r in rows[echoed[-1] + 1:]):
                return rows
            time.sleep(0.02)
        raise AssertionError("line %r did not finish\n%s" % (text, "\n".join(t.capture())))

    def answer(self, t, expression):
        """The line printed for ? expression."""
        rows = self.line(t, "? " + expression)
        i = max(k for k, r in enumerate(rows) if r.endswith("? " + expression))
        return rows[i + 1].strip()

    def test_exclusive_use_keeps_the_other_out(self):
        self.line(self.a, "USE CLIENTS")
        self.assertIn("Режим-Exc", self.a.capture()[22])
        self.line(self.b, "USE CLIENTS")
        self.assertEqual(self.answer(self.b, "ALIAS()"), "")
        self.line(self.a, "USE")
        self.line(self.b, "USE CLIENTS")
        self.assertEqual(self.answer(self.b, "RECCOUNT()"), "3")
        # Now the first one is kept out.
        self.line(self.a, "USE CLIENTS")
        self.assertEqual(self.answer(self.a, "ALIAS()"), "")

    def test_shared_locks_exclude_each_other(self):
        for t in (self.a, self.b):
            rows = self.line(t, "SET EXCLUSIVE OFF")
            i = max(k for k, r in enumerate(rows) if r.endswith("SET EXCLUSIVE OFF"))
            if not rows[i + 1].startswith("."):  # an error message: no SET yet
                self.skipTest("SET is not built yet")
            self.line(t, "USE CLIENTS")
        self.assertIn("Запись свободна", self.a.capture()[22])
        self.assertEqual(self.answer(self.a, "RLOCK()"), ".T.")
        self.assertIn("Запись занята", self.a.capture()[22])
        self.assertEqual(self.answer(self.b, "RLOCK()"), ".F.")
        self.assertEqual(self.answer(self.b, "FLOCK()"), ".F.")
        self.line(self.a, "UNLOCK")
        self.assertEqual(self.answer(self.b, "FLOCK()"), ".T.")
        self.assertIn("Файл занят", self.b.capture()[22])
        self.assertEqual(self.answer(self.a, "RLOCK()"), ".F.")
        self.line(self.b, "UNLOCK ALL")
        self.assertEqual(self.answer(self.a, "LOCK()"), ".T.")


if __name__ == "__main__":
    unittest.main()
