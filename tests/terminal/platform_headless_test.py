"""Headless backend as a whole process: keys come from standard input
(UTF-8, LF and CR LF = Enter, escape sequences), the end of input ends the
key wait through the exit path, and the screen is the transcript."""
import os
import subprocess
import sys
import tempfile
import unittest

from varno_session import required

PROBE = required("TERM_PROBE")


class HeadlessBackend(unittest.TestCase):
    def run_probe(self, data, env=None):
        with tempfile.TemporaryDirectory() as d:
            log = os.path.join(d, "keys.log")
            full_env = dict(os.environ, VARNO_TEST_CLOCK="2026-12-21 10:30:00")
            full_env.update(env or {})
            r = subprocess.run([PROBE, log], input=data, capture_output=True, env=full_env,
                               timeout=30)
            with open(log) as f:
                return r, f.read().split()

    def test_keys_from_stdin_and_the_transcript(self):
        r, keys = self.run_probe("aЖ\r\nz\n\x1b[A\x1bx".encode())
        self.assertEqual(r.returncode, 0)
        # a, Ж, Enter (CR LF once), z, Enter, Up, Esc, x: in a script Esc
        # and a letter stay two keys.
        self.assertEqual(keys, ["1E61", "0086", "1C0D", "2C7A", "1C0D", "4800", "011B", "2D78"])
        out = r.stdout.decode()
        lines = out.split("\n")
        self.assertEqual(lines[0], "term_probe")
        self.assertEqual(lines[2][:34], " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼ !")
        self.assertIn("key   8: 2D78", out)
        self.assertTrue(out.endswith("key   8: 2D78\n"))  # no trailing blanks or blank lines

    def test_empty_input_ends_at_once(self):
        r, keys = self.run_probe(b"")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(keys, [])
        self.assertTrue(r.stdout.decode().startswith("term_probe\n"))

    def test_side_channel_notes_each_wait(self):
        with tempfile.TemporaryDirectory() as d:
            waits = os.path.join(d, "waits")
            read_end, write_end = os.pipe()
            p = subprocess.Popen([PROBE], stdin=read_end, stdout=subprocess.DEVNULL,
                                 env=dict(os.environ, VARNO_WAIT_FILE=waits))
            os.close(read_end)
            try:
                deadline = 50
                while deadline and not (os.path.exists(waits) and open(waits).read()):
                    deadline -= 1
                    subprocess.run(["sleep", "0.1"])
                self.assertEqual(open(waits).read(), "wait\n")
                os.write(write_end, b"q")
                while deadline and open(waits).read().count("wait") < 2:
                    deadline -= 1
                    subprocess.run(["sleep", "0.1"])
                self.assertEqual(open(waits).read(), "wait\nwait\n")
            finally:
                os.close(write_end)
                p.wait(timeout=10)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
