"""HELP in a real terminal: F1 at the prompt opens the menu of topics, a
typed beginning finds a topic and Enter shows it, Esc goes back to the menu
and out of HELP; HELP with a word shows its topic at once and pages through
it (a Cyrillic word too); the prompt's screen is back afterwards."""
import os
import shutil
import tempfile
import unittest

from tmux_helper import Tmux

VARNO_M = os.environ.get("VARNO_M")


@unittest.skipUnless(VARNO_M, "VARNO_M not set")
class HelpInTerminal(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_help_")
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

    def test_menu_from_f1_and_a_topic_by_name(self):
        n = self.t.waits()
        self.t.send_keys("F1")
        self.t.wait_for_text("выберите тему")
        self.t.wait_for_key_wait(n + 1)
        rows = self.rows()
        self.assertEqual(rows[0], " Справка ВАРНО: выберите тему   (1 / 3)")
        self.assertEqual(rows[2].split()[0], "ВВЕДЕНИЕ")
        self.assertIn("Esc - выход", rows[24])

        for letter in "SUBS":
            self.keys(letter, literal=True)
        self.assertIn("Поиск: SUBS", self.rows()[23])
        self.keys("Enter")
        rows = self.rows()
        self.assertEqual(rows[0], " Справка: SUBSTR()")
        self.assertEqual(rows[2], " SUBSTR(<строка>, <начало> [, <длина>])")
        self.keys("Escape")
        self.assertIn("выберите тему", self.rows()[0])
        self.keys("Escape")
        rows = self.rows()
        self.assertTrue(rows[22].startswith("Команда"), rows[22])

        self.command("HELP SET DECI", "Справка: SET DECIMALS")
        self.assertEqual(self.rows()[2], " SET DECIMALS TO <n>")
        self.keys("Escape")

        self.command("HELP disp", "Справка: DISPLAY")
        self.assertEqual(self.rows()[2].split()[0], "DISPLAY")
        self.keys("Escape")

        self.command("HELP выра", "Справка: ВЫРАЖЕНИЯ")
        rows = self.rows()
        self.assertEqual(rows[2], " Выражения и типы данных")
        self.assertIn("PgUp PgDn - листать", rows[24])
        self.keys("PageDown")
        self.assertNotEqual(self.rows()[2], rows[2])
        self.keys("Home")
        self.assertEqual(self.rows()[2], rows[2])
        self.keys("Escape")
        self.command('? "back"', "back")
        self.assertTrue(self.rows()[22].startswith("Команда"))


if __name__ == "__main__":
    unittest.main()
