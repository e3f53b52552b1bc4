"""varno_m at its dot prompt in a real terminal, for the terminal tests.

A Session runs one varno_m in its own tmux window; several sessions on one
folder are several users of the same files. `line` types a command line and
waits for the state that shows it has run, never for a time. SessionTest
gives each test a fresh folder and closes every session it started.
"""
import os
import shutil
import tempfile
import time
import unittest

from tmux_helper import Tmux

TEST_CLOCK = "2026-12-21 10:30:00"
SCRIPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts")


def required(name):
    """The program a test needs, named by the environment variable `name`.
    A missing or broken one fails the test: a skip would pass unseen."""
    path = os.environ.get(name)
    if not path:
        raise AssertionError("%s is not set: run the terminal tests through ctest" % name)
    if not os.access(path, os.X_OK):
        raise AssertionError("%s=%s is not an executable program" % (name, path))
    return path


def fixture(*parts):
    """A file of the script tests' fixtures: fixture("tables", "use.files", "T.DBF")."""
    return os.path.join(SCRIPTS, *parts)


def is_prompt(row):
    return row == "." or row.startswith(". ")


class Session:
    def __init__(self, work, env=None, clock=TEST_CLOCK):
        self.t = Tmux()
        full_env = {"VARNO_TEST_CLOCK": clock} if clock else {}
        full_env.update(env or {})
        try:
            self.t.start([required("VARNO_M")], cwd=work, env=full_env)
            self.t.wait_for_text(". ")
            self.t.wait_for_key_wait(1)
        except BaseException:
            self.t.close()
            raise

    def rows(self):
        return [r.rstrip() for r in self.t.capture()]

    def status_row(self):
        return self.t.capture()[22]

    def line(self, text, timeout=20):
        """Types a command line and gives the rows printed below its echo
        once it has run: the program waits for a key again, and below the
        newest echo of the line stands one prompt, empty, the last on the
        screen (an earlier echo of the same line has a later prompt below)."""
        n = self.t.waits()
        self.t.send_keys(text, literal=True)
        self.t.send_keys("Enter")
        end = time.time() + timeout
        while time.time() < end:
            rows = self.rows()
            echoed = [k for k, r in enumerate(rows) if r.endswith(text) and is_prompt(r)]
            if echoed and self.t.waits() > n:
                below = rows[echoed[-1] + 1:]
                prompts = [k for k, r in enumerate(below) if is_prompt(r)]
                if len(prompts) == 1 and below[prompts[0]] == ".":
                    return below[:prompts[0]]
            time.sleep(0.02)
        raise AssertionError("line %r did not finish\n%s" % (text, "\n".join(self.t.capture())))

    def answer(self, expression):
        """The first row printed by ? expression, without its blanks."""
        rows = self.line("? " + expression)
        if not rows:
            raise AssertionError("? %s printed nothing" % expression)
        return rows[0].strip()

    def close(self):
        self.t.close()


class SessionTest(unittest.TestCase):
    """A fresh folder holding copies of `fixtures` (paths), removed at the end."""
    fixtures = ()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_term_")
        self.addCleanup(shutil.rmtree, self.work, True)
        for path in self.fixtures:
            shutil.copy(path, self.work)

    def session(self, **kwargs):
        """A varno_m in the test's folder, closed when the test ends."""
        s = Session(self.work, **kwargs)
        self.addCleanup(s.close)
        return s

    def path(self, name):
        return os.path.join(self.work, name)
