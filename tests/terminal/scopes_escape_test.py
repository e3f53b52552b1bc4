"""Esc during a long LOCATE in a real terminal: the search stops between
records, the prompt reports the interruption, and the area stands where the
search was stopped, well before the end of the table."""
import os
import shutil
import struct
import tempfile
import unittest

from tmux_helper import Tmux
from varno_session import required

VARNO_M = required("VARNO_M")
RECORDS = 3000000


def write_table(path):
    """N N 8, counting from 1."""
    header = struct.pack("<B3BIHH20x", 3, 126, 12, 21, RECORDS, 32 + 32 + 1, 9)
    header += struct.pack("<11sc4xBB14x", b"N", b"N", 8, 0) + b"\r"
    with open(path, "wb") as f:
        f.write(header)
        chunk = 100000
        for start in range(1, RECORDS + 1, chunk):
            f.write(b"".join(b" %8d" % i for i in range(start, min(start + chunk, RECORDS + 1))))
        f.write(b"\x1a")


class EscapeStopsLocate(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_scopes_")
        write_table(os.path.join(self.work, "BIG.DBF"))
        self.t = Tmux()
        # The real clock: the keyboard is polled once per tick, and a fixed
        # clock never ticks.
        self.t.start([VARNO_M], cwd=self.work)
        self.t.wait_for_text(". ")
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def line(self, text, timeout=60):
        n = self.t.waits()
        self.t.send_keys(text, literal=True)
        self.t.send_keys("Enter")
        self.t.wait_for_key_wait(n + 1, timeout=timeout)
        return [r.rstrip() for r in self.t.capture()]

    def start_search(self):
        """Starts a search that nothing meets, with Esc typed ahead: the
        search meets it at its first look at the keyboard, one tick in,
        long before it could reach the end of the table."""
        self.t.send_keys("LOCATE FOR N < 0", literal=True)
        self.t.wait_for_text("LOCATE FOR N < 0")
        n = self.t.waits()
        self.t.send_keys("Enter", "Escape")
        self.t.wait_for_key_wait(n + 1, timeout=60)
        return [r.rstrip() for r in self.t.capture()]

    def test_escape_ends_the_search_early(self):
        self.line("USE BIG")
        rows = self.start_search()
        self.assertTrue(any("Прерывание команды" in r for r in rows), "\n".join(rows))
        rows = self.line("? RECNO() < RECCOUNT(), EOF(), FOUND()")
        i = max(k for k, r in enumerate(rows) if r.endswith("FOUND()"))
        self.assertEqual(rows[i + 1].split(), [".T.", ".F.", ".F."])

    def test_without_set_escape_the_search_runs_to_the_end(self):
        self.line("SET ESCAPE OFF")
        self.line("USE BIG")
        rows = self.start_search()
        self.assertTrue(any("Конец Locate" in r for r in rows), "\n".join(rows))
        self.assertFalse(any("Прерывание команды" in r for r in rows), "\n".join(rows))
        rows = self.line("? EOF(), FOUND()")
        i = max(k for k, r in enumerate(rows) if r.endswith("FOUND()"))
        self.assertEqual(rows[i + 1].split(), [".T.", ".F."])


if __name__ == "__main__":
    unittest.main()
