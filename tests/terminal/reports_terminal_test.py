"""The report designer in a real terminal: its pages drawn with the status
area (mode text, the form's name), a column made from its contents with the
width of its value, a contents expression that does not compile refused with
the compiler's message while the field stays, a group, the form saved with
Ctrl-W and printed with REPORT FORM; and Esc typed behind REPORT FORM of a
large table stops the report between records.

Nothing waits on time: each step waits until the program waits for a key
again (the side channel), or for the prompt after a command."""
import os
import struct
import unittest

from varno_session import SessionTest, fixture

BIG = 100000


def write_big_table(path):
    """N N 8, counting from 1."""
    header = struct.pack("<B3BIHH20x", 3, 126, 12, 21, BIG, 32 + 32 + 1, 9)
    header += struct.pack("<11sc4xBB14x", b"N", b"N", 8, 0) + b"\r"
    with open(path, "wb") as f:
        f.write(header + b"".join(b" %8d" % i for i in range(1, BIG + 1)) + b"\x1a")


def write_form(path):
    """A report form of one column, N, with its total."""
    image = bytearray(1984)
    struct.pack_into("<HHHH", image, 0, 0x4D46, 2, 2, 0)
    image[224] = ord("N")
    for i in range(5):
        struct.pack_into("<h", image, 1964 + 2 * i, -1)
    struct.pack_into("<hhHHB", image, 1684, 0, -1, 8, 0, 1)
    struct.pack_into("<HHHH", image, 1676, 80, 0, 58, 0)
    struct.pack_into("<H", image, 1982, 1)
    with open(path, "wb") as f:
        f.write(image)


class ReportsInTerminal(SessionTest):
    fixtures = [fixture("reports", "forms.files", name) for name in ("GOODS.DBF", "GOODS.DBT")]

    def setUp(self):
        super().setUp()
        self.s = self.session()
        self.t = self.s.t

    def rows(self):
        return self.s.rows()

    def keys(self, *keys, literal=False):
        """Sends keys and waits until the program waits for the next one."""
        n = self.t.waits()
        self.t.send_keys(*keys, literal=literal)
        self.t.wait_for_key_wait(n + 1)

    def test_design_a_report_and_print_it(self):
        self.s.line("USE GOODS")
        n = self.t.waits()
        self.t.send_keys("MODIFY REPORT SALES", "Enter")
        self.t.wait_for_text("Страница")
        self.t.wait_for_key_wait(n + 1)
        rows = self.rows()
        self.assertIn("SALES.FRM", rows[0])
        self.assertTrue(rows[22].startswith("MODIFY REPOR"), rows[22])
        self.assertIn("SALES", rows[22])
        self.assertEqual(rows[5].split(), ["Ширина", "страницы", "80"])

        self.keys("Sales", literal=True)
        self.keys("Enter")
        self.keys("PageDown")
        self.assertIn("Новая колонка 1", self.rows()[0])
        self.keys("NAME+", literal=True)
        self.keys("Enter")
        self.assertIn("Синтаксическая ошибка", self.rows()[23])
        self.keys("Space")
        self.keys("C-y")
        self.keys("NAME", literal=True)
        self.keys("Enter")
        rows = self.rows()
        self.assertIn("Колонка 1 из 1", rows[0])
        self.assertEqual(rows[6].split(), ["Ширина", "40"])
        self.keys("Item", literal=True)
        self.keys("Enter")
        self.keys("10", literal=True)
        for _ in range(3):
            self.keys("Enter")
        self.assertIn("Новая колонка 2", self.rows()[0])
        self.keys("QTY", literal=True)
        self.keys("Enter")
        self.keys("Qty", literal=True)
        self.keys("Enter")
        self.keys("Enter")
        self.keys("Enter")
        self.keys("y", literal=True)
        self.keys("PageDown")
        rows = self.rows()
        self.assertIn("Группы", rows[0])
        self.assertEqual(rows[15], "Item       Qty")
        self.assertEqual(rows[19], "XXXXXXXXXX XXXXX")
        self.keys("KIND", literal=True)
        self.keys("Enter")
        self.keys("C-w")
        self.assertTrue(self.rows()[22].startswith("Команда"), self.rows()[22])
        self.assertEqual(os.path.getsize(os.path.join(self.work, "SALES.FRM")), 1984)

        n = self.t.waits()
        self.t.send_keys("REPORT FORM SALES", "Enter")
        self.t.wait_for_text("*** Итого ***")
        self.t.wait_for_key_wait(n + 1)
        rows = self.rows()
        at = rows.index("*** Итого ***")
        self.assertEqual(rows[at + 1], " " * 13 + "154")  # under the five digits of QTY
        self.assertEqual(rows[at - 4:at], ["** C", "Скобы          7", "** Подытог **", " " * 15 + "7"])

    def test_escape_stops_a_report(self):
        write_big_table(self.path("BIG.DBF"))
        write_form(self.path("BIGREP.FRM"))
        self.s.line("USE BIG")
        # Esc right behind the Enter waits in the queue when the report
        # starts; the report takes it between two records.
        self.t.send_keys("REPORT FORM BIGREP TO FILE OUT", literal=True)
        self.t.wait_for_text("REPORT FORM BIGREP TO FILE OUT")
        n = self.t.waits()
        self.t.send_keys("Enter", "Escape")
        self.t.wait_for_text("Прерывание команды", timeout=60)
        self.t.wait_for_key_wait(n + 1)
        with open(self.path("OUT.TXT"), "rb") as f:
            text = f.read()
        self.assertNotIn("Итого".encode("cp866"), text)
        self.assertLess(text.count(b"\r\n"), BIG // 2)


if __name__ == "__main__":
    unittest.main()
