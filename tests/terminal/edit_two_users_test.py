"""Two varno_m processes on one shared table: DELETE takes its own record
lock even on one record, so the other station's FLOCK() stops it with 700;
REPLACE NEXT 0 tries no lock at all; REPLACE NEXT 1 needs only the record
lock, and a whole-table RECALL the file lock; what one station marked and
wrote, the other reads once the lock is gone."""
import os
import shutil
import tempfile
import time
import unittest

from tmux_helper import Tmux

VARNO_M = os.environ.get("VARNO_M")
FIXTURE = os.path.join(os.path.dirname(__file__), "..", "scripts", "edit",
                       "replace.files", "PEOPLE.DBF")


@unittest.skipUnless(VARNO_M, "VARNO_M not set")
class TwoUsersEdit(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_edit_")
        shutil.copy(FIXTURE, self.work)
        self.a, self.b = Tmux(), Tmux()
        for t in (self.a, self.b):
            t.start([VARNO_M], cwd=self.work, env={"VARNO_TEST_CLOCK": "2026-12-21 10:30:00"})
            t.wait_for_text(". ")
            t.wait_for_key_wait(1)
            self.line(t, "SET EXCLUSIVE OFF")
            self.line(t, "SET TALK OFF")
            self.line(t, "USE PEOPLE")

    def tearDown(self):
        self.a.close()
        self.b.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def line(self, t, text):
        """Types a command line and gives the rows printed below its echo
        once it has run."""
        n = t.waits()
        t.send_keys(text, literal=True)
        t.send_keys("Enter")
        end = time.time() + 20
        while time.time() < end:
            rows = [r.rstrip() for r in t.capture()]
            echoed = [k for k, r in enumerate(rows) if r.endswith(text)]
            if echoed and t.waits() > n:
                below = rows[echoed[-1] + 1:]
                prompt = [k for k, r in enumerate(below) if r == "." or r.startswith(". ")]
                if prompt:
                    return below[:prompt[0]]
            time.sleep(0.02)
        raise AssertionError("line %r did not finish\n%s" % (text, "\n".join(t.capture())))

    def answer(self, t, expression):
        return self.line(t, "? " + expression)[0].strip()

    def test_locks_of_delete_recall_and_replace(self):
        self.assertEqual(self.answer(self.a, "FLOCK()"), ".T.")
        self.line(self.b, "GO 3")
        self.assertEqual(self.line(self.b, "DELETE"), ["Запись занята другим пользователем"])
        self.assertEqual(self.line(self.b, "REPLACE NEXT 0 N WITH 9"), [])
        self.assertEqual(self.line(self.b, "REPLACE NEXT 1 N WITH 9"),
                         ["Запись занята другим пользователем"])
        self.assertEqual(self.answer(self.b, "DELETED()"), ".F.")

        self.line(self.a, "UNLOCK")
        self.line(self.a, "GO 2")
        self.assertEqual(self.answer(self.a, "RLOCK()"), ".T.")
        # Another record: only the record lock is needed.
        self.assertEqual(self.line(self.b, "DELETE"), [])
        self.assertEqual(self.line(self.b, "REPLACE NEXT 1 N WITH 9"), [])
        self.assertEqual(self.line(self.b, "RECALL ALL"),
                         ["Файл занят другим пользователем или недоступен"])
        self.line(self.b, "UNLOCK")

        self.line(self.a, "GO 3")
        self.assertEqual(self.answer(self.a, "DELETED()"), ".T.")
        self.assertEqual(self.answer(self.a, "N"), "9")


if __name__ == "__main__":
    unittest.main()
