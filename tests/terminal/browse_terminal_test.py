"""The structure screen and BROWSE in a real terminal: CREATE's grid with
a refused name and its message on the message rows, the question after
Ctrl-W; then BROWSE over Cyrillic names in index order, a name changed so
that its record moves to the end with the screen following it, the status
line while it runs and the table on the disk afterwards."""
import os
import shutil
import tempfile
import unittest

from tmux_helper import Tmux

VARNO_M = os.environ.get("VARNO_M")


@unittest.skipUnless(VARNO_M, "VARNO_M not set")
class BrowseInTerminal(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_browse_")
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

    def command(self, text):
        self.t.send_keys(text, literal=True)
        self.t.wait_for_text(text)
        self.keys("Enter")

    def type_field(self, text):
        for ch in text:
            self.keys(ch, literal=True)

    def test_create_then_browse_cyrillic_names(self):
        self.command("SET EXCLUSIVE ON")
        self.command("CREATE CLIENTS")
        rows = self.rows()
        self.assertIn("CLIENTS.DBF", rows[0])
        self.assertTrue(rows[22].startswith("CREATE"), rows[22])
        self.type_field("1AB")
        self.keys("Enter")
        rows = self.rows()
        self.assertEqual(rows[23].strip(), "Имя поля неверно")
        self.assertEqual(rows[24].strip(), "Продолжение-любая клавиша -►")
        self.keys("Space")
        self.assertNotIn("Продолжение", self.rows()[24])
        self.keys("C-y")
        self.type_field("NAME")
        self.keys("Enter")
        self.type_field("C12")
        self.keys("Enter")
        self.type_field("AGE")
        self.keys("Enter")
        self.type_field("N3")
        self.keys("Enter")
        self.keys("Enter")
        rows = self.rows()
        self.assertEqual(rows[1][:19], "NAME       C  12  0")
        self.assertEqual(rows[2][:19], "AGE        N   3  0")
        self.keys("C-w")
        self.assertIn("Будете вводить данные ? (Y/N)", self.rows()[23])
        self.keys("n", literal=True)

        for name, age in (("Петров", 42), ("Иванов", 7), ("Сидоров", 30)):
            self.command("APPEND BLANK")
            self.command('REPLACE NAME WITH "%s", AGE WITH %d' % (name, age))
        self.command("INDEX ON NAME TO CN")
        self.command("GO TOP")
        self.command("BROWSE")
        rows = self.rows()
        self.assertEqual(rows[1], "NAME        │AGE│")
        self.assertEqual(rows[3:6], ["Иванов      │  7│", "Петров      │ 42│", "Сидоров     │ 30│"])
        self.assertTrue(rows[22].startswith("BROWSE"), rows[22])
        self.assertIn("Зап: 2/3", rows[22])

        self.keys("C-y")
        self.type_field("Яковлев")
        self.keys("Down")
        rows = self.rows()
        # The record went to the end of the index; the cursor went with it
        # and then down to the new record's row.
        self.assertEqual(rows[3:6], ["Яковлев     │  7│", "            │   │", ""])
        self.keys("C-w")
        self.assertTrue(self.rows()[22].startswith("Команда"), self.rows()[22])

        self.command("USE")  # an exclusive table reaches the disk at its close
        with open(os.path.join(self.work, "CLIENTS.DBF"), "rb") as f:
            data = f.read()
        header = data[8] | data[9] << 8
        names = [data[header + i * 16 + 1: header + i * 16 + 13].decode("cp866").rstrip() for i in range(3)]
        self.assertEqual(names, ["Петров", "Яковлев", "Сидоров"])
        self.assertEqual(data[4], 3, "no record added")


if __name__ == "__main__":
    unittest.main()
