"""Two varno_m processes on one shared table: DELETE takes its own record
lock even on one record, so the other station's FLOCK() stops it with 700;
REPLACE NEXT 0 tries no lock at all; REPLACE NEXT 1 needs only the record
lock, and a whole-table RECALL the file lock; what one station marked and
wrote, the other reads once the lock is gone; the automatic lock of a
change reads the record again, so another station's change made since is
kept."""
import unittest

from varno_session import SessionTest, fixture


class TwoUsersEdit(SessionTest):
    fixtures = (fixture("edit", "replace.files", "PEOPLE.DBF"),)

    def setUp(self):
        super().setUp()
        self.a, self.b = self.session(), self.session()
        for s in (self.a, self.b):
            for text in ("SET EXCLUSIVE OFF", "SET TALK OFF", "USE PEOPLE"):
                s.line(text)

    def test_locks_of_delete_recall_and_replace(self):
        self.assertEqual(self.a.answer("FLOCK()"), ".T.")
        self.b.line("GO 3")
        self.assertEqual(self.b.line("DELETE"), ["Запись занята другим пользователем"])
        self.assertEqual(self.b.line("REPLACE NEXT 0 N WITH 9"), [])
        self.assertEqual(self.b.line("REPLACE NEXT 1 N WITH 9"),
                         ["Запись занята другим пользователем"])
        self.assertEqual(self.b.answer("DELETED()"), ".F.")

        self.a.line("UNLOCK")
        self.a.line("GO 2")
        self.assertEqual(self.a.answer("RLOCK()"), ".T.")
        # Another record: only the record lock is needed.
        self.assertEqual(self.b.line("DELETE"), [])
        self.assertEqual(self.b.line("REPLACE NEXT 1 N WITH 9"), [])
        self.assertEqual(self.b.line("RECALL ALL"),
                         ["Файл занят другим пользователем или недоступен"])
        self.b.line("UNLOCK")

        self.a.line("GO 3")
        self.assertEqual(self.a.answer("DELETED()"), ".T.")
        self.assertEqual(self.a.answer("N"), "9")


class AutomaticLockRereads(SessionTest):
    fixtures = (fixture("index", "find_seek.files", "PEOPLE.DBF"),)

    def test_delete_keeps_the_change_made_since_the_record_was_read(self):
        a, b = self.session(), self.session()
        for s in (a, b):
            for text in ("SET EXCLUSIVE OFF", "SET TALK OFF", "USE PEOPLE", "GO 1"):
                s.line(text)
        self.assertEqual(a.answer("NAME + STR(AGE, 3)"), "SMITH      30")
        self.assertEqual(b.answer("RLOCK()"), ".T.")
        b.line("REPLACE AGE WITH 99")
        b.line("UNLOCK")
        self.assertEqual(a.line("DELETE"), [])
        with open(self.path("PEOPLE.DBF"), "rb") as f:
            data = f.read()
        header = int.from_bytes(data[8:10], "little")
        record = data[header:header + int.from_bytes(data[10:12], "little")]
        self.assertEqual(record[:1], b"*")
        self.assertIn(b"SMITH", record)
        self.assertIn(b" 99", record)
        b.line("GO 2")
        b.line("GO 1")
        self.assertEqual(b.answer("STR(AGE, 3) + IIF(DELETED(), ' deleted', '')"), "99 deleted")


if __name__ == "__main__":
    unittest.main()
