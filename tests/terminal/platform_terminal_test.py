"""Terminal backend in a real terminal: a test pattern written into video
memory appears with its glyphs and colours, typed keys arrive as BIOS key
words, and the terminal is given back at the end."""
import os
import re
import signal
import sys
import time
import tempfile
import unittest

from tmux_helper import Tmux
from varno_session import required

PROBE = required("TERM_PROBE")

CP866_HIGH = ("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмноп"
              "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
              "рстуфхцчшщъыьэюяЁёЄєЇїЎў°∙·√№¤■\u00a0")
CP866_LOW = (" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼")


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def cell_colours(line, ch):
    """(foreground, background) SGR codes in effect at each `ch` of a line
    captured with colours."""
    fg, bg, out = 37, 40, []
    for m in re.finditer(r"\x1b\[([0-9;]*)m|(.)", line, re.S):
        if m.group(2) is not None:
            if m.group(2) == ch:
                out.append((fg, bg))
            continue
        for code in [int(c) for c in (m.group(1) or "0").split(";") if c]:
            if code == 0:
                fg, bg = 37, 40
            elif 30 <= code <= 37 or 90 <= code <= 97:
                fg = code
            elif code == 39:
                fg = 37
            elif 40 <= code <= 47:
                bg = code
            elif code == 49:
                bg = 40
    return out


class TerminalBackend(unittest.TestCase):
    def setUp(self):
        self.t = Tmux()
        self.log = os.path.join(self.t.dir, "keys.log")
        self.t.start([PROBE, self.log])
        self.t.wait_for_key_wait(1)

    def tearDown(self):
        self.t.close()

    def test_pattern_glyphs_and_colours(self):
        rows = self.t.capture()
        self.assertEqual(rows[0].rstrip(), "term_probe")
        codes = "".join(r[:64] for r in rows[2:6])
        expected = CP866_LOW + "".join(chr(c) for c in range(32, 127)) + "⌂" + CP866_HIGH
        self.assertEqual(codes.replace("\u00a0", " "), expected.replace("\u00a0", " "))
        coloured = self.t.capture(colours=True)
        # CGA colour order becomes ANSI order (blue 1 is ANSI 4), 8-15 bright.
        ansi_fg = [30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97]
        self.assertEqual(cell_colours(coloured[7], "A"), [(fg, 44) for fg in ansi_fg])
        ansi_bg = [40, 44, 42, 46, 41, 45, 43, 47]
        self.assertEqual(cell_colours(coloured[8], "B"), [(97, bg) for bg in ansi_bg])

    def test_keys_arrive_as_bios_words(self):
        keys = [("F1", "3B00"), ("Up", "4800"), ("Down", "5000"), ("Left", "4B00"),
                ("Right", "4D00"), ("M-x", "2D00"), ("Home", "4700"), ("End", "4F00"),
                ("C-c", "2E03"), ("C-s", "1F13"), ("C-q", "1011"), ("Escape", "011B"),
                ("BTab", "0F00")]
        for name, _ in keys:
            n = self.t.waits()
            self.t.send_keys(name)
            self.t.wait_for_key_wait(n + 1)
        n = self.t.waits()
        self.t.send_keys("Жя", literal=True)  # may come in one read: one wait
        self.t.wait_for_text("key  15: 00EF")
        self.t.wait_for_key_wait(n + 1)
        # The Linux console's F1 and rxvt's Ctrl-Left, as raw bytes.
        for seq in (b"\x1b[[A", b"\x1bOd"):
            n = self.t.waits()
            self.t.send_bytes(seq)
            self.t.wait_for_key_wait(n + 1)
        with open(self.log) as f:
            got = f.read().split()
        want = [w for _, w in keys] + ["0086", "00EF", "3B00", "7300"]
        self.assertEqual(got, want)
        self.t.wait_for_text("key  17: 7300")
        self.t.send_keys("F10")
        self.t.wait_for_exit()
        # The normal screen is back: the probe's pattern is gone.
        self.assertNotIn("term_probe", "\n".join(self.t.capture()))

    def test_sigterm_runs_the_exit_path_and_restores_the_screen(self):
        pid = int(self.t.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").stdout)
        os.kill(pid, signal.SIGTERM)
        self.t.wait_for_exit()
        self.assertNotIn("term_probe", "\n".join(self.t.capture()))
        with open(self.log) as f:
            self.assertEqual(f.read().split(), [])  # the exit path ran inside the key wait

    def test_terminal_modes_are_restored_at_exit(self):
        t = Tmux()
        try:
            modes = os.path.join(t.dir, "modes")
            t.start(["sh", "-c", '"$0" /dev/null; stty -a > "$1"', PROBE, modes])
            t.wait_for_key_wait(1)
            t.send_keys("F10")
            t.wait_for_exit()
            with open(modes) as f:
                stty = f.read().split()
            for mode in ("icanon", "echo", "isig", "icrnl", "ixon", "opost"):
                self.assertIn(mode, stty)
        finally:
            t.close()

    def test_stop_and_continue_give_back_and_retake_the_terminal(self):
        # tmux continues a stopped pane at once, so what shows is the return:
        # the screen drawn again and raw mode back (a key arrives without Enter).
        pid = int(self.t.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").stdout)
        os.kill(pid, signal.SIGTSTP)
        time.sleep(0.2)
        os.kill(pid, signal.SIGCONT)
        self.t.wait_for_text("☺☻♥♦")
        n = self.t.waits()
        self.t.send_keys("F1")
        self.t.wait_for_key_wait(n + 1)
        with open(self.log) as f:
            self.assertEqual(f.read().split(), ["3B00"])
        self.assertEqual(process_state(pid), "S")  # waiting, not spinning

    def test_fatal_signal_still_gives_the_screen_back(self):
        pid = int(self.t.tmux("display-message", "-p", "-t", "t", "#{pane_pid}").stdout)
        os.kill(pid, signal.SIGSEGV)
        self.t.wait_for_exit()
        self.assertNotIn("☺☻♥♦", "\n".join(self.t.capture()))  # the pattern is gone

    def test_keys_typed_into_a_small_window_wait_for_it_to_grow(self):
        self.t.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
        self.t.wait_for_text("80 x 25")
        self.t.send_keys("a")
        self.t.wait_for_held(1)
        with open(self.log) as f:
            self.assertEqual(f.read().split(), [])  # read, but not taken blind
        self.t.tmux("resize-window", "-t", "t", "-x", "80", "-y", "25")
        self.t.wait_for_text("key   1: 1E61")

    def test_linux_console_gets_no_alternate_screen(self):
        # With an alternate screen the user's screen comes back at exit; the
        # Linux console has none, so the program's screen is cleared instead.
        for term, kept in (("xterm", True), ("linux", False)):
            t = Tmux()
            try:
                t.start(["sh", "-c", 'echo BEFORE; TERM="$1" "$0" /dev/null; echo AFTER; read x', PROBE, term])
                t.wait_for_key_wait(1)
                t.send_keys("F10")
                t.wait_for_text("AFTER")
                rows = [r.rstrip() for r in t.capture()]
                self.assertEqual("BEFORE" in rows, kept, term)
                self.assertIn("AFTER", rows, term)
                self.assertNotIn("term_probe", rows, term)
            finally:
                t.close()

    def test_small_window_asks_to_enlarge_and_redraws(self):
        self.t.tmux("resize-window", "-t", "t", "-x", "60", "-y", "20")
        self.t.send_keys("a")
        self.t.wait_for_text("80 x 25")
        self.t.tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
        self.t.send_keys("b")
        self.t.wait_for_text("term_probe")
        rows = self.t.tmux("capture-pane", "-p", "-t", "t").stdout.split("\n")
        self.assertEqual(rows[0].rstrip(), "term_probe")  # at the top left
        self.assertTrue(rows[12].startswith("key   2: 3062"))
        self.assertEqual(rows[26].strip(), "")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
