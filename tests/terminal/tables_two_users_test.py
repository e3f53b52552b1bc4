"""Two varno_m processes on one table, each in its own terminal: an
exclusive USE keeps the other out until it closes; in shared use RLOCK() and
FLOCK() exclude each other, and the status line shows each lock state."""
import unittest

from varno_session import SessionTest, fixture


class TwoUsers(SessionTest):
    fixtures = (fixture("tables", "use_and_fields.files", "CLIENTS.DBF"),)

    def setUp(self):
        super().setUp()
        self.a, self.b = self.session(), self.session()

    def test_exclusive_use_keeps_the_other_out(self):
        self.a.line("USE CLIENTS")
        self.assertIn("Режим-Exc", self.a.status_row())
        self.b.line("USE CLIENTS")
        self.assertEqual(self.b.answer("ALIAS()"), "")
        self.a.line("USE")
        self.b.line("USE CLIENTS")
        self.assertEqual(self.b.answer("RECCOUNT()"), "3")
        # Now the first one is kept out.
        self.a.line("USE CLIENTS")
        self.assertEqual(self.a.answer("ALIAS()"), "")

    def test_shared_locks_exclude_each_other(self):
        for s in (self.a, self.b):
            self.assertEqual(s.line("SET EXCLUSIVE OFF"), [])
            s.line("USE CLIENTS")
        self.assertIn("Запись свободна", self.a.status_row())
        self.assertEqual(self.a.answer("RLOCK()"), ".T.")
        self.assertIn("Запись занята", self.a.status_row())
        self.assertEqual(self.b.answer("RLOCK()"), ".F.")
        self.assertEqual(self.b.answer("FLOCK()"), ".F.")
        self.a.line("UNLOCK")
        self.assertEqual(self.b.answer("FLOCK()"), ".T.")
        self.assertIn("Файл занят", self.b.status_row())
        self.assertEqual(self.a.answer("RLOCK()"), ".F.")
        self.b.line("UNLOCK ALL")
        self.assertEqual(self.a.answer("LOCK()"), ".T.")


if __name__ == "__main__":
    unittest.main()
