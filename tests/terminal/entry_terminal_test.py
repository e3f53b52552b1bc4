"""The record-entry screen in a real terminal, on a table with Cyrillic
data: EDIT shows names left and values right with the mode and the record
on the status line, takes Cyrillic typing, PgUp goes back a record with its
Del mark, Ctrl-U recalls it and Esc leaves; APPEND adds a record. Two
stations: a record the other holds is shown with the reason and cannot be
changed; a record on one station's entry screen is locked against the
other's REPLACE until it is left; APPEND after the other station appended
adds behind its record."""
import time
import unittest

from varno_session import SessionTest, fixture, is_prompt

PEOPLE = fixture("forms", "entry.files", "PEOPLE.DBF")


class Entry:
    """Keys for a session that is on a full-screen entry (no prompt to wait for)."""

    def __init__(self, session):
        self.s = session

    def start(self, command):
        n = self.s.t.waits()
        self.s.t.send_keys(command, literal=True)
        self.s.t.send_keys("Enter")
        self.s.t.wait_for_key_wait(n + 1)
        self.s.t.wait_for_text(command.split()[0] + " ")
        return self.rows()

    def keys(self, *keys, literal=False):
        n = self.s.t.waits()
        self.s.t.send_keys(*keys, literal=literal)
        self.s.t.wait_for_key_wait(n + 1)
        return self.rows()

    def leave(self, key):
        """The key that ends the entry; waits for the prompt."""
        n = self.s.t.waits()
        self.s.t.send_keys(key)
        self.s.t.wait_for_key_wait(n + 1)
        end = time.time() + 10
        while time.time() < end:
            rows = self.rows()
            if any(is_prompt(r) for r in rows[:22]):
                return rows
            time.sleep(0.02)
        raise AssertionError("no prompt after the entry\n" + "\n".join(self.rows()))

    def rows(self):
        return self.s.rows()


class EntryInTerminal(SessionTest):
    fixtures = (PEOPLE,)

    def test_edit_and_append_with_cyrillic_data(self):
        s = self.session()
        for text in ("SET TALK OFF", "USE PEOPLE", "GO 3"):
            s.line(text)
        e = Entry(s)
        rows = e.start("EDIT")
        self.assertEqual(rows[0:4], ["NAME Сидорова", "AGE    7", "BORN   /  /", "OK   T"])
        self.assertTrue(rows[22].startswith("EDIT"), rows[22])
        self.assertIn("Зап: 3/4", rows[22])

        e.keys("Кузнецова", literal=True)
        rows = e.keys("PPage")
        self.assertEqual(rows[0], "NAME Petrov")
        self.assertIn("Зап: 2/4", rows[22])
        self.assertIn("Del", rows[22])
        rows = e.keys("C-u")
        self.assertNotIn("Del", rows[22])
        rows = e.leave("Escape")
        self.assertTrue(rows[22].startswith("Команда"), rows[22])
        self.assertEqual(s.answer("TRIM(NAME) + IIF(DELETED(), ' deleted', ' kept')"), "Petrov kept")
        s.line("GO 3")
        self.assertEqual(s.answer("NAME"), "Кузнецова")

        rows = e.start("APPEND")
        self.assertEqual(rows[0], "NAME")
        self.assertIn("Зап: EOF/4", rows[22])
        e.keys("Ёлкина", literal=True)
        e.keys("Enter")
        e.keys("51", literal=True)
        e.keys("Enter")
        rows = e.leave("C-w")
        self.assertEqual(s.answer("STR(RECCOUNT(), 2) + ' ' + TRIM(NAME) + STR(AGE, 4)"), "5 Ёлкина  51")


class EntryTwoUsers(SessionTest):
    fixtures = (PEOPLE,)

    def setUp(self):
        super().setUp()
        self.a, self.b = self.session(), self.session()
        for s in (self.a, self.b):
            for text in ("SET EXCLUSIVE OFF", "SET TALK OFF", "USE PEOPLE"):
                s.line(text)

    def test_locks_of_the_entry_screen(self):
        a, b = self.a, self.b
        eb = Entry(b)
        a.line("GO 3")
        self.assertEqual(a.answer("RLOCK()"), ".T.")
        b.line("GO 3")
        rows = eb.start("EDIT")
        self.assertIn("Запись занята другим пользователем", rows[23])
        rows = eb.keys("Х", literal=True)
        self.assertEqual(rows[0], "NAME Сидорова")
        eb.leave("C-w")
        self.assertEqual(b.answer("NAME"), "Сидорова")
        a.line("UNLOCK")

        # The record on B's screen is B's until B leaves it.
        b.line("GO 1")
        eb.start("EDIT")
        eb.keys("Z", literal=True)
        a.line("GO 1")
        self.assertEqual(a.line('REPLACE NEXT 1 NAME WITH "A"'), ["Запись занята другим пользователем"])
        self.assertEqual(a.answer("RLOCK()"), ".F.")
        eb.leave("C-w")
        a.line("GO 2")
        a.line("GO 1")
        self.assertEqual(a.answer("NAME"), "Zvanov")

        # A appends; B's APPEND then adds behind A's record, not over it.
        a.line("APPEND BLANK")
        self.assertEqual(a.line('REPLACE NEXT 1 NAME WITH "FromA"'), [])
        a.line("UNLOCK")
        eb.start("APPEND")
        eb.keys("FromB", literal=True)
        eb.leave("C-w")
        self.assertEqual(b.answer("RECCOUNT()"), "6")
        a.line("GO 5")
        self.assertEqual(a.answer("NAME"), "FromA")
        a.line("GO 6")
        self.assertEqual(a.answer("NAME"), "FromB")


if __name__ == "__main__":
    unittest.main()
