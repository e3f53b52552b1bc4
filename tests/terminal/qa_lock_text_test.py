"""The status line's lock text follows the current record under a record
lock: moving off the locked record shows it free, moving back shows it held."""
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
class LockText(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_qa_")
        shutil.copy(FIXTURE, self.work)
        self.t = Tmux()
        self.t.start([VARNO_M], cwd=self.work, env={"VARNO_TEST_CLOCK": "2026-12-21 10:30:00"})
        self.t.wait_for_text(". ")
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def line(self, text):
        """Types a command line and waits until the next prompt waits for a key."""
        n = self.t.waits()
        self.t.send_keys(text, literal=True)
        self.t.send_keys("Enter")
        end = time.time() + 20
        while time.time() < end:
            rows = [r.rstrip() for r in self.t.capture()]
            echoed = [k for k, r in enumerate(rows) if r.endswith(text)]
            if echoed and self.t.waits() > n and any(r.startswith(".") for r in rows[echoed[-1] + 1:]):
                return rows
            time.sleep(0.02)
        raise AssertionError("line %r did not finish\n%s" % (text, "\n".join(self.t.capture())))

    def lock_text(self):
        return self.t.capture()[22][30:45].strip()

    def test_lock_text_follows_the_record(self):
        for text in ("SET EXCLUSIVE OFF", "USE CLIENTS", "GO 2", "? RLOCK()"):
            self.line(text)
        self.assertIn("Запись занята", self.lock_text())
        self.line("GO 3")
        self.assertIn("Запись свободна", self.lock_text())
        self.line("GO 2")
        self.assertIn("Запись занята", self.lock_text())
        self.line("SKIP")
        self.assertIn("Запись свободна", self.lock_text())
        self.line("? FLOCK()")
        self.line("GO 1")
        self.assertIn("Файл занят", self.lock_text())


if __name__ == "__main__":
    unittest.main()
