"""Esc during a long LOCATE in a real terminal: the search stops between
records, the prompt reports the interruption, and the area stands where the
search was stopped, well before the end of the table.

Nothing here waits on time or on the machine's speed: Esc is typed right
behind the Enter that starts the search, so it waits in the key queue when
the search begins, and the search takes it at its first keyboard poll (under
the fixed clock every key typed adds a tick). Each step waits for the
program's own state on the screen: the prompt back after the command.""" 
import os
import shutil
import struct
import tempfile
import time
import unittest

from tmux_helper import Tmux
from varno_session import required

VARNO_M = required("VARNO_M")
RECORDS = 100000


def write_table(path):
    """N N 8, counting from 1."""
    header = struct.pack("<B3BIHH20x", 3, 126, 12, 21, RECORDS, 32 + 32 + 1, 9)
    header += struct.pack("<11sc4xBB14x", b"N", b"N", 8, 0) + b"\r"
    with open(path, "wb") as f:
        f.write(header)
        f.write(b"".join(b" %8d" % i for i in range(1, RECORDS + 1)))
        f.write(b"\x1a")


class EscapeStopsLocate(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_scopes_")
        write_table(os.path.join(self.work, "BIG.DBF"))
        self.t = Tmux()
        self.t.start([VARNO_M], cwd=self.work, env={"VARNO_TEST_CLOCK": "2026-12-21 10:30:00"})
        self.t.wait_for_text(". ")
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def rows(self):
        return [r.rstrip() for r in self.t.capture()]

    def wait_for_prompt_after(self, command, timeout=60):
        """Waits until the command's line is followed by a fresh prompt: the
        command has ended and the prompt waits for the next line."""
        end = time.time() + timeout
        while time.time() < end:
            rows = self.rows()
            at = [k for k, r in enumerate(rows) if r == ". " + command]
            if at and any(r == "." for r in rows[at[-1] + 1:]):
                return rows
            time.sleep(0.02)
        raise AssertionError("no prompt after %r:\n%s" % (command, "\n".join(self.rows())))

    def line(self, text):
        self.t.send_keys(text, literal=True)
        self.t.send_keys("Enter")
        return self.wait_for_prompt_after(text)

    def search_with_escape(self):
        """Starts a search that nothing meets, with Esc typed right behind its
        Enter, once the whole line is on the screen (every key of it taken)."""
        command = "LOCATE FOR N < 0"
        self.t.send_keys(command, literal=True)
        self.t.wait_for_text(". " + command)
        self.t.send_bytes(b"\r\x1b")
        return self.wait_for_prompt_after(command)

    def test_escape_ends_the_search_early(self):
        self.line("USE BIG")
        rows = self.search_with_escape()
        self.assertTrue(any("Прерывание команды" in r for r in rows), "\n".join(rows))
        rows = self.line("? RECNO() < 100, EOF(), FOUND()")
        i = max(k for k, r in enumerate(rows) if r.endswith("FOUND()"))
        self.assertEqual(rows[i + 1].split(), [".T.", ".F.", ".F."])

    def test_without_set_escape_the_search_runs_to_the_end(self):
        self.line("SET ESCAPE OFF")
        self.line("USE BIG")
        rows = self.search_with_escape()
        self.assertTrue(any("Конец Locate" in r for r in rows), "\n".join(rows))
        self.assertFalse(any("Прерывание команды" in r for r in rows), "\n".join(rows))
        rows = self.line("? EOF(), FOUND()")
        i = max(k for k, r in enumerate(rows) if r.endswith("FOUND()"))
        self.assertEqual(rows[i + 1].split(), [".T.", ".F."])


if __name__ == "__main__":
    unittest.main()
