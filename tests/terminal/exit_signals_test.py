"""SIGTERM and SIGHUP while varno_m waits for a key, right after INDEX ON
built a large index in the cache of an exclusive table: the exit path writes
the whole index back. The index file is then read here node by node: its
header matches the file, and its leaves hold every record once, in key
order."""
import os
import signal
import struct
import subprocess
import tempfile
import shutil
import time
import unittest

from varno_session import required

VARNO_M = required("VARNO_M")
COUNT = 20000
KEY_LENGTH = 10
NODE = 512


def make_table(path):
    head = bytearray(32)
    head[0] = 3
    head[1:4] = bytes([126, 12, 21])
    struct.pack_into("<IHH", head, 4, COUNT, 65, 11)
    field = bytearray(32)
    field[0:4] = b"NAME"
    field[11] = ord("C")
    field[16] = KEY_LENGTH
    records = b"".join(b" " + ("N%05d" % ((i * 7919) % COUNT)).ljust(10).encode()
                       for i in range(1, COUNT + 1))
    with open(path, "wb") as f:
        f.write(bytes(head) + bytes(field) + b"\r" + records + b"\x1a")


def leaf_entries(path):
    """The leaf entries (key, record) left to right, after checking the
    header against the file."""
    data = open(path, "rb").read()
    root, free_list, end = struct.unpack_from("<III", data, 0)
    assert len(data) % NODE == 0, "file size %d is not whole nodes" % len(data)
    assert end == len(data), "end of file %d, file %d" % (end, len(data))
    assert root % NODE == 0 and NODE <= root < len(data), "root %d" % root
    node = root
    for _ in range(10):  # down the leftmost pointers
        attr, count = struct.unpack_from("<HH", data, node)
        if attr & 2:
            break
        node = struct.unpack_from(">I", data, node + 12 + KEY_LENGTH)[0]
    entries = []
    seen = set()
    while node != 0xFFFFFFFF:
        assert node not in seen and node < len(data), "leaf chain broken at %d" % node
        seen.add(node)
        attr, count, left, right = struct.unpack_from("<HHII", data, node)
        assert attr & 2, "a non-leaf in the leaf chain"
        for i in range(count):
            at = node + 12 + i * (KEY_LENGTH + 4)
            entries.append((data[at:at + KEY_LENGTH], struct.unpack_from(">I", data, at + KEY_LENGTH)[0]))
        node = right
    return entries


class QuitSignals(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="varno_qa2_")
        make_table(os.path.join(self.work, "BIG.DBF"))

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def quit_by(self, sig):
        wait_file = os.path.join(self.work, "waits")
        if os.path.exists(wait_file):
            os.remove(wait_file)
        env = dict(os.environ, VARNO_WAIT_FILE=wait_file, VARNO_HEADLESS="1")
        proc = subprocess.Popen([VARNO_M], cwd=self.work, env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        proc.stdin.write(b"USE BIG\nINDEX ON NAME TO BI\n")
        proc.stdin.flush()
        end = time.time() + 60
        # Waiting for a key with the two lines done: the prompt after INDEX.
        while time.time() < end:
            if os.path.exists(wait_file) and open(wait_file).read().count("wait") >= 1:
                break
            time.sleep(0.05)
        else:
            proc.kill()
            self.fail("varno_m never waited for a key")
        proc.send_signal(sig)
        self.assertEqual(proc.wait(timeout=60), 0)
        proc.stdin.close()

    def test_quit_signals_write_back_the_index(self):
        for sig in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                path = os.path.join(self.work, "BI.IDX")
                if os.path.exists(path):
                    os.remove(path)
                self.quit_by(sig)
                entries = leaf_entries(path)
                self.assertEqual(len(entries), COUNT)
                self.assertEqual(sorted(r for _, r in entries), list(range(1, COUNT + 1)))
                self.assertEqual([k for k, _ in entries], sorted(k for k, _ in entries))


if __name__ == "__main__":
    unittest.main()
