"""The dot prompt and the error prompt in a real terminal: banner and prompt
rows, the Cancel/Ignore/Suspend prompt on the status area's message row
while a failing program waits for the answer, and QUIT ending the process."""
import os
import tempfile
import unittest

from tmux_helper import Tmux
from varno_session import required

VARNO_M = required("VARNO_M")


class CoreInTerminal(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_core_")
        with open(os.path.join(self.work, "MAIN.PRG"), "w") as f:
            f.write('? "before"\n? nosuch\n? "after"\n')
        self.t = Tmux()
        self.t.start([VARNO_M], cwd=self.work)
        self.t.wait_for_text(". ")
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()

    def rows(self):
        return [r.rstrip() for r in self.t.capture()]

    def type_line(self, text, until):
        self.t.send_keys(text, literal=True)
        self.t.send_keys("Enter")
        self.t.wait_for_text(until)

    def test_banner_and_prompt_rows(self):
        rows = self.rows()
        self.assertEqual(rows[20], "СУБД ВАРНО  Вер. 2.01 01-Янв-1989")
        self.assertEqual(rows[21], ".")
        self.type_line("DIS", "Синтаксическая ошибка")
        rows = self.rows()
        # The typed line and the message scrolled up; the prompt stays on the
        # last work row above the status area.
        self.assertEqual(rows[19], ". DIS")
        self.assertEqual(rows[20], "Синтаксическая ошибка")
        self.assertEqual(rows[21], ".")

    def test_error_prompt_on_the_message_row(self):
        self.type_line("DO main", "<C>-снять")
        rows = self.rows()
        self.assertTrue(rows[23].strip().startswith("<C>-снять,<I>-продолжить,<S>-останов"), rows)
        self.assertIn("Переменная не найдена", rows)
        self.assertIn("? NOSUCH", rows)
        self.t.send_keys("i", literal=True)
        self.t.wait_for_text("after")
        rows = self.rows()
        self.assertIn("after", rows)
        self.assertFalse(rows[23].strip().startswith("<C>"), rows)

    def test_quit_ends_the_process(self):
        self.t.send_keys("QUIT", literal=True)
        self.t.send_keys("Enter")
        self.t.wait_for_exit()

    def test_end_message_stays_on_the_users_screen(self):
        # The shell behind the program keeps the pane alive to be looked at.
        t = Tmux()
        try:
            t.start(["sh", "-c", '"$0"; echo DONE; read x', VARNO_M], cwd=self.work)
            t.wait_for_key_wait(1)
            t.send_keys("QUIT", literal=True)
            t.send_keys("Enter")
            t.wait_for_text("DONE")
            rows = [r.rstrip() for r in t.capture()]
            self.assertEqual(rows[:2], ["Конец работы СУБД ВАРНО", "DONE"])
        finally:
            t.close()


if __name__ == "__main__":
    unittest.main()
