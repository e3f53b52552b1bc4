#!/usr/bin/env python3
"""prnsetup end to end: a real terminal under a private tmux server (80x25),
keys sent as a user types them, the printer captured with --file; then the
printer switched off (/dev/full); then the runs without a terminal."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from varno_session import required

BIN = required("PRNSETUP")
SOCKET = None  # the tmux server's socket, in the test's own folder
WAITS = None  # the side channel: a line each time prnsetup blocks for a key
FAILURES = []


def tmux(*args, check=True):
    return subprocess.run(["tmux", "-S", SOCKET, "-f", "/dev/null", *args],
                          capture_output=True, text=True, check=check).stdout


def screen():
    return tmux("capture-pane", "-p", "-t", "t").split("\n")


def wait_for(what, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        rows = screen()
        if what(rows):
            return rows
        time.sleep(0.05)
    raise AssertionError("screen never matched:\n" + "\n".join(screen()))


def contains(text):
    return lambda rows: any(text in r for r in rows)


def wait_file(path, want, timeout=10.0):
    end = time.time() + timeout
    got = b""
    while time.time() < end:
        with open(path, "rb") as f:
            got = f.read()
        if got == want:
            return
        time.sleep(0.05)
    raise AssertionError("printer got %s, want %s" % (got.hex(" "), want.hex(" ")))


def check(name, cond, detail=""):
    if not cond:
        FAILURES.append("%s %s" % (name, detail))


def waits():
    if not os.path.exists(WAITS):
        return 0
    with open(WAITS) as f:
        return f.read().count("wait\n")


def wait_waits(count, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        if waits() >= count:
            return
        time.sleep(0.02)
    raise AssertionError("prnsetup did not wait for a key:\n" + "\n".join(screen()))


def press(*k):
    """Sends keys while prnsetup waits and returns once it waits again."""
    n = waits()
    keys(*k)
    wait_waits(n + 1)


def start(args, status_file):
    global WAITS
    WAITS = status_file + ".waits"
    cmd = "VARNO_WAIT_FILE=%s %s %s; echo $? > %s" % (WAITS, BIN, args, status_file)
    tmux("new-session", "-d", "-s", "t", "-x", "80", "-y", "25", "sh", "-c", cmd)
    tmux("set-option", "-t", "t", "remain-on-exit", "on")


def wait_status(status_file, timeout=10.0):
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(status_file) and open(status_file).read().strip():
            return int(open(status_file).read())
        time.sleep(0.05)
    raise AssertionError("prnsetup did not end")


def keys(*k):
    tmux("send-keys", "-t", "t", *k)


def menu_session(work):
    out = os.path.join(work, "out.prn")
    status = os.path.join(work, "status1")
    start("--file=" + out, status)
    rows = wait_for(contains("принтер СМ 6337"))
    wait_waits(1)
    check("bar frame", rows[2].startswith(" " * 15 + "╔═") and rows[2].endswith("╗"), rows[2])
    check("bar items", rows[3] == " " * 15 + "║Шрифт  Интервал  Формат  Проба  Выход ║", rows[3])
    wait_file(out, bytes.fromhex("1B40 1B520F"))

    press("ф")
    rows = wait_for(contains("Правая граница"))
    check("format help", rows[0] == "", rows[0])
    press("Enter")
    press("251", "Enter")          # refused: nothing reaches the printer
    wait_file(out, bytes.fromhex("1B40 1B520F"))
    press("BSpace", "BSpace", "BSpace", "250", "Enter")
    wait_file(out, bytes.fromhex("1B40 1B520F 1B6CFA"))

    press("Escape")
    press("и")
    wait_for(contains("57 строк на лист"))
    press("Space")
    press("2.0", "Enter")
    rows = wait_for(lambda r: r[21].startswith(" 29 строк на лист"))
    wait_file(out, bytes.fromhex("1B40 1B520F 1B6CFA 1B3348"))

    press("Escape")
    press("Left")  # back to Шрифт
    press("Enter", "Down", "Enter")  # Пика + NLQ
    test_line = b"Proba " + "Проба".encode("cp866") + b" #1 \r\n"
    wait_file(out, bytes.fromhex("1B40 1B520F 1B6CFA 1B3348 1B7801 1B2100"))
    press("Escape")
    press("C-c", "Escape")  # neither ends the program
    check("still running", not os.path.exists(status) or not open(status).read().strip())
    press("П")
    want = bytes.fromhex("1B40 1B520F 1B6CFA 1B3348 1B7801 1B2100") + test_line
    wait_file(out, want)
    keys("в")
    check("exit status", wait_status(status) == 0)
    rows = screen()
    check("terminal restored", not any("принтер" in r or "Шрифт" in r for r in rows),
          "\n".join(rows))
    with open(out, "rb") as f:
        check("bytes at the end", f.read() == want)
    tmux("kill-session", "-t", "t", check=False)


def printer_off_session(work):
    status = os.path.join(work, "status2")
    start("--device=/dev/full", status)
    wait_for(contains("Включите принтер !   Включите"), timeout=5)
    keys("в")  # ends the warning, then chooses Выход
    check("exit after warning", wait_status(status) == 0)
    tmux("kill-session", "-t", "t", check=False)


def without_terminal(work):
    out = os.path.join(work, "pipe.prn")
    r = subprocess.run([BIN, "--file=" + out], input="ш\r\x1b[B\r\x1b[Aв".encode(),
                       capture_output=True, timeout=20)
    check("pipe status", r.returncode == 0, str(r.returncode))
    check("pipe bytes", open(out, "rb").read() == bytes.fromhex("1B40 1B520F 1B7800 1B2100 1B7801 1B2100"))
    t0 = time.time()
    r = subprocess.run([BIN, "--device=/dev/full"], input=b"", capture_output=True, timeout=20)
    check("end of input ends the warning", r.returncode == 1 and time.time() - t0 < 5,
          str(r.returncode))
    missing = os.path.join(work, "lp0")
    subprocess.run([BIN, "--device=" + missing], input=b"\xd0\xb2", capture_output=True, timeout=20)
    check("device never created", not os.path.exists(missing))
    r = subprocess.run([BIN, "--bogus"], capture_output=True, timeout=20)
    check("usage", r.returncode == 2 and b"usage: prnsetup" in r.stderr, str(r))


def main():
    global SOCKET
    if not shutil.which("tmux"):
        print("FAIL: tmux is missing")
        return 1
    work = tempfile.mkdtemp(prefix="prnsetup_term_")
    SOCKET = os.path.join(work, "tmux")
    try:
        menu_session(work)
        printer_off_session(work)
        without_terminal(work)
    finally:
        tmux("kill-server", check=False)
        shutil.rmtree(work, ignore_errors=True)
    for f in FAILURES:
        print("FAIL:", f)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
