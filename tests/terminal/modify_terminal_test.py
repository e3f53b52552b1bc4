"""MODIFY COMMAND in a real terminal: the editor's title and Ins indicator on
row 0, typed lines and a deleted one saved with CR LF and the old text kept
as .BAK, the question before changes are given up, and the dot prompt's
screen with its status line back afterwards."""
import os
import shutil
import tempfile
import unittest

from tmux_helper import Tmux
from varno_session import required

VARNO_M = required("VARNO_M")


class ModifyCommandInTerminal(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_modify_")
        with open(os.path.join(self.work, "HELLO.PRG"), "wb") as f:
            f.write(b'? "old"\r\n')
        self.t = Tmux()
        self.t.start([VARNO_M], cwd=self.work)
        self.t.wait_for_text(". ")
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def rows(self):
        return [r.rstrip() for r in self.t.capture()]

    def keys(self, *keys, literal=False):
        """Sends keys and waits until the program waits for the next one."""
        n = self.t.waits()
        self.t.send_keys(*keys, literal=literal)
        self.t.wait_for_key_wait(n + 1)

    def command(self, text, until):
        self.t.send_keys(text, literal=True)
        self.t.wait_for_text(text)
        n = self.t.waits()
        self.t.send_keys("Enter")
        self.t.wait_for_text(until)
        self.t.wait_for_key_wait(n + 1)

    def file(self, name):
        with open(os.path.join(self.work, name), "rb") as f:
            return f.read()

    def test_edit_save_and_give_up(self):
        self.command("MODIFY COMMAND HELLO", "HELLO.PRG")
        rows = self.rows()
        self.assertTrue(rows[0].startswith(" ") and "HELLO.PRG" in rows[0][:39], rows[0])
        self.assertEqual(rows[0][40:43], "Ins")
        self.assertEqual(rows[1], '? "old"')

        self.keys("End")
        self.keys("Enter")
        self.keys('? "new"', literal=True)
        self.keys("Enter")
        self.keys("? 'gone'", literal=True)
        self.keys("C-y")
        self.keys("C-Home")
        self.keys('* top', literal=True)
        self.keys("Enter")
        rows = self.rows()
        self.assertEqual(rows[1:5], ['* top', '? "old"', '? "new"', ''])
        self.assertIn("Стр 2", rows[0][60:])
        self.keys("C-w")
        self.assertEqual(self.file("HELLO.PRG"), b'* top\r\n? "old"\r\n? "new"\r\n')
        self.assertEqual(self.file("HELLO.BAK"), b'? "old"\r\n')
        rows = self.rows()
        self.assertTrue(rows[22].startswith("Команда"), rows[22])

        self.command("DO HELLO", "new")

        self.command("MODIFY COMMAND HELLO", "HELLO.PRG")
        self.keys("x", literal=True)
        self.keys("Escape")
        self.assertTrue(self.rows()[0].startswith(" Отказаться от изменений ? (Y/N)"), self.rows()[0])
        self.keys("y", literal=True)
        self.assertEqual(self.file("HELLO.PRG"), b'* top\r\n? "old"\r\n? "new"\r\n')
        self.assertTrue(self.rows()[22].startswith("Команда"))


if __name__ == "__main__":
    unittest.main()
