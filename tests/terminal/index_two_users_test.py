"""Two varno_m processes on one table and its index, each in its own
terminal: in shared use both search the same index file, each search
taking the index lock only for its own duration; an index file open in the
other process is never rebuilt over it, and an exclusive open is refused."""
import unittest

from varno_session import SessionTest, fixture


class TwoUsers(SessionTest):
    fixtures = (fixture("index", "find_seek.files", "PEOPLE.DBF"),)

    def setUp(self):
        super().setUp()
        self.a, self.b = self.session(), self.session()

    def test_shared_index_in_two_processes(self):
        self.a.line("USE PEOPLE")
        self.a.line("INDEX ON NAME TO PN")
        self.a.line("USE")
        for s in (self.a, self.b):
            s.line("SET EXCLUSIVE OFF")
            s.line("SET SAFETY OFF")
            s.line("USE PEOPLE INDEX PN")
        for s in (self.a, self.b, self.a):
            s.line("FIND SMI")
            self.assertEqual(s.answer("RECNO()"), "1")
            s.line("FIND JO")
            self.assertEqual(s.answer("RECNO()"), "2")
        # The other process holds PN.IDX: it is not rebuilt under it.
        with open(self.path("PN.IDX"), "rb") as f:
            before = f.read()
        rows = self.a.line("INDEX ON AGE TO PN")
        self.assertTrue(rows, "no error message")
        self.assertNotIn("Режим-Exc", self.a.status_row())
        self.assertEqual(self.a.answer("NDX(1)"), "")
        with open(self.path("PN.IDX"), "rb") as f:
            self.assertEqual(f.read(), before)
        self.b.line("FIND ADAMS")
        self.assertEqual(self.b.answer("RECNO()"), "4")
        self.a.line("USE")
        self.a.line("USE PEOPLE EXCLUSIVE")
        self.assertEqual(self.a.answer("ALIAS()"), "")


if __name__ == "__main__":
    unittest.main()
