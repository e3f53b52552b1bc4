"""Two varno_m processes on one table and its index, each in its own
terminal: in shared use both search the same index file, each search
taking the index lock only for its own duration; an index file open in the
other process is never rebuilt over it, and an exclusive open is refused."""
import os
import shutil
import tempfile
import time
import unittest

from tmux_helper import Tmux

VARNO_M = os.environ.get("VARNO_M")
FIXTURE = os.path.join(os.path.dirname(__file__), "..", "scripts", "index",
                       "find_seek.files", "PEOPLE.DBF")


@unittest.skipUnless(VARNO_M, "VARNO_M not set")
class TwoUsers(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_index_")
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
        """Types a command line and waits until it has run; the rows after
        its echo."""
        n = t.waits()
        t.send_keys(text, literal=True)
        t.send_keys("Enter")
        end = time.time() + 20
        while time.time() < end:
            rows = [r.rstrip() for r in t.capture()]
            echoed = [k for k, r in enumerate(rows) if r.endswith(text)]
            if echoed and t.waits() > n and any(r.startswith(".") for r in rows[echoed[-1] + 1:]):
                return rows[echoed[-1] + 1:]
            time.sleep(0.02)
        raise AssertionError("line %r did not finish\n%s" % (text, "\n".join(t.capture())))

    def answer(self, t, expression):
        return self.line(t, "? " + expression)[0].strip()

    def test_shared_index_in_two_processes(self):
        self.line(self.a, "USE PEOPLE")
        self.line(self.a, "INDEX ON NAME TO PN")
        self.line(self.a, "USE")
        for t in (self.a, self.b):
            self.line(t, "SET EXCLUSIVE OFF")
            self.line(t, "SET SAFETY OFF")
            self.line(t, "USE PEOPLE INDEX PN")
        for t in (self.a, self.b, self.a):
            self.line(t, "FIND SMI")
            self.assertEqual(self.answer(t, "RECNO()"), "1")
            self.line(t, "FIND JO")
            self.assertEqual(self.answer(t, "RECNO()"), "2")
        # The other process holds PN.IDX: it is not rebuilt under it.
        with open(os.path.join(self.work, "PN.IDX"), "rb") as f:
            before = f.read()
        rows = self.line(self.a, "INDEX ON AGE TO PN")
        self.assertFalse(rows[0].startswith("."), rows)  # an error message
        self.assertNotIn("Режим-Exc", self.a.capture()[22])
        self.assertEqual(self.answer(self.a, "NDX(1)"), "")
        with open(os.path.join(self.work, "PN.IDX"), "rb") as f:
            self.assertEqual(f.read(), before)
        self.line(self.b, "FIND ADAMS")
        self.assertEqual(self.answer(self.b, "RECNO()"), "4")
        self.line(self.a, "USE")
        self.line(self.a, "USE PEOPLE EXCLUSIVE")
        self.assertEqual(self.answer(self.a, "ALIAS()"), "")


if __name__ == "__main__":
    unittest.main()
