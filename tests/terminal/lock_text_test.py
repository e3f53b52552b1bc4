"""The status line's lock text follows the current record under a record
lock: moving off the locked record shows it free, moving back shows it held."""
import unittest

from varno_session import SessionTest, fixture


class LockText(SessionTest):
    fixtures = (fixture("tables", "use_and_fields.files", "CLIENTS.DBF"),)

    def setUp(self):
        super().setUp()
        self.s = self.session()

    def lock_text(self):
        return self.s.status_row()[30:45].strip()

    def test_lock_text_follows_the_record(self):
        for text in ("SET EXCLUSIVE OFF", "USE CLIENTS", "GO 2", "? RLOCK()"):
            self.s.line(text)
        self.assertIn("Запись занята", self.lock_text())
        self.s.line("GO 3")
        self.assertIn("Запись свободна", self.lock_text())
        self.s.line("GO 2")
        self.assertIn("Запись занята", self.lock_text())
        self.s.line("SKIP")
        self.assertIn("Запись свободна", self.lock_text())
        self.s.line("? FLOCK()")
        self.s.line("GO 1")
        self.assertIn("Файл занят", self.lock_text())


if __name__ == "__main__":
    unittest.main()
