"""A data-entry form in a real terminal: the double frame and the SAY texts
in UTF-8, the cursor in the first GET, a keystroke costing a few bytes, the
RANGE message on the status line until SPACE, the MENU bar in the enhanced
colour with its message on row 24; meanwhile a second station on the same
shared table cannot lock the record READ is editing, and reads what READ
stored once the form is done."""
import os
import re
import shutil
import tempfile
import time
import unittest

from tmux_helper import Tmux
from varno_session import required

VARNO_M = required("VARNO_M")
FIXTURE = os.path.join(os.path.dirname(__file__), "..", "scripts", "listing",
                       "printer.files", "PEOPLE.DBF")

FORM = """SET TALK OFF
USE PEOPLE
CLEAR
@ 1,0 TO 6,50 DOUBLE
@ 2,2 SAY "Фамилия" GET NAME PICTURE "@!"
@ 3,2 SAY "Возраст" GET AGE RANGE 1,120
@ 4,2 SAY "Дата" GET BORN
READ
@ 8,2 PROMPT "Сохранить" MESSAGE "Записать запись"
@ 9,2 PROMPT "Отменить"
MENU TO choice
@ 11,2 SAY "choice " + STR(choice, 1)
WAIT ""
"""


class FormInTerminal(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_forms_")
        shutil.copy(FIXTURE, self.work)
        with open(os.path.join(self.work, "FORM.PRG"), "wb") as f:
            f.write(FORM.replace("\n", "\r\n").encode("cp866"))
        self.a, self.b = Tmux(), Tmux()
        for t in (self.a, self.b):
            t.start([VARNO_M], cwd=self.work, env={"VARNO_TEST_CLOCK": "2026-12-21 10:30:00"})
            t.wait_for_text(". ")
            t.wait_for_key_wait(1)
            self.line(t, "SET EXCLUSIVE OFF")

    def tearDown(self):
        self.a.close()
        self.b.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def line(self, t, text):
        """Types a command line at the prompt and gives the rows below its
        echo once it has run."""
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

    def keys(self, t, *keys, literal=False):
        """Sends keys and waits until the program waits for the next one."""
        n = t.waits()
        t.send_keys(*keys, literal=literal)
        t.wait_for_key_wait(n + 1)

    def bytes_sent(self, t):
        with open(t.wait_file) as f:
            counts = re.findall(r"bytes (\d+)\n", f.read())
        return int(counts[-1])

    def cursor(self, t):
        out = t.tmux("display-message", "-p", "-t", "t", "#{cursor_y} #{cursor_x}").stdout.split()
        return int(out[0]), int(out[1])

    def test_form_menu_and_the_other_station(self):
        a, b = self.a, self.b
        n = a.waits()
        a.send_keys("DO FORM", literal=True)
        a.send_keys("Enter")
        a.wait_for_text("Фамилия")
        a.wait_for_key_wait(n + 2)
        rows = [r.rstrip() for r in a.capture()]
        self.assertEqual(rows[1], "╔" + "═" * 49 + "╗")
        self.assertEqual(rows[2], "║ Фамилия IVANOV" + " " * 34 + "║")
        self.assertEqual(rows[3][:13], "║ Возраст  25")
        self.assertEqual(rows[6], "╚" + "═" * 49 + "╝")
        self.assertEqual(self.cursor(a), (2, 10))

        # The record READ edits is locked for the other station.
        self.line(b, "USE PEOPLE")
        self.assertEqual(self.line(b, "? RLOCK()"), [".F."])

        # One keystroke in a GET redraws a cell or two, not the screen.
        before = self.bytes_sent(a)
        self.keys(a, "s", literal=True)
        self.assertLess(self.bytes_sent(a) - before, 40)
        self.assertEqual(a.capture()[2][10:16], "SVANOV")

        self.keys(a, "mith", literal=True)
        self.keys(a, "C-y")
        self.keys(a, "Enter")
        self.keys(a, "130", literal=True)
        self.assertEqual(a.capture()[23].strip(), "RANGE: 1 В  120 (press SPACE)")
        self.keys(a, "x", literal=True)  # swallowed: only SPACE goes on
        self.assertEqual(a.capture()[23].strip(), "RANGE: 1 В  120 (press SPACE)")
        self.keys(a, "Space")
        self.assertEqual(a.capture()[23].strip(), "")
        self.keys(a, "42", literal=True)
        self.keys(a, "Enter")
        n = a.waits()
        a.send_keys("070476", literal=True)
        a.wait_for_text("Отменить")
        a.wait_for_key_wait(n + 1)

        # MENU: the bar in the enhanced colour (black on white), its message.
        coloured = a.capture(colours=True)
        self.assertIn("\x1b[30m\x1b[47mСохранить", coloured[8].replace("\x1b[30;47m", "\x1b[30m\x1b[47m"))
        self.assertEqual(a.capture()[24].rstrip(), "Записать запись")
        self.keys(a, "Down")
        self.keys(a, "Up")
        n = a.waits()
        a.send_keys("Enter")
        a.wait_for_text("choice 1")
        a.wait_for_key_wait(n + 1)

        # READ gave the lock up and wrote the record.
        self.assertEqual(self.line(b, "? RLOCK()"), [".T."])
        self.assertEqual(self.line(b, "? NAME, AGE, BORN"), ["SMITH       42 07/04/76"])


if __name__ == "__main__":
    unittest.main()
